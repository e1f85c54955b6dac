// CP932 conversion: what survives a round trip, what becomes "?", and that
// decoding damaged bytes never fails.
#include <gtest/gtest.h>

#include "platform/codec.h"

#include <cerrno>
#include <iconv.h>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

struct RoundTrip {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Cp932RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Cp932RoundTrip, EncodesToExactBytesAndBack) {
    const RoundTrip& c = GetParam();
    bool lossless = false;
    EXPECT_EQ(platform::toCp932(c.text, &lossless).toHex(' '), c.bytes.toHex(' '));
    EXPECT_TRUE(lossless);
    EXPECT_EQ(platform::fromCp932(c.bytes), c.text);
    EXPECT_EQ(platform::cp932Length(c.text), c.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Codec, Cp932RoundTrip,
    ::testing::Values(
        RoundTrip{"Empty", QString(), QByteArray()},
        // Backslash and tilde stay themselves (not yen sign and overline).
        RoundTrip{"AsciiBackslashTilde", QStringLiteral("C:\\a~b"), hex("433a5c617e62")},
        RoundTrip{"HalfWidthKana", QStringLiteral(u"ｱｲｳﾞ｡"), hex("b1b2b3dea1")},
        RoundTrip{"Kanji", QStringLiteral(u"漢字テスト"), hex("8abf8e9a836583588367")},
        RoundTrip{"NecRow13", QStringLiteral(u"①⑳Ⅰ㈱№"), hex("874087538754878a8782")},
        RoundTrip{"IbmExtension", QStringLiteral(u"ⅰ纊髙"), hex("fa40fa5cfbfc")},
        RoundTrip{"WindowsSymbols", QStringLiteral(u"～∥－￠￡￢"), hex("81608161817c8191819281ca")},
        RoundTrip{"MixedWithAscii", QStringLiteral(u"ID:ﾃｽﾄ\\100円~"), hex("49443ac3bdc45c313030897e7e")}),
    [](const auto& info) { return std::string(info.param.name); });

struct Lossy {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Cp932Unmappable : public ::testing::TestWithParam<Lossy> {};

TEST_P(Cp932Unmappable, BecomesQuestionMarkAndReportsLoss) {
    const Lossy& c = GetParam();
    bool lossless = true;
    EXPECT_EQ(platform::toCp932(c.text, &lossless), c.bytes);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(platform::toCp932(c.text), c.bytes);  // lossless is optional
}

INSTANTIATE_TEST_SUITE_P(
    Codec, Cp932Unmappable,
    ::testing::Values(
        Lossy{"Euro", QStringLiteral(u"€"), "?"},
        Lossy{"AccentedLatin", QStringLiteral(u"café"), "caf?"},
        // A surrogate pair is one character and one "?".
        Lossy{"EmojiBetweenKanji", QStringLiteral(u"漢😀字"), hex("8abf3f8e9a")},
        Lossy{"TwoEmoji", QStringLiteral(u"😀😀A"), "??A"},
        Lossy{"LoneHighSurrogate", QString("a") + QChar(0xD83D) + QString("b"), "a?b"},
        Lossy{"LoneLowSurrogate", QString("a") + QChar(0xDE00) + QString("b"), "a?b"},
        Lossy{"HighSurrogateAtEnd", QString("a") + QChar(0xD83D), "a?"},
        Lossy{"ReplacementChar", QString(QChar(0xFFFD)), "?"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Damaged {
    const char* name;
    QByteArray bytes;
    QString text;
};

class Cp932Damaged : public ::testing::TestWithParam<Damaged> {};

TEST_P(Cp932Damaged, EachBadByteBecomesReplacementChar) {
    EXPECT_EQ(platform::fromCp932(GetParam().bytes), GetParam().text);
}

const QString R(QChar(0xFFFD));

INSTANTIATE_TEST_SUITE_P(
    Codec, Cp932Damaged,
    ::testing::Values(
        Damaged{"Byte80", hex("418042"), "A" + R + "B"},
        Damaged{"ByteA0", hex("41a042"), "A" + R + "B"},
        Damaged{"ByteFD", hex("41fd42"), "A" + R + "B"},
        Damaged{"ByteFE", hex("41fe42"), "A" + R + "B"},
        Damaged{"ByteFF", hex("41ff42"), "A" + R + "B"},
        Damaged{"RunOfBadBytes", hex("fdfeff"), R + R + R},
        Damaged{"LoneLeadAtEnd", hex("4181"), "A" + R},
        Damaged{"OnlyLeadByte", hex("8a"), R},
        // The trail byte is not valid after this lead: the lead is replaced
        // and the trail byte reads as the character it is on its own.
        Damaged{"BadTrailIsKept", hex("812041"), R + " A"},
        Damaged{"UnassignedRow", hex("8540"), R + "@"},
        Damaged{"GoodTextResumes", hex("ff8abf8e9a80"), R + QStringLiteral(u"漢字") + R}),
    [](const auto& info) { return std::string(info.param.name); });

// Megabytes of text take the single-pass path; replacements in the middle
// must not shift or drop anything around them.
TEST(Codec, LargeTextRoundTripsAndRecoversFromScatteredBadBytes) {
    const QString unit = QStringLiteral(u"漢字ｱA\\~①ⅰ\r\n");
    QString text;
    for (int i = 0; i < 200000; ++i) text += unit;
    bool lossless = false;
    const QByteArray bytes = platform::toCp932(text, &lossless);
    EXPECT_TRUE(lossless);
    EXPECT_EQ(platform::fromCp932(bytes), text);

    QByteArray damaged;
    QString expected;
    const QByteArray unitBytes = platform::toCp932(unit);
    for (int i = 0; i < 100000; ++i) {
        damaged += unitBytes;
        damaged += char(0xFF);
        expected += unit;
        expected += R;
    }
    EXPECT_EQ(platform::fromCp932(damaged), expected);

    QString withEmoji = text;
    withEmoji.insert(withEmoji.size() / 2, QStringLiteral(u"😀"));
    const QByteArray lossy = platform::toCp932(withEmoji, &lossless);
    EXPECT_FALSE(lossless);
    EXPECT_EQ(lossy.size(), bytes.size() + 1);
}

}  // namespace

// The decoder against iconv itself, converting each input in one stream and
// replacing each byte it refuses: every single byte and every byte pair,
// alone and followed by a letter (a lead byte then meets a trail byte that
// is a character of its own).
TEST(Codec, DecodesEveryByteAndBytePairAsIconvDoes) {
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    auto reference = [cd](const QByteArray& bytes) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        QString out;
        char* in = const_cast<char*>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        while (inLeft > 0) {
            char16_t buf[8];
            char* dst = reinterpret_cast<char*>(buf);
            size_t dstLeft = sizeof buf;
            const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
            out += QStringView(buf, (sizeof buf - dstLeft) / 2).toString();
            if (r != size_t(-1) || errno == E2BIG) continue;
            out += QChar(0xFFFD);
            ++in;
            --inLeft;
        }
        return out;
    };
    int mismatches = 0;
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            QByteArray bytes(1, char(a));
            if (b >= 0) bytes += char(b);
            for (const QByteArray& input : {bytes, bytes + "B"}) {
                if (platform::fromCp932(input) == reference(input)) continue;
                if (++mismatches <= 5) ADD_FAILURE() << "bytes " << input.toHex().constData();
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    iconv_close(cd);
}
