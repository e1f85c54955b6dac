#pragma once
// The AN9 record: a 304-byte header, the enciphered data area of L bytes
// and the record name (CP932 bytes, n of them). A record file (.AN9) holds
// one record at position 1; a container (.AF9) holds records back to back.
//
//   offset  width  field
//   0       5      signature: "&AN9&" compressed, "<AN9>" plain
//                  (read only: "=AN9=" compressed, "-AN9-" plain, old form)
//   5       5      L, Number5
//   10      30     creation, last-write, last-access time, each as high and
//                  low 32-bit half, Number5 each
//   40      1      attributes of the data file
//   41      1      attributes of the source file's folder
//   42      1      n, the name length in bytes
//   43      256    password check block
//   299     5      record random value R, Number5
//   304     L      data area
//   304+L   n      name
//
// Positions are 1-based file positions as the engine counts them.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QVector>
#include <array>
#include <optional>
#include <cstdint>

#include "engine/file_stamp.h"

namespace engine {

inline constexpr int An9HeaderSize = 304;
inline constexpr int OffsetLength = 5;
inline constexpr int OffsetTimes = 10;
inline constexpr int OffsetAttributes = 40;
inline constexpr int OffsetFolderAttributes = 41;
inline constexpr int OffsetNameLength = 42;
inline constexpr int OffsetCheckBlock = 43;
inline constexpr int OffsetRandom = 299;
// L is a signed 32-bit number: larger data cannot be a record.
inline constexpr int64_t MaxRecordData = 2147483647LL;

// Record kinds as the reader reports them.
enum RecordKind : int { RecordOldForm = 0, RecordNone = 1, RecordCurrent = 2 };

// Number5: a sign byte (1 negative) and the magnitude in 4 bytes, most
// significant first.
std::array<uint8_t, 5> EncodeNumber5(int32_t value);
int32_t DecodeNumber5(uint8_t sign, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4);

// The six Number5 time halves (offsets 10 to 39) and back.
QByteArray EncodeTimes(const FileTimes& times);
FileTimes DecodeTimes(const uint8_t* thirtyBytes);

struct An9HeaderInfo {
    int kind = RecordNone;
    bool compressed = false;
    int32_t L = 0;
    int32_t R = 0;
    int nameLength = 0;
    uint8_t attributes = 0;
    uint8_t folderAttributes = 0;
    FileTimes times;
    std::array<uint8_t, 256> checkBlock{};
};

// Reads the header fields from 304 bytes. Kind RecordNone when the bytes
// are too few, the signature is none of the four forms or L is negative.
An9HeaderInfo ParseAn9Header(const QByteArray& head);

// Reads the record at the 1-based position of an open device: the header,
// its fields and the name. The record must lie wholly inside the device
// (its 304 header bytes at the position, then L and n bytes); otherwise
// the kind is RecordNone. ok is false when reading failed.
struct An9Record {
    An9HeaderInfo info;
    QByteArray header;     // the 304 bytes
    QByteArray nameBytes;  // n bytes
    bool readOk = true;
};
An9Record ReadAn9Header(QIODevice& device, int64_t position);

// Walks a container from position 1: every record up to the end, or up to
// the first place that holds no whole record (damaged set).
struct ContainerEntry {
    int64_t position = 1;
    An9HeaderInfo info;
    QByteArray nameBytes;
};
struct ContainerWalk {
    QVector<ContainerEntry> records;
    bool damaged = false;
};
ContainerWalk WalkContainer(QIODevice& device);

// Builds the header of a record (check block left zero): L is the data
// file's length, the times and attributes those of the data file, the
// folder attributes those of sourcePath's folder (dataPath's when
// sourcePath is empty). False when the data file cannot be examined.
bool MakeAn9Header(const QString& dataPath, const QString& sourcePath,
                   const QByteArray& nameBytes, bool compressed, int32_t R,
                   QByteArray& header);

// A fresh record random value strictly between -2^31 and 2^31.
int32_t DrawRecordRandom();
// Tests: a fixed value instead of a drawn one.
void setRecordRandomOverride(std::optional<int32_t> value);

}  // namespace engine
