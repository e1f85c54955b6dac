#pragma once
// File times and attribute bytes as the AN9 record and the archive keep
// them. Times are 64-bit file times (100-nanosecond intervals since
// 1 January 1601, UTC). The attribute byte uses the record's bits: read-only
// 1, hidden 2, system 4, directory 16, archive 32. On Linux read-only is the
// missing owner write permission and hidden a name beginning with ".";
// system and archive are not kept by the file system.
#include <QString>
#include <cstdint>

namespace engine {

struct FileTimes {
    uint64_t creation = 0;
    uint64_t lastWrite = 0;
    uint64_t lastAccess = 0;
};

namespace attr {
inline constexpr uint8_t ReadOnly = 1;
inline constexpr uint8_t Hidden = 2;
inline constexpr uint8_t System = 4;
inline constexpr uint8_t Directory = 16;
inline constexpr uint8_t Archive = 32;
}  // namespace attr

uint64_t unixToFileTime(int64_t seconds, int64_t nanoseconds);
// Seconds and nanoseconds since 1970 of a file time.
void fileTimeToUnix(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds);

// The three times of a file (creation is the birth time where the file
// system keeps one, else the last write time). False when the file cannot
// be examined.
bool readFileTimes(const QString& path, FileTimes& times);
// Sets the last-write and last-access times (a zero time is left alone;
// Linux cannot set the creation time). False on error.
bool writeFileTimes(const QString& path, const FileTimes& times);

// The attribute byte of a file or folder; 0 when it cannot be examined.
uint8_t fileAttributes(const QString& path);
// What a record keeps of a file, from one look at it: its times (as
// readFileTimes), its length and its attribute byte (as fileAttributes).
// False when the file cannot be examined.
bool readFileStamp(const QString& path, FileTimes& times, int64_t& size, uint8_t& attributes);
// Applies the read-only bit (the one attribute Linux keeps): read-only
// removes every write permission, otherwise the owner may write. False on
// error.
bool setFileAttributes(const QString& path, uint8_t attributes);

}  // namespace engine
