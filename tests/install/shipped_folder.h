#pragma once
// A folder of shipped files as the installer finds it beside itself, and a
// listing of what an installation leaves in a folder.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <sys/stat.h>

#include "qstring_print.h"

#include "temp_home.h"

namespace installtest {

struct ShippedFile {
    const char* name;  // relative to the shipped folder
    mode_t mode;
};

constexpr mode_t Program = 0755;
constexpr mode_t Data = 0644;

inline mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The shipped folder: the programs, both libraries, the control shipped
// in lower case, help pages in subfolders, and files that are not to be
// installed (the installer itself, texts, a file without the "@").
inline const ShippedFile kShipped[] = {
    {"orlamo@", Program},
    {"lfmigrate@", Program},
    {"libvhsupp32.so@", Program},
    {"libvhbrev32.so@", Program},
    {"corvane.ocx@", Data},
    {"install", Program},
    {"readme.txt", Data},
    {"Setup.EXE", Data},
    {"notes.htm", Data},
    {"bvhtml/index.htm@", Data},
    {"tqhtml/sub/page.htm@", Data},
};

// Writes the shipped folder; each file holds its name and the version.
inline QString makeShippedFolder(const QString& folder, const QByteArray& version) {
    for (const ShippedFile& f : kShipped) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(f.name);
        testsupport::writeFile(path, QByteArray(f.name) + ' ' + version);
        ::chmod(QFile::encodeName(path).constData(), f.mode);
    }
    QDir().mkpath(folder + QStringLiteral("/empty"));
    return folder;
}

// Every entry below folder (hidden ones too, links not followed), folders
// with a trailing "/", sorted.
inline QStringList listing(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        QString entry = QDir(folder).relativeFilePath(it.filePath());
        if (it.fileInfo().isDir() && !it.fileInfo().isSymLink()) entry += QLatin1Char('/');
        entries.append(entry);
    }
    entries.sort();
    return entries;
}

// What a complete installation of the shipped folder leaves behind.
inline const QStringList kInstalled = {
    "bvhtml/", "bvhtml/index.htm", "corvane.ocx", "empty/", "lfmigrate", "lib/",
    "lib/corvane.ocx", "lib/libvhbrev32.so", "lib/libvhsupp32.so", "orlamo", "tqhtml/",
    "tqhtml/sub/", "tqhtml/sub/page.htm"};

}  // namespace installtest
