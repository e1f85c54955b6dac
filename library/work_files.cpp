// Work files: plaintext of a library for the time of one operation, kept in
// a folder of this process inside the memory-backed private work folder, so
// the plaintext never reaches a disk and two running instances never see
// (or wipe) each other's files.
#include "library/work_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "library/file_wipe.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "support/support_toolbox.h"

namespace library {
namespace {

constexpr int kMaxWorkFiles = 36000;
constexpr int kWipesPerCall = 100;
const QString kFolderPrefix = QStringLiteral("run-");

// Start time of a process in clock ticks since boot (field 22 of its stat
// file); with the process id it names one process for good. "" when the
// process does not exist.
QString processStartTime(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return QString();
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return QString();
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // The fields after the command name start with field 3.
    return fields.size() > 19 ? QString::fromLatin1(fields.at(19)) : QString();
}

QString ownFolderName() {
    static const QString name = [] {
        const qint64 pid = ::getpid();
        QString start = processStartTime(pid);
        if (start.isEmpty()) start = QStringLiteral("0");
        return kFolderPrefix + QString::number(pid) + QLatin1Char('-') + start;
    }();
    return name;
}

// True while the process that made the folder runs.
bool folderOwnerRuns(const QString& folderName) {
    static const QRegularExpression pattern(QStringLiteral("^run-(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(folderName);
    if (!m.hasMatch()) return true;  // not ours to judge: leave it alone
    const QString start = processStartTime(m.captured(1).toLongLong());
    if (start.isEmpty()) return false;
    return m.captured(2) == QLatin1String("0") || start == m.captured(2);
}

bool isWorkFileName(const QString& name) {
    return name.size() > 5 && name.startsWith(QLatin1Char('M'), Qt::CaseInsensitive) &&
           name.endsWith(QLatin1String(".IKA"), Qt::CaseInsensitive);
}

// Wipes the work files of one folder until the budget is spent; every
// file when the folder's process has ended: all it kept there were secrets
// (plaintext for the editor, the calculator's exchange files) that a crash
// left behind.
void wipeWorkFiles(const QString& folder, int& budget, bool everyFile = false) {
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (budget <= 0) return;
        if (!everyFile && !isWorkFileName(name)) continue;
        PassModule1::WipeFile(folder + QLatin1Char('/') + name);
        --budget;
    }
}

bool entryExists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

QString GetAppPath() { return withSlash(platform::programFolder()); }

QString ReadTextFile(const QString& path, bool& fileMissing) {
    support::SupportClass1 support;
    if (!support.CheckFileExists(path)) {
        fileMissing = true;
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::vb::Error(platform::vb::ErrPermissionDenied, QStringLiteral("Permission denied"));
    QByteArray bytes = file.readAll();
    const QString text = platform::fromCp932(bytes);
    ::explicit_bzero(bytes.data(), bytes.size());
    return text;
}

QString WorkFileFolder() {
    const QString folder = platform::memoryWorkFolder() + QLatin1Char('/') + ownFolderName();
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno == EEXIST) {
        // Left by an earlier process with the same identity, or made by us
        // before: it must be a real folder of ours.
        struct stat st;
        if (::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & 0777) != 0700)
            ::chmod(native.constData(), 0700);
    }
    return folder + QLatin1Char('/');
}

QString NewTempFileName() {
    const QString folder = WorkFileFolder();
    for (int n = 1; n <= kMaxWorkFiles; ++n) {
        const QString candidate = folder + QLatin1Char('M') + QString::number(n) + QStringLiteral(".IKA");
        if (!entryExists(candidate)) return candidate;
    }
    return QString();
}

void ClearTempFiles() {
    int budget = kWipesPerCall;
    const QString work = platform::memoryWorkFolder();
    const QString own = ownFolderName();
    if (QDir(work + QLatin1Char('/') + own).exists()) wipeWorkFiles(work + QLatin1Char('/') + own, budget);

    // Folders of ended processes: in the memory folder, and on the disk,
    // where earlier versions kept their work files.
    QStringList roots{work};
    const QString disk = platform::workFolder();
    if (disk != work) roots << disk;
    for (const QString& root : roots) {
        const QStringList folders = QDir(root).entryList({kFolderPrefix + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                         QDir::Name);
        for (const QString& name : folders) {
            if (budget <= 0) return;
            if ((root == work && name == own) || folderOwnerRuns(name)) continue;
            const QString folder = root + QLatin1Char('/') + name;
            struct stat st;
            if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            wipeWorkFiles(folder, budget, true);
            ::rmdir(QFile::encodeName(folder).constData());  // only succeeds once empty
        }
    }
}

}  // namespace library
