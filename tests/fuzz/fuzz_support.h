#pragma once
// Shared by the fuzz targets: the check that ends a run, and a private home
// folder ($TESSALINE_HOME) for the targets that read and write files. The
// home lies on /dev/shm when there is one, so that the syncs of atomic
// replaces cost nothing, and is removed when the fuzzer exits.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

// Ends the run when a property does not hold, naming the target's line.
inline void check(bool ok, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ok) return;
    std::fprintf(stderr, "check failed at %s:%d\n", file, line);
    std::abort();
}

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Created on first use; every target that calls it runs with it as
// $TESSALINE_HOME.
inline QString home() {
    static const QString dir = [] {
        static std::string path =
            std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tessaline-fuzz-XXXXXX";
        if (!::mkdtemp(path.data())) std::abort();
        ::setenv("TESSALINE_HOME", path.c_str(), 1);
        // The memory work folder (converted titles, staged plaintext) goes
        // inside the home too, so that it is removed with it; otherwise it
        // would lie in the user's shared memory folder and stay there.
        const std::string runtime = path + "/runtime";
        if (::mkdir(runtime.c_str(), 0700) != 0) std::abort();
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::atexit([] { QDir(QString::fromStdString(path)).removeRecursively(); });
        return QString::fromStdString(path);
    }();
    return dir;
}

// A folder of the home, emptied.
inline QString freshFolder(const QString& name) {
    const QString path = home() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    check(QDir().mkpath(path));
    return path;
}

inline void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
}

// Every file and folder below folder, hidden ones included.
inline QStringList entriesUnder(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// What is below folder but folders (files, links, pipes): what a job left
// there. (In the work folder the folders of the program's own records
// stay, empty.)
inline QStringList filesUnder(const QString& folder) {
    QStringList out;
    for (const QString& entry : entriesUnder(folder)) {
        const QFileInfo info(entry);
        if (!info.isDir() || info.isSymLink()) out << entry;
    }
    return out;
}

// For the targets whose seeds the program itself writes: run with
// TESSALINE_FUZZ_SEEDS=<folder>, the target writes them there and ends.
inline void writeSeedsWhenAsked(void (*write)(const QString& folder)) {
    const char* seeds = std::getenv("TESSALINE_FUZZ_SEEDS");
    if (!seeds) return;
    check(QDir().mkpath(QString::fromLocal8Bit(seeds)));
    write(QString::fromLocal8Bit(seeds));
    std::exit(0);
}

inline QByteArray get(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace fuzzsupport
