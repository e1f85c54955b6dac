#include "engine/folder_walk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/key_stream.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace engine {
namespace {
constexpr QChar Sep = QLatin1Char('/');

// One entry of a folder as its descriptor shows it.
struct Entry {
    QString name;
    bool folder = false;  // a real folder, to be walked
    bool linkToFolder = false;
    int64_t size = 0;     // of the file (a link's target's); 0 for others
};

// The entries of the open folder dirFd (the descriptor is taken over and
// closed), sorted by name, case ignored, in the order the folder lists
// names equal but for case. Each is looked at relative to the folder, so
// the folder's path is resolved once. Names that do not survive the way
// from bytes to text and back lead nowhere (or to another file): with
// undecodable given they are left out and added to it as path + name,
// shown with "?" for the bytes that do not decode.
std::vector<Entry> entriesOf(int dirFd, const QString& path, QStringList* undecodable) {
    std::vector<Entry> out;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return out;
    }
    QStringList odd;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..") continue;
        Entry entry;
        entry.name = QFile::decodeName(raw);
        if (undecodable && QFile::encodeName(entry.name) != raw) {
            QString shown = entry.name;
            shown.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
            odd << path + shown;
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) {
                entry.folder = true;
            } else if (S_ISLNK(st.st_mode)) {
                struct stat target {};
                if (::fstatat(dirFd, raw.constData(), &target, 0) == 0) {
                    entry.linkToFolder = S_ISDIR(target.st_mode);
                    if (S_ISREG(target.st_mode)) entry.size = target.st_size;
                }
            } else if (S_ISREG(st.st_mode)) {
                entry.size = st.st_size;
            }
        }
        out.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    if (undecodable) {
        odd.sort();
        *undecodable << odd;
    }
    return out;
}

}  // namespace

QStringList BVClassMain::walk(const QString& folder, bool files, int64_t* total,
                              int64_t* largest, QStringList* unnamed) {
    QStringList folders{QStringLiteral(" ")};
    QStringList fileList;
    skippedLinks_.clear();
    QString current = folder;
    if (!current.endsWith(Sep)) current += Sep;
    for (qsizetype next = 1;; ++next) {
        // The walked folder as its caller names it (links and all); each
        // folder below it is opened only as a real folder, never through a
        // link put in its place after it was listed. One that cannot be
        // opened is passed over.
        // (Without its closing "/", which would follow a link.)
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (next > 1 ? O_NOFOLLOW : 0);
        const int dirFd =
            ::open(QFile::encodeName(next > 1 ? current.chopped(1) : current).constData(), flags);
        const std::vector<Entry> entries =
            dirFd >= 0 ? entriesOf(dirFd, current, unnamed) : std::vector<Entry>();
        for (const Entry& e : entries) {
            if (e.folder) {
                folders << current + e.name + Sep;
            } else if (e.linkToFolder) {
                // A link to a folder could lead back up the tree: not followed.
                skippedLinks_ << current + e.name;
            } else if (files) {
                fileList << current + e.name;
                *total += e.size;
                if (e.size > *largest) *largest = e.size;
            }
        }
        if (next >= folders.size()) break;
        current = folders[next];
        QCoreApplication::processEvents();
    }
    return files ? fileList : folders;
}

QStringList BVClassMain::GetFolderOnly(const QString& folder) {
    return walk(folder, false, nullptr, nullptr, nullptr);
}

QStringList BVClassMain::GetFolderAndFile(const QString& folder, int64_t& totalSize,
                                          int64_t& largestSize, QStringList* unnamed) {
    return walk(folder, true, &totalSize, &largestSize, unnamed);
}

int64_t BVClassMain::GetWordBytes(const QString& text) { return platform::cp932Length(text); }

double BVClassMain::ModEx(double a, double b) { return keymath::modEx(a, b); }

int BVClassMain::CreateFolderEx(const QString& path, unsigned mode) {
    const qsizetype last = path.lastIndexOf(Sep);
    const QString folder = last < 0 ? QString() : path.left(last + 1);
    int start = 1;
    for (int i = 0; i < MaxPrefixes; ++i) {
        const QString prefix = NextSlash(folder, start);
        if (prefix.isEmpty()) break;
        if (QFileInfo(prefix).isDir()) continue;
        if (::mkdir(QFile::encodeName(prefix).constData(), mode_t(mode)) != 0 && !QFileInfo(prefix).isDir())
            return 1;
    }
    return 0;
}

QString BVClassMain::GetLastFolderName(const QString& path) {
    QString p = path;
    if (!p.endsWith(Sep)) p += Sep;
    else if (p == QString(Sep)) return QString();
    const qsizetype end = p.size() - 1;
    const qsizetype prev = p.lastIndexOf(Sep, end - 1);
    if (prev < 0) return QString();
    return p.mid(prev + 1, end - prev - 1);
}

QString BVClassMain::NextSlash(const QString& text, int& start) {
    if (start < 1) start = 1;
    const qsizetype at = text.indexOf(Sep, start - 1);
    if (at < 0) return QString();
    start = int(at) + 2;
    return text.left(at + 1);
}

double BVClassMain::RndEx() {
    constexpr double r = 3.999999856;
    const int k1 = int(keymath::roundEven(platform::rnd() * 256.0));
    double x = platform::rnd();
    for (int i = 0; i < k1; ++i) x = r * x * (1.0 - x);
    x = x * platform::rnd();
    const int k2 = int(keymath::roundEven(platform::rnd() * 256.0));
    for (int i = 0; i < k2; ++i) x = r * x * (1.0 - x);
    return x;
}

}  // namespace engine
