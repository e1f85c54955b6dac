// The AN9 header: Number5, the record kinds, the length checks against the
// file and the container walk.
#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include "engine/an9_record.h"
#include "temp_home.h"

using namespace engine;

// Pins down the byte layout of AN9 records, from single numbers up to whole containers. Number5
// stores a sign byte and then the magnitude in four bytes, highest first, and file times are built
// from such numbers. The header tests put records together in memory and read them back, where a
// record is the 304-byte header, L bytes of data and then the name. Positions in the file count
// from 1. The last tests make a header from a real file and sample the random numbers meant for
// records.
TEST(Number5, EdgeValues) {
    struct Case {
        int32_t value;
        std::array<uint8_t, 5> bytes;
    };
    // 1000 is 0x3E8, hence the bytes 3 and 0xE8. INT32_MIN is the edge: its magnitude 0x80000000
    // fits the four bytes but not a positive int32_t.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0}},
        {1000, {0, 0, 0, 3, 0xE8}},
        {-2, {1, 0, 0, 0, 2}},
        {INT32_MAX, {0, 0x7F, 0xFF, 0xFF, 0xFF}},
        {INT32_MIN, {1, 0x80, 0, 0, 0}},
        {-1, {1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeNumber5(c.value), c.bytes) << c.value;
        const auto& b = c.bytes;
        EXPECT_EQ(DecodeNumber5(b[0], b[1], b[2], b[3], b[4]), c.value) << c.value;
    }
    // Any non-zero sign byte is negative.
    EXPECT_EQ(DecodeNumber5(7, 0, 0, 0, 5), -5);
}

// Each 64-bit time is stored as two Number5 values, high half first, so three times take 3 * 2 * 5
// = 30 bytes. Halves with the top bit set pass through as negative numbers and must come back bit
// for bit.
TEST(Number5, TimeHalvesKeepTheirBits) {
    const FileTimes t{0x01D0000080000001ull, 0xFFFFFFFF00000000ull, 0x0000000012345678ull};
    const QByteArray bytes = EncodeTimes(t);
    ASSERT_EQ(bytes.size(), 30);
    // The low half of the first time has its high bit set: sign byte 1.
    EXPECT_EQ(uint8_t(bytes[5]), 1);
    const FileTimes back = DecodeTimes(reinterpret_cast<const uint8_t*>(bytes.constData()));
    EXPECT_EQ(back.creation, t.creation);
    EXPECT_EQ(back.lastWrite, t.lastWrite);
    EXPECT_EQ(back.lastAccess, t.lastAccess);
}

namespace {

// Builds a header that is zero except for signature, data length and name length. The caller
// appends the L data bytes and n name bytes, or leaves them out to get a record that does not fit.
QByteArray header(const char* signature, int32_t L, uint8_t n) {
    QByteArray h(An9HeaderSize, '\0');
    std::memcpy(h.data(), signature, 5);
    const auto l = EncodeNumber5(L);
    std::memcpy(h.data() + OffsetLength, l.data(), 5);
    h[OffsetNameLength] = char(n);
    return h;
}

// QBuffer needs an array it may modify, hence the copy, which lives until the header has been
// read. The position is 1-based: 1 is the first byte.
An9Record readAt(const QByteArray& file, int64_t position) {
    QByteArray copy = file;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return ReadAn9Header(buf, position);
}

}  // namespace

// The signature's outer characters carry both facts: & and = mean compressed, & and < mean the
// current form. Letter case counts, so &an9& is no record. With both lengths 0 the header alone is
// a complete record.
TEST(An9Header, KindsBySignatureAndSize) {
    struct Case {
        const char* signature;
        int kind;
        bool compressed;
    };
    const Case cases[] = {
        {"&AN9&", RecordCurrent, true}, {"<AN9>", RecordCurrent, false},
        {"=AN9=", RecordOldForm, true}, {"-AN9-", RecordOldForm, false},
        {"<AN8>", RecordNone, false},   {"&an9&", RecordNone, false},
    };
    for (const Case& c : cases) {
        const An9Record r = readAt(header(c.signature, 0, 0), 1);
        EXPECT_EQ(r.info.kind, c.kind) << c.signature;
        EXPECT_EQ(r.info.compressed, c.compressed) << c.signature;
    }
    // A whole header needs all of its 304 bytes.
    const QByteArray h = header("<AN9>", 0, 0);
    EXPECT_EQ(readAt(h.left(302), 1).info.kind, RecordNone);
    EXPECT_EQ(readAt(h.left(303), 1).info.kind, RecordNone);
    EXPECT_EQ(readAt(h, 1).info.kind, RecordCurrent);
}

TEST(An9Header, LengthsMustFitTheFile) {
    // L = 10, name of 3 bytes: the record needs 317 bytes.
    const QByteArray whole = header("<AN9>", 10, 3) + QByteArray(10, 'd') + "abc";
    const An9Record ok = readAt(whole, 1);
    EXPECT_EQ(ok.info.kind, RecordCurrent);
    EXPECT_EQ(ok.nameBytes, "abc");
    EXPECT_EQ(readAt(whole.left(whole.size() - 1), 1).info.kind, RecordNone);
    // The ten extra bytes make the file long enough for L = -5, so it is the negative length
    // itself that must be refused.
    EXPECT_EQ(readAt(header("<AN9>", -5, 0) + QByteArray(10, 'x'), 1).info.kind, RecordNone);
    // 304 + INT32_MAX is beyond 32 bits; the length check must still find the record too long for
    // the file.
    EXPECT_EQ(readAt(header("<AN9>", INT32_MAX, 0), 1).info.kind, RecordNone);
    // A header at a later position must lie wholly in the file as well.
    EXPECT_EQ(readAt(QByteArray(5, 'x') + whole, 6).info.kind, RecordCurrent);
    // One byte further on, the read starts inside the signature and the record would also run past
    // the end.
    EXPECT_EQ(readAt(QByteArray(5, 'x') + whole, 7).info.kind, RecordNone);
    EXPECT_EQ(readAt(whole, 0).info.kind, RecordNone);
}

TEST(An9Header, ContainerWalkFindsEachRecord) {
    const QByteArray first = header("&AN9&", 20, 12) + QByteArray(20, 'a') + "twelve bytes";
    const QByteArray second = header("<AN9>", 0, 1) + "n";
    QByteArray container = first + second;
    QBuffer buf(&container);
    buf.open(QIODevice::ReadOnly);
    const ContainerWalk walk = WalkContainer(buf);
    EXPECT_FALSE(walk.damaged);
    ASSERT_EQ(walk.records.size(), 2);
    EXPECT_EQ(walk.records[0].nameBytes, "twelve bytes");
    // The next record starts right after the first one's name: 1 + 304 + 20 + 12 = 337.
    EXPECT_EQ(walk.records[1].position, 1 + 304 + 20 + 12);
    EXPECT_EQ(walk.records[1].nameBytes, "n");

    // Only the second record's one-byte name is cut off. Its header is still whole, yet the walk
    // must report damage and keep just the record before it.
    QByteArray cut = container.left(container.size() - 1);
    QBuffer cutBuf(&cut);
    cutBuf.open(QIODevice::ReadOnly);
    const ContainerWalk damaged = WalkContainer(cutBuf);
    EXPECT_TRUE(damaged.damaged);
    EXPECT_EQ(damaged.records.size(), 1);
}

TEST(An9Header, MadeFromTheDataFile) {
    const QString dir = testsupport::tempHome();
    const QString file = testsupport::writeFile(dir + "/d/data.bin", QByteArray(1000, 'z'));
    // The creation time stays 0 and is not compared below; only the last write and last access
    // times are.
    FileTimes t{};
    t.lastWrite = unixToFileTime(1234567890, 500);
    t.lastAccess = unixToFileTime(1234567999, 0);
    ASSERT_TRUE(writeFileTimes(file, t));
    ASSERT_TRUE(setFileAttributes(file, attr::ReadOnly));
    QByteArray h;
    ASSERT_TRUE(MakeAn9Header(file, QString(), "name", false, -77, h));
    const An9HeaderInfo info = ParseAn9Header(h);
    EXPECT_EQ(h.left(5), "<AN9>");
    EXPECT_EQ(info.L, 1000);
    EXPECT_EQ(info.R, -77);
    EXPECT_EQ(info.nameLength, 4);
    EXPECT_EQ(info.times.lastWrite, t.lastWrite);
    EXPECT_EQ(info.times.lastAccess, t.lastAccess);
    EXPECT_TRUE(info.attributes & attr::ReadOnly);
    EXPECT_TRUE(info.folderAttributes & attr::Directory);
    // The compressed flag changes the signature, and an empty name is accepted.
    ASSERT_TRUE(MakeAn9Header(file, QString(), QByteArray(), true, 0, h));
    EXPECT_EQ(h.left(5), "&AN9&");
    // The header keeps the name length in one byte, so 255 is the longest name and 256 must fail.
    EXPECT_FALSE(MakeAn9Header(file, QString(), QByteArray(256, 'n'), false, 0, h));
}

// A sampling test: 200 draws may repeat a few values but must give more than 190 different ones
// and both signs.
TEST(An9Header, RecordRandomValuesVary) {
    QSet<int32_t> seen;
    bool negative = false, positive = false;
    for (int i = 0; i < 200; ++i) {
        const int32_t r = DrawRecordRandom();
        seen.insert(r);
        negative |= r < 0;
        positive |= r > 0;
        // INT32_MIN is the one value without a positive counterpart in 32 bits, and no draw may
        // return it.
        EXPECT_NE(r, INT32_MIN);
    }
    EXPECT_GT(seen.size(), 190);
    EXPECT_TRUE(negative && positive);
}
