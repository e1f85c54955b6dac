// Save naming, the file filter of a job and the mirroring of an encrypted
// tree onto its source tree.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <dirent.h>
#include <stdexcept>

#include "engine/driver_support.h"
#include "engine/file_stamp.h"
#include "engine/batch_jobs.h"
#include "engine/restore_names.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "platform/file_identity.h"

namespace engine {
namespace {

// The attribute bit that digits 10 to 13 of the parameter string exclude.
struct AttributeDigit {
    int digit;
    uint8_t bit;
};
constexpr AttributeDigit AttributeDigits[] = {{10, 32}, {11, 64}, {12, 4}, {13, 1}};

// Upper-case name -> name as the folder holds it.
QHash<QString, QString> listNames(const QString& folder, QDir::Filters kind) {
    QHash<QString, QString> names;
    const QStringList entries =
        QDir(folder).entryList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
    for (const QString& e : entries) names.insert(e.toUpper(), e);
    return names;
}

QStringList sortedNames(const QString& folder, QDir::Filters kind) {
    return QDir(folder).entryList(kind | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Whether a folder's entries can be read. An unreadable source folder
// would list as empty and every encrypted copy below it look stale.
bool listable(const QString& folder) {
    DIR* d = ::opendir(QFile::encodeName(folder).constData());
    if (!d) return false;
    ::closedir(d);
    return true;
}

QString shortened(const QString& path, int rightBytes) {
    if (path.size() < 25) return path;
    return MainClass::LeftBytes(path, 10) + QStringLiteral("....") +
           MainClass::RightBytes(path, rightBytes);
}

}  // namespace

QString MainClass::MakeSaveFileNaming(const QString& Fname) {
    for (int n = 1;; ++n) {
        const QString candidate = Fname + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        // Any entry of that name, a folder or a dangling link too, is taken.
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) return candidate;
    }
}

bool MainClass::CanYouProcess(const QString& Fname, const QString& GoExtention,
                              const QString& NoExtention, const QString& NoType) {
    bool result = false;
    if (!GoExtention.isEmpty()) {
        QString list = GoExtention;
        result = CheckExtention(Fname, list);
    }
    if (!NoExtention.isEmpty()) {
        QString list = NoExtention;
        result = !CheckExtention(Fname, list);
    }
    if (!NoType.isEmpty()) {
        const uint8_t attributes = fileAttributes(Fname);
        for (const AttributeDigit& a : AttributeDigits)
            if (drivers::digitText(NoType, a.digit) == QLatin1String("1") && (attributes & a.bit))
                result = false;
    }
    return result;
}

bool MainClass::IsGenerationName(const QString& name) {
    return name.size() > 10 && generationMark(name) >= 0;
}

QString MainClass::StripAn9Extension(const QString& name) {
    QString u = name.toUpper();
    if (u.endsWith(QLatin1String(".AN9"))) u.chop(4);
    return u;
}

QString MainClass::NextListLine(const QString& list, int& pos) {
    const qsizetype end = list.indexOf(QLatin1String("\r\n"), pos);
    if (end < 0) return QString();
    const QString entry = list.mid(pos, end - pos);
    pos = int(end + 2);
    return entry;
}

int16_t MainClass::LetsMirrorEx(const QString& FromFolder, int /*FromStart*/,
                                const QString& ToFolder, int /*ToStart*/) {
    if (!QFileInfo(FromFolder).isDir() || !QFileInfo(ToFolder).isDir()) return -1;
    // Trees that overlap are not mirrored: a source inside the encrypted
    // tree (or the same folder) would have the source itself taken for
    // stale encrypted files, and an encrypted tree inside the source holds
    // the user's files of that folder, which the job left out as its output
    // and never stored. Links, hard links and mounts count (the file
    // system decides).
    if (platform::pathsOverlap(FromFolder, ToFolder)) return -1;
    keptForLinks_.clear();
    return mirrorLevel(drivers::trimSlash(FromFolder), drivers::trimSlash(ToFolder),
                       drivers::trimSlash(ToFolder));
}

int16_t MainClass::mirrorLevel(const QString& from, const QString& to, const QString& excluded) {
    ProgressWindow& w = progressWindow();
    if (!listable(from)) return 0;  // nothing known of the source: nothing deleted
    const QHash<QString, QString> fromFiles = listNames(from, QDir::Files);
    const QHash<QString, QString> fromFolders = listNames(from, QDir::Dirs | QDir::NoSymLinks);
    const QHash<QString, QString> toFolders = listNames(to, QDir::Dirs | QDir::NoSymLinks);

    // Encrypted files whose source is gone.
    for (const QString& t : sortedNames(to, QDir::Files)) {
        if (IsGenerationName(t)) {
            QCoreApplication::processEvents();
            continue;
        }
        if (!fromFiles.contains(t.toUpper()) && !fromFiles.contains(StripAn9Extension(t))) {
            const QString path = drivers::joinPath(to, t);
            if (!QFileInfo(path).isSymLink()) setFileAttributes(path, 0);
            if (!QFile::remove(path))
                throw drivers::UndeletableError(path);
            w.addListItem(shortened(path, 12));
        }
        QCoreApplication::processEvents();
        if (MainModule::StopRequested != 0) {
            MainModule::StopRequested = 0;
            w.unload();
            return 25;
        }
    }

    // Subfolders both trees hold.
    for (const QString& s : sortedNames(from, QDir::Dirs | QDir::NoSymLinks)) {
        const QString source = drivers::joinPath(from, s);
        const auto target = toFolders.constFind(s.toUpper());
        // A source subfolder that holds the encrypted tree is not walked.
        if (target != toFolders.constEnd() && !drivers::isSameOrBelow(excluded, source)) {
            SetProgressPanel(source);
            if (mirrorLevel(source, drivers::joinPath(to, *target), excluded) == 25) return 25;
        }
        QCoreApplication::processEvents();
    }

    // Encrypted folders whose source folder is gone. A folder whose place
    // in the source holds a symbolic link is not gone: the link is never
    // walked, and what the save holds of it stays.
    const QHash<QString, QString> fromLinks = [&] {
        QHash<QString, QString> links;
        const QHash<QString, QString> all = listNames(from, QDir::AllEntries | QDir::Hidden | QDir::System);
        for (auto it = all.cbegin(); it != all.cend(); ++it)
            if (QFileInfo(drivers::joinPath(from, *it)).isSymLink()) links.insert(it.key(), *it);
        return links;
    }();
    for (const QString& d : sortedNames(to, QDir::Dirs | QDir::NoSymLinks)) {
        if (!fromFolders.contains(d.toUpper()) && fromLinks.contains(d.toUpper())) {
            keptForLinks_ << drivers::joinPath(to, d);
        } else if (!fromFolders.contains(d.toUpper())) {
            const QString stripped = StripAn9Extension(d);
            const bool present = stripped == d.toUpper() ||
                                 listNames(to, QDir::AllEntries).contains(stripped);
            if (present) {
                const QString path = drivers::joinPath(to, d);
                if (!QDir(path).removeRecursively())
                    throw drivers::UndeletableError(path);
                w.addListItem(shortened(path, 10));
                w.addListItem(QStringLiteral("　フォルダ削除"));
            }
        }
        QCoreApplication::processEvents();
    }
    return 0;
}

}  // namespace engine
