// The file encryption control: golden files made by an independent
// implementation of the documented format, both forms round trip, and every
// way a file can be wrong gives its status and leaves the destination alone.
#include "platform/encryption_control/encryption_control.h"
#include "temp_home.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace platform::encryption_control;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

QByteArray data(const char* name) { return readFile(QStringLiteral(TEST_DATA_DIR "/") + name); }

QString path(const char* name) { return tempHome() + QLatin1Char('/') + QLatin1String(name); }

}  // namespace

TEST(CorvaneFormat, GoldenBinaryAndTextFormsDecode) {
    // Password "パスワード1" as CP932, salt 00..0f; a plain text of 70,000
    // bytes spans two chunks.
    const QByteArray plain = data("corvane_plain.bin");
    ASSERT_EQ(plain.size(), 70000);
    int16_t status = -1;
    EXPECT_EQ(format::open(data("corvane_golden.cv1"), QByteArray("\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x31"), status), plain);
    EXPECT_EQ(status, Done);

    CorvaneControl c;
    writeFile(path("g.cvt"), data("corvane_golden.cvt"));
    c.DecodeText(path("g.cvt"), path("g.out"), QStringLiteral("パスワード1"), 1, 0, 1, status);
    EXPECT_EQ(status, Done);
    EXPECT_EQ(readFile(path("g.out")), plain);
}

TEST(CorvaneFormat, SealIsTheGoldenBytes) {
    QByteArray salt;
    for (int i = 0; i < 16; ++i) salt.append(char(i));
    EXPECT_EQ(format::seal(data("corvane_plain.bin"),
                           QByteArray("\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x31"), salt),
              data("corvane_golden.cv1"));
}

TEST(CorvaneControl, BothFormsRoundTripIncludingEmptyAndInPlace) {
    CorvaneControl c;
    int16_t status = -1;
    for (const QByteArray& plain : {QByteArray(), QByteArray("a\0b\r\nc", 6), QByteArray(65536, 'x')}) {
        writeFile(path("p"), plain);
        c.EncodeFile(path("p"), path("p.cv1"), QStringLiteral("pw"), 1, 0, 1, status);
        ASSERT_EQ(status, Done);
        c.DecodeFile(path("p.cv1"), path("p.1"), QStringLiteral("pw"), 1, 0, 0, status);
        ASSERT_EQ(status, Done);
        EXPECT_EQ(readFile(path("p.1")), plain);

        c.EncodeText(path("p"), path("p.cvt"), QStringLiteral("pw"), 60, 1, 0, 1, status);
        ASSERT_EQ(status, Done);
        // Received text: other text around the block; decoded in place.
        writeFile(path("p.cvt"), "=== other ===\r\n\r\n" + readFile(path("p.cvt")) + "tail\r\n");
        c.DecodeText(path("p.cvt"), path("p.cvt"), QStringLiteral("pw"), 1, 0, 0, status);
        ASSERT_EQ(status, Done);
        EXPECT_EQ(readFile(path("p.cvt")), plain);
    }
    // Lines of the text form are at most the width asked for.
    writeFile(path("q"), QByteArray(500, 'q'));
    c.EncodeText(path("q"), path("q.cvt"), QStringLiteral("pw"), 60, 1, 0, 1, status);
    for (const QByteArray& line : readFile(path("q.cvt")).split('\n'))
        EXPECT_LE(line.trimmed().size(), 60);
    EXPECT_EQ(QFileInfo(path("q.cvt")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST(CorvaneControl, FailuresGiveTheirStatusAndWriteNothing) {
    CorvaneControl c;
    int16_t status = -1;
    writeFile(path("p"), "secret text");
    c.EncodeFile(path("p"), path("p.cv1"), QStringLiteral("right"), 1, 0, 1, status);
    ASSERT_EQ(status, Done);
    const QByteArray sealed = readFile(path("p.cv1"));

    struct Case {
        const char* what;
        QByteArray source;
        QString password;
        int16_t expected;
    };
    QByteArray flipped = sealed;
    flipped[flipped.size() - 20] = char(flipped[flipped.size() - 20] ^ 1);
    QByteArray badHeader = sealed;
    badHeader[10] = char(0xFF), badHeader[11] = char(0xFF), badHeader[12] = char(0xFF);
    // Encrypted data comes from other users: a header may not make the
    // receiver spend gigabytes and many passes before the tag says no.
    QByteArray costlyHeader = sealed;
    costlyHeader[6] = char(10), costlyHeader[7] = costlyHeader[8] = costlyHeader[9] = char(0);
    costlyHeader[10] = char(0), costlyHeader[11] = char(0), costlyHeader[12] = char(0x10), costlyHeader[13] = char(0);
    const Case cases[] = {
        {"wrong password", sealed, QStringLiteral("wrong"), Rejected},
        {"changed byte", flipped, QStringLiteral("right"), Rejected},
        {"cut short", sealed.left(sealed.size() - 1), QStringLiteral("right"), Rejected},
        {"absurd key-derivation limits", badHeader, QStringLiteral("right"), Damaged},
        {"costly key-derivation limits", costlyHeader, QStringLiteral("right"), Damaged},
        {"not this format", QByteArray("plain bytes"), QStringLiteral("right"), NoEncryptedData},
        {"empty password", sealed, QString(), BadArguments},
    };
    for (const Case& k : cases) {
        writeFile(path("in"), k.source);
        QFile::remove(path("out"));
        c.DecodeFile(path("in"), path("out"), k.password, 1, 0, 0, status);
        EXPECT_EQ(status, k.expected) << k.what;
        EXPECT_FALSE(QFileInfo::exists(path("out"))) << k.what;
    }

    // Text form: no block, broken Base64.
    writeFile(path("t"), "no block here");
    c.DecodeText(path("t"), path("out"), QStringLiteral("right"), 1, 0, 1, status);
    EXPECT_EQ(status, NoEncryptedData);
    writeFile(path("t"), "-----BEGIN CORVANE CVT-----\r\n@@@@\r\n-----END CORVANE CVT-----\r\n");
    c.DecodeText(path("t"), path("out"), QStringLiteral("right"), 1, 0, 1, status);
    EXPECT_EQ(status, Damaged);

    // Missing source; an existing destination refused with switch 1 = 0.
    c.EncodeFile(path("missing"), path("out"), QStringLiteral("pw"), 1, 0, 0, status);
    EXPECT_EQ(status, SourceUnreadable);
    writeFile(path("keep"), "mine");
    c.EncodeFile(path("p"), path("keep"), QStringLiteral("pw"), 0, 0, 0, status);
    EXPECT_EQ(status, DestinationRefused);
    EXPECT_EQ(readFile(path("keep")), QByteArray("mine"));
}
