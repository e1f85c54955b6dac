#pragma once
// LHA archives as the stand-in archiver writes and reads them: it writes
// level-2 member headers (base header, then extended headers for the
// common CRC, the name, the attribute word, the three file times and the
// permissions), data compressed with "-lh5-" or stored with "-lh0-", one
// zero byte at the end. It reads members of every header level (0 to 3)
// with those two methods, and only plain file members whose name is one
// safe file name: no folder part, no separators, not "." or "..", no
// control characters.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

#include "engine/file_stamp.h"

namespace engine::lha {

struct LhaMember {
    QString name;          // decoded from CP932
    QByteArray nameBytes;  // as stored
    QByteArray method;     // "-lh0-" or "-lh5-"
    int64_t headerOffset = 0;
    int64_t dataOffset = 0;
    int64_t compressedSize = 0;
    int64_t originalSize = 0;
    uint16_t crc = 0;
    uint32_t unixTime = 0;
    bool hasFileTimes = false;
    FileTimes fileTimes;
    bool hasAttributes = false;
    uint16_t attributes = 0;
    bool hasPermissions = false;
    uint16_t permissions = 0;
};

enum class ReadStatus { Ok, Damaged, UnsafeName, Unsupported };

struct LhaArchive {
    ReadStatus status = ReadStatus::Ok;
    QVector<LhaMember> members;
};

// Parses every member header of the archive in device; nothing is decoded.
LhaArchive readArchive(QIODevice& device);

// True for a name that may be written into the destination folder as it is:
// not empty, ".", "..", no separator ("/" or "\"), no control characters.
// ":" is an ordinary character.
bool isSafeMemberName(const QString& name);

// The longest member name, in CP932 bytes, that the archiver stores.
inline constexpr int MaxMemberNameBytes = 240;

// Decodes a member's data, handing it to sink in pieces; false when the
// data is damaged (wrong length or CRC) or sink refused it.
bool decodeMember(QIODevice& device, const LhaMember& member,
                  const std::function<bool(const uint8_t*, size_t)>& sink);

// What a new member header says.
struct MemberHeaderFields {
    QByteArray method;
    int64_t compressedSize = 0;
    int64_t originalSize = 0;
    uint32_t unixTime = 0;
    uint16_t crc = 0;
    QByteArray nameBytes;
    uint16_t attributes = 0x20;
    FileTimes fileTimes;
    uint16_t permissions = 0644;
};

// The level-2 header bytes of a member (its size never ends in a zero low
// byte, which would read as the archive's end).
QByteArray buildMemberHeader(const MemberHeaderFields& fields);

}  // namespace engine::lha
