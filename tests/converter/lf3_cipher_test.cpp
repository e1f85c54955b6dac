// The old cipher's seed derivation and key streams.
#include <gtest/gtest.h>

#include "lf3_fixture.h"
#include "platform/runtime_values.h"
#include "tools/converter/lf3_cipher.h"

using converter::ChaosTriple;
using converter::LF3Cipher;
using converter::Seeds;

// Checks the old cipher stage by stage against values worked out by hand. An access code becomes a
// digit string, the digits are split into three fractional seeds, and pairs of salt digits are
// added to those seeds. The finished seeds start the chaotic maps whose output enciphers library
// and key texts. The seed tests compare doubles exactly, since a tiny difference in a seed already
// gives another key stream. The last test covers how deciphered bytes are turned back into lines
// of text.
TEST(LF3Cipher, AccessCodeDigits) {
    const struct {
        QString code;
        QString digits;
    } cases[] = {
        {QStringLiteral("A"), QStringLiteral("34")},
        {QStringLiteral(" "), QStringLiteral("01")},
        {QStringLiteral("("), QStringLiteral("09")},  // code 40: one digit, padded
        {QStringLiteral(")"), QStringLiteral("10")},
        {QStringLiteral("\n"), QStringLiteral("-21")},
        {QStringLiteral("z~"), QStringLiteral("9195")},
        // A double-byte character counts as one signed 16-bit code:
        // 0x82A0 is -32096.
        {QStringLiteral("あ"), QStringLiteral("-32127")},
    };
    // Each character gives its code minus 31, padded to two digits: A is 65, so 34; a line feed is
    // 10, so -21, sign included.
    for (const auto& c : cases) EXPECT_EQ(LF3Cipher::AccessCodeDigits(c.code), c.digits) << c.code.toStdString();
}

// The newer form fills the parts ten digits at a time, so five digits all land in the first. The
// LF1 form splits by the character count n, half the digit count rounded down: 98765 has n = 2 and
// splits into 98, 765 and 5.
TEST(LF3Cipher, CodePartsSplitByDigitCount) {
    auto part = [](const char* digits) {
        // Six zeros go before the digits, so 98765 becomes 0.00000098765.
        return *digits ? platform::vb::Val(QStringLiteral("0.000000") + QLatin1String(digits)) : 0.0;
    };
    const QString d20 = QStringLiteral("12345678901234567890");   // a 10-character code
    const QString d22 = QStringLiteral("1234567890123456789012"); // an 11-character code
    const QString d5 = QStringLiteral("98765");
    const struct {
        QString digits;
        bool lf1;
        Seeds expected;
    } cases[] = {
        {d20, false, {part("1234567890"), part("1234567890"), 0.0}},
        {d22, false, {part("1234567890"), part("1234567890"), part("12")}},
        {d20, true, {part("1234567890"), part("1234567890"), 0.0}},
        // n = 11: the third part takes D - 21 digits, the last one unused.
        {d22, true, {part("1234567890"), part("1234567890"), part("1")}},
        {d5, false, {part("98765"), 0.0, 0.0}},
        // n = 2, D odd: the odd digit is used twice.
        {d5, true, {part("98"), part("765"), part("5")}},
    };
    for (const auto& c : cases) {
        const Seeds got = LF3Cipher::CodeParts(c.digits, c.lf1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.digits.toStdString() << " lf1=" << c.lf1 << " part " << i + 1;
    }
}

TEST(LF3Cipher, SeedsAndForm) {
    EXPECT_EQ(LF3Cipher::SaltText("314159"), QStringLiteral("314159"));
    // Salt characters count from the digit 0, code 48: A is 65 - 48 = 17 and the slash is 47 - 48
    // = -1, while real digits stay as they are.
    EXPECT_EQ(LF3Cipher::SaltText("A/"), QStringLiteral("17-1"));
    // One group of digits goes to each seed in turn: 31, 41 and 59 are read as 0.31, 0.41 and
    // 0.59.
    const Seeds s = LF3Cipher::AddPairs({0.5, 0.0, 0.25}, QStringLiteral("314159"), QStringLiteral("0."), 2);
    EXPECT_EQ(s[0], 0.5 + 0.31);
    EXPECT_EQ(s[1], 0.41);
    EXPECT_EQ(s[2], 0.25 + 0.59);
    const Seeds k = LF3Cipher::AddPairs({0, 0, 0}, QStringLiteral("12345678"), QStringLiteral("0.00"), 4);
    EXPECT_EQ(k[0], 0.001234);
    EXPECT_EQ(k[2], 0.0) << "missing digits read as 0";
    EXPECT_TRUE(LF3Cipher::IsLF1Form(QStringLiteral("/a/old.lf1")));
    EXPECT_FALSE(LF3Cipher::IsLF1Form(QStringLiteral("/a/old.LF3")));
}

// The maps run inside the chaotic range: from any seed the format allows,
// every state stays inside [0, 1) for the whole stream.
TEST(LF3Cipher, MapsStayInsideTheUnitInterval) {
    for (const Seeds& seeds : {Seeds{0.99, 0.0000001, 0.5}, Seeds{1e-12, 0.999999, 0.3}}) {
        ChaosTriple maps(seeds);
        for (int i = 0; i < 20000; ++i) {
            // Alternating the two parameter sets on one running state shows that switching between
            // them cannot push it out of range either.
            const double m = maps.step(i % 2 ? LF3Cipher::LibraryStream : LF3Cipher::KeyWarmUp);
            ASSERT_GE(m, 0.0);
            ASSERT_LT(m, 1.0);
        }
    }
}

TEST(LF3Cipher, StreamsRoundTripAndDependOnSeeds) {
    QByteArray plain;
    // 7 and 256 share no factor, so the 600 bytes run through every byte value, NUL and control
    // characters included.
    for (int i = 0; i < 600; ++i) plain.append(char(i * 7));
    // The seeds differ only by 1e-9 in the third, which must be enough to spoil the deciphered
    // text.
    const Seeds a{0.31, 0.41, 0.59}, b{0.31, 0.41, 0.590000001};
    const QByteArray lib = LF3Cipher::EncipherLibrary(plain, a);
    EXPECT_NE(lib, plain);
    EXPECT_EQ(LF3Cipher::DecipherLibrary(lib, a), plain);
    EXPECT_NE(LF3Cipher::DecipherLibrary(lib, b), plain);
    const QByteArray key = LF3Cipher::EncipherKeyText(plain.left(52), a);
    EXPECT_EQ(LF3Cipher::DecipherKeyText(key, a), plain.left(52));
    EXPECT_NE(key, lib.left(52)) << "the key-file stream differs from the library stream";
}

TEST(LF3Cipher, ReadBackLines) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("a\r\nb\0", 5), QString::fromUtf8("a\r\nb\0\r\n", 7)},
        {QByteArray("a\rb"), QStringLiteral("a\r\nb\r\n")},
        {QByteArray("a\nb"), QStringLiteral("a\nb\r\n")},  // a lone LF stays in the line
        {QByteArray("a\r\n"), QStringLiteral("a\r\n")},
        {QByteArray(), QString()},
        {platform::toCp932(QStringLiteral("表\r\n")), QStringLiteral("表\r\n")},
    };
    // CRLF or a lone CR ends a line and each line is given back with CRLF, so an unterminated last
    // line gains one while empty input stays empty.
    for (const auto& c : cases) EXPECT_EQ(LF3Cipher::ReadBackLines(c.bytes), c.text);
}
