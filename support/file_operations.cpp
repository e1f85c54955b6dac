// File-name parts; file, folder and drive checks; folder chains; long names
// and the list of dropped paths. Paths are Linux paths: "/" separates.
#include <QDir>
#include <QFileInfo>

#include "platform/drives.h"
#include "support/support_toolbox.h"

namespace support {
namespace {

constexpr QChar Sep = QLatin1Char('/');
// The folder chain holds at most this many levels.
constexpr int MaxFolderLevels = 100;

}  // namespace

bool SupportClass1::CheckFileExists(const QString& Fname) {
    if (Fname.isEmpty()) return false;
    return QFileInfo(Fname).isFile();
}

bool SupportClass1::CheckFolderExists(const QString& Fname) {
    if (Fname.isEmpty()) return false;
    return QFileInfo(Fname).isDir();
}

bool SupportClass1::CheckDriveExists(const QString& Fname) {
    if (Fname.isEmpty()) return false;
    // The drive of a path is the mount point that holds it; a relative path
    // names no drive.
    if (!Fname.startsWith(Sep)) return false;
    return platform::mountFor(Fname).has_value();
}

int16_t SupportClass1::CheckDriveNow(const QString& Path) {
    return platform::driveKind(Path);
}

bool SupportClass1::CheckDriveReady(const QString& Path) {
    if (CheckDriveNow(Path) == platform::DriveUnknown) return true;
    return platform::driveReady(Path);
}

int16_t SupportClass1::CreateFolder(const QString& Path) {
    const QString folder = GetFnameInFolder(Path);
    QStringList prefixes;
    for (qsizetype i = 0; i < folder.size(); ++i) {
        if (folder[i] != Sep) continue;
        if (prefixes.size() == MaxFolderLevels)
            throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange,
                            QStringLiteral("Subscript out of range"));
        prefixes << folder.left(i + 1);
    }
    for (const QString& prefix : prefixes) {
        if (CheckFolderExists(prefix)) continue;
        if (!QDir().mkdir(prefix))
            throw platform::vb::Error(platform::vb::ErrPathFileAccess,
                            QStringLiteral("Path/File access error: ") + prefix);
    }
    return 0;
}

QString SupportClass1::GetFnameInFolder(const QString& Fname) {
    const qsizetype last = Fname.lastIndexOf(Sep);
    return last < 0 ? QString() : Fname.left(last + 1);
}

QString SupportClass1::GetFnameInFname(const QString& Fname) {
    return Fname.mid(GetFnameInFolder(Fname).size());
}

QString SupportClass1::GetFnameInKakucho(const QString& Fname) {
    for (qsizetype i = Fname.size() - 1; i >= 0; --i) {
        if (Fname[i] == Sep) return QString();
        if (Fname[i] == QLatin1Char('.')) return Fname.mid(i + 1);
    }
    return QString();
}

QString SupportClass1::GetLastFolderName(const QVariant& Str) {
    QString path = Str.toString();
    if (path.endsWith(Sep)) path.chop(1);
    const qsizetype last = path.lastIndexOf(Sep);
    return last < 0 ? QString() : path.mid(last + 1);
}

QString SupportClass1::GetLongFilename(const QString& sShortName) {
    // Linux names have no short form: the long name of a path is the path
    // itself, provided every element of it exists.
    const QString path = sShortName + Sep;
    const bool absolute = path.startsWith(Sep);
    QStringList elements;
    for (qsizetype i = absolute ? 1 : 0; i < path.size(); ++i) {
        if (path[i] != Sep) continue;
        const QString prefix = path.left(i);
        if (prefix.isEmpty() || prefix.endsWith(Sep)) continue;  // "//"
        const QFileInfo info(prefix);
        if (!info.exists() && !info.isSymLink()) return QString();
        elements << info.fileName();
    }
    return (absolute ? QString(Sep) : QString()) + elements.join(Sep);
}

CommandList SupportClass1::GetCommandList(const QString& Comm) {
    CommandList list(CommandListSize + 1);
    int count = 0;
    QString pending;
    auto store = [&](const QString& entry) {
        if (count == CommandListSize)
            throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange,
                            QStringLiteral("Subscript out of range"));
        list[++count] = entry;
    };
    for (const QChar c : Comm) {
        if (c == QLatin1Char(' ')) {
            // A blank ends an entry only where the text so far names an
            // existing file or folder; otherwise it belongs to the name.
            if (CheckFileExists(pending)) {
                store(GetLongFilename(pending));
                pending.clear();
                continue;
            }
            if (CheckFolderExists(pending)) {
                store(GetLongFilename(pending) + Sep);
                pending.clear();
                continue;
            }
        }
        pending += c;
    }
    return list;
}

}  // namespace support
