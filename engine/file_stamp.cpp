/*
 * Converts between Unix times and 64-bit file times, and reads or sets a file's times and
 * attribute byte through Linux calls. Both ways of examining a file build the byte in
 * attributesOf, so they agree on it, and readFileTimes is readFileStamp with the rest dropped.
 * Zero serves as "no time": unixToFileTime gives it for moments before 1601, and writeFileTimes
 * leaves such a time as it is on disk.
 */
#include "engine/file_stamp.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace engine {
namespace {

constexpr int64_t EpochDifference = 11644473600LL;  // 1601 to 1970, seconds
constexpr int64_t TicksPerSecond = 10000000LL;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

}  // namespace

uint64_t unixToFileTime(int64_t seconds, int64_t nanoseconds) {
    const int64_t s = seconds + EpochDifference;
    if (s < 0) return 0;
    return uint64_t(s) * uint64_t(TicksPerSecond) + uint64_t(nanoseconds / 100);
}

// The split is made on the unsigned count before the epoch is taken off, so nanoseconds stays in 0
// to 999999900 before 1970 too: 116444735999999999 gives -1 second and 999999900 nanoseconds.
void fileTimeToUnix(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds) {
    seconds = int64_t(fileTime / uint64_t(TicksPerSecond)) - EpochDifference;
    nanoseconds = int64_t(fileTime % uint64_t(TicksPerSecond)) * 100;
}

namespace {

// The attribute byte from a file's mode and name.
uint8_t attributesOf(const QString& path, mode_t mode) {
    uint8_t a = 0;
    if (!(mode & S_IWUSR)) a |= attr::ReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.'))) a |= attr::Hidden;
    if (S_ISDIR(mode)) a |= attr::Directory;
    else a |= attr::Archive;
    return a;
}

void timesOf(const struct statx& sx, FileTimes& times) {
    times.lastWrite = unixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    times.lastAccess = unixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    // The kernel sets STATX_BTIME in the returned mask only when it filled in stx_btime, so the
    // field is not read without it.
    times.creation = (sx.stx_mask & STATX_BTIME)
        ? unixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
        : times.lastWrite;
}

}  // namespace

bool readFileStamp(const QString& path, FileTimes& times, int64_t& size, uint8_t& attributes) {
    struct statx sx;
    // Flags of 0 follow a link to its target. On failure the caller's three outputs are left
    // untouched.
    if (::statx(AT_FDCWD, native(path).constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    timesOf(sx, times);
    size = int64_t(sx.stx_size);
    attributes = attributesOf(path, sx.stx_mode);
    return true;
}

bool readFileTimes(const QString& path, FileTimes& times) {
    int64_t size = 0;
    uint8_t attributes = 0;
    return readFileStamp(path, times, size, attributes);
}

bool writeFileTimes(const QString& path, const FileTimes& times) {
    struct timespec ts[2];
    auto fill = [](struct timespec& t, uint64_t ft) {
        if (ft == 0) {
            t.tv_sec = 0;
            t.tv_nsec = UTIME_OMIT;
            return;
        }
        int64_t s = 0, ns = 0;
        fileTimeToUnix(ft, s, ns);
        t.tv_sec = time_t(s);
        t.tv_nsec = long(ns);
    };
    // utimensat takes the access time first and the write time second.
    fill(ts[0], times.lastAccess);
    fill(ts[1], times.lastWrite);
    return ::utimensat(AT_FDCWD, native(path).constData(), ts, 0) == 0;
}

uint8_t fileAttributes(const QString& path) {
    struct stat st;
    if (::stat(native(path).constData(), &st) != 0) return 0;
    return attributesOf(path, st.st_mode);
}

bool setFileAttributes(const QString& path, uint8_t attributes) {
    const QByteArray p = native(path);
    struct stat st;
    if (::stat(p.constData(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attributes & attr::ReadOnly) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    else mode |= S_IWUSR;
    // With the bits already right chmod is not called. A mode of 0664 made read-only becomes 0444,
    // and clearing that gives 0644, since only the owner's bit is put back.
    if (mode == (st.st_mode & 07777)) return true;
    return ::chmod(p.constData(), mode) == 0;
}

}  // namespace engine
