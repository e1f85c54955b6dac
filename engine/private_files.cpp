#include "engine/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/paths.h"

namespace engine {

bool wipeFile(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            std::vector<char> zeros(1 << 20, 0);
            off_t left = st.st_size;
            off_t at = 0;
            while (left > 0) {
                const size_t n = size_t(std::min<off_t>(left, off_t(zeros.size())));
                const ssize_t w = ::pwrite(fd, zeros.data(), n, at);
                if (w <= 0) {
                    if (w < 0 && errno == EINTR) continue;
                    break;
                }
                at += w;
                left -= w;
            }
            ::fsync(fd);
        }
        ::close(fd);
    }
    return ::unlink(p.constData()) == 0 || errno == ENOENT;
}

PrivateWorkArea::~PrivateWorkArea() { clear(); }

bool PrivateWorkArea::create() {
    clear();
    path_ = createUniqueFolder(platform::workFolder(), QStringLiteral("record"));
    return !path_.isEmpty();
}

void PrivateWorkArea::clear() {
    if (path_.isEmpty()) return;
    QDir dir(path_);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink()) QDir(e.filePath()).removeRecursively();
        else wipeFile(e.filePath());
    }
    QDir().rmdir(path_);
    path_.clear();
}

QString createUniqueFile(const QString& folder, const QString& stem) {
    QByteArray tmpl = QFile::encodeName(folder + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX"));
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return QString();
    ::fchmod(fd, 0600);
    ::close(fd);
    return QFile::decodeName(tmpl);
}

QString createUniqueFolder(const QString& folder, const QString& stem) {
    QByteArray tmpl = QFile::encodeName(folder + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(tmpl.data())) return QString();
    return QFile::decodeName(tmpl);
}

}  // namespace engine
