// The key schedule and the record stream against frozen golden vectors, and
// the fast word step against the literal double formulas.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

#include "engine/batch_key_state.h"
#include "engine/key_stream.h"
#include "platform/codec.h"

using namespace engine;

namespace {

// A golden file that does not open records a failure but does not stop the test: the empty object
// returned makes each later lookup give a default value, so the first mismatch after it is only a
// consequence.
QJsonObject golden() {
    QFile f(QStringLiteral(TEST_DATA_DIR "/key_stream_golden.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Takes the entries as they lie in memory, 4 bytes each, so the digest made from them depends on
// the byte order of the machine as well as on the values.
QByteArray tableBytes(const KeyStreamState& s) {
    return QByteArray(reinterpret_cast<const char*>(s.T.data()), int(s.T.size() * 4));
}

struct Password {
    const char* label;
    QString text;
};

// Each label is also the key of that password's entry in the golden file, so a new row needs an
// entry of the same name there.
const Password Passwords[] = {
    {"empty", QString()},
    {"one", QStringLiteral("a")},
    {"ascii", QStringLiteral("Password123")},
    {"dbcs", QStringLiteral("暗号キー")},
};

}  // namespace

TEST(KeyStream, GoldenVectors) {
    const QJsonObject g = golden();
    for (const Password& pw : Passwords) {
        SCOPED_TRACE(pw.label);
        const QJsonObject v = g.value(QLatin1String(pw.label)).toObject();
        // The converted bytes are compared first, and with ASSERT, so that a difference in the
        // CP932 conversion shows as such and not as a wrong table further down.
        const QByteArray P = platform::toCp932(pw.text);
        ASSERT_EQ(P.toHex(), v["pw_hex"].toString().toLatin1());

        KeyStreamState s;
        BuildKeyTable(P, s);
        EXPECT_EQ(s.N, v["N"].toInt());
        EXPECT_EQ(QCryptographicHash::hash(tableBytes(s), QCryptographicHash::Sha256).toHex(),
                  v["T_sha256"].toString().toLatin1());

        // SetupRecord works on the table BuildKeyTable has just filled and also sets C and p,
        // which is why those two are compared only after it.
        CheckBlock check{};
        SetupRecord(s, check);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(check.data()), 256).toHex(),
                  v["check"].toString().toLatin1());
        EXPECT_EQ(s.C, v["C"].toInt());
        EXPECT_EQ(s.p, v["p"].toInt());

        // Both records below start from a copy of the state as SetupRecord left it. Mixing and
        // enciphering change the state they are given, so a shared one would make the second
        // vector depend on the first.
        KeyStreamState words = s;
        MixRecord(words, 123456789);
        // Enciphering zero words yields the chain values themselves.
        QByteArray zeros(8 * 4, '\0');
        EncipherWords(words, reinterpret_cast<uint8_t*>(zeros.data()), 8);
        const QJsonArray expected = v["words_R123456789"].toArray();
        for (int i = 0; i < 8; ++i) {
            int32_t w;
            std::memcpy(&w, zeros.constData() + 4 * i, 4);
            EXPECT_EQ(w, expected[i].toInt()) << "word " << i;
        }

        // 19 bytes: 3 byte advances, then 4 words of which the last stays.
        KeyStreamState rec = s;
        MixRecord(rec, -987654321);
        QByteArray data(19, '\0');
        for (int i = 0; i < 19; ++i) data[i] = char((i * 37 + 11) & 0xFF);
        const QByteArray plain = data;
        auto* d = reinterpret_cast<uint8_t*>(data.data());
        EncipherBytes(rec, d, 3);
        // Three words from offset 3 cover bytes 3 to 14. Bytes 15 to 18 are the word that stays,
        // compared with the plain text at the end.
        EncipherWords(rec, d + 3, 3);
        EXPECT_EQ(data.toHex(), v["enc19_Rm987654321"].toString().toLatin1());
        EXPECT_EQ(data.right(4), plain.right(4));
    }
}

TEST(KeyStream, SamePasswordSameKeyDifferentRecordsByR) {
    const QByteArray P = platform::toCp932(QStringLiteral("secret"));
    KeyStreamState a, b;
    CheckBlock ca{}, cb{};
    BuildKeyTable(P, a);
    BuildKeyTable(P, b);
    SetupRecord(a, ca);
    SetupRecord(b, cb);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(a.T, b.T);
    // R = 0 leaves x alone; another R scales it.
    KeyStreamState z = a;
    MixRecord(z, 0);
    EXPECT_EQ(z.x, a.x);
    // Until here b equals a, so a different x can come only from R.
    MixRecord(b, 5);
    EXPECT_NE(b.x, a.x);
}

// The literal word step of the record format, in doubles.
namespace {
// The fields stand in the order in which the test fills them from a KeyStreamState: T, x, p, C.
// Integers are held as doubles here so that each formula runs in floating point throughout.
struct Literal {
    std::vector<int32_t> T;
    double x;
    double p;
    double C;
    int32_t step(bool oldForm) {
        x = (KeyMapParameter * x) * (1.0 - x);
        p = double(keymath::roundEven(x * 1000.0 + p) % 1000);
        // C can be as low as -2^31; adding 2^33 keeps the sum positive before the remainder is
        // taken. With p = 10 and C = -20, s is 8589934582 and t is 582, the table index.
        const double s = (p + C) + 8589934592.0;
        // The two forms can differ in rounding, because 0.001 has no exact double. In the step by
        // 2^32 below they agree, since its reciprocal is exact.
        const double t = s - std::floor(oldForm ? s / 1000.0 : s * 0.001) * 1000.0;
        const double u = (double(T[keymath::roundEven(t)]) + C) + 8589934592.0;
        // Brings the sum into the range of an int32_t. A table value of 5 and C = 7 give u = 2^33
        // + 12, remainder 12, and a new C of 12 - 2147483648 = -2147483636.
        C = double(keymath::roundEven(
            (u - std::floor(oldForm ? u / 4294967296.0 : u * (1.0 / 4294967296.0)) * 4294967296.0) -
            2147483648.0));
        return int32_t(C);
    }
};
}  // namespace

TEST(KeyStream, FastWordStepMatchesLiteralFormulas) {
    for (const char* pw : {"x", "another password", "0123456789abcdef"}) {
        KeyStreamState s;
        CheckBlock c{};
        BuildKeyTable(QByteArray(pw), s);
        SetupRecord(s, c);
        MixRecord(s, -1234567);
        for (bool oldForm : {false, true}) {
            KeyStreamState fast = s;
            // Starts from the same mixed state as the fast version, so the two must agree from the
            // first word. Each word depends on the C before it, so ASSERT stops at the first
            // difference instead of reporting all that follow.
            Literal lit{s.T, s.x, double(s.p), double(s.C)};
            constexpr size_t Words = 300000;
            std::vector<uint8_t> buf(Words * 4, 0);
            if (oldForm) DecipherWordsOldForm(fast, buf.data(), Words, 0);
            else EncipherWords(fast, buf.data(), Words);
            for (size_t i = 0; i < Words; ++i) {
                int32_t w;
                std::memcpy(&w, buf.data() + 4 * i, 4);
                if (oldForm) {
                    // Odd words are copied and do not advance the state.
                    if (i % 2) {
                        ASSERT_EQ(w, 0) << i;
                        continue;
                    }
                    // Deciphering subtracts the chain value, so a zero word becomes 0 - C. The
                    // subtraction is unsigned because negating INT32_MIN as a signed value would
                    // overflow.
                    ASSERT_EQ(w, int32_t(0u - uint32_t(lit.step(true)))) << i;
                } else {
                    ASSERT_EQ(w, lit.step(false)) << pw << " word " << i;
                }
            }
        }
    }
}

TEST(KeyStream, TableValueReachingTwoTo31Wraps) {
    // Rounding comes before the wrap: 2147483647.6 rounds to 2^31, which wraps to INT32_MIN, while
    // .4 rounds down to INT32_MAX. Ties go to the even neighbour, and modEx gives a remainder that
    // is not negative where the % operator would give -1.
    EXPECT_EQ(keymath::toTableValue(2147483647.6), INT32_MIN);
    EXPECT_EQ(keymath::toTableValue(2147483647.4), INT32_MAX);
    EXPECT_EQ(keymath::toTableValue(-2147483648.0), INT32_MIN);
    EXPECT_EQ(keymath::roundEven(2.5), 2);
    EXPECT_EQ(keymath::roundEven(3.5), 4);
    EXPECT_EQ(keymath::modEx(-7, 3), 2);
}

TEST(KeyStream, BytesRoundTripAcrossCalls) {
    KeyStreamState s;
    CheckBlock c{};
    BuildKeyTable(QByteArray("pw"), s);
    SetupRecord(s, c);
    // Each direction gets its own copy, because enciphering moves the state on and deciphering has
    // to start where enciphering did.
    KeyStreamState e = s, d = s;
    std::vector<uint8_t> data(7);
    // The values run from 250 to 255 and then wrap to 0, so both ends of the byte range go through
    // the cipher.
    for (int i = 0; i < 7; ++i) data[i] = uint8_t(250 + i);
    const auto plain = data;
    EncipherBytes(e, data.data(), 7);
    EXPECT_NE(data, plain);
    DecipherBytes(d, data.data(), 7);
    EXPECT_EQ(data, plain);
}

TEST(BatchKeyState, HoldsOnlyTheSamePassword) {
    BatchKeyState cache;
    KeyStreamState s;
    CheckBlock c{};
    BuildKeyTable(QByteArray("one"), s);
    SetupRecord(s, c);
    EXPECT_FALSE(cache.holds(QByteArray("one")));
    cache.store(QByteArray("one"), s, c);
    EXPECT_TRUE(cache.holds(QByteArray("one")));
    EXPECT_FALSE(cache.holds(QByteArray("two")));
    KeyStreamState loaded;
    CheckBlock lc{};
    // What is loaded must equal the stored table and check block, so that a caller can go on
    // without building them again. After erase the password that was held is no longer recognised.
    cache.load(loaded, lc);
    EXPECT_EQ(lc, c);
    EXPECT_EQ(loaded.T, s.T);
    cache.erase();
    EXPECT_FALSE(cache.holds(QByteArray("one")));
}
