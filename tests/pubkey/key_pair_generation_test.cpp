// Key-pair generation: the stroke latch and stirring, the key invariant,
// and encryption round trips with a generated pair.
#include "platform/codec.h"
#include "pubkey/key_pair_generator.h"
#include "pubkey/key_texts.h"
#include "pubkey/big_decimal.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace pubkey;
using namespace pubkey::TvCentralProcess;

namespace {

// Doubles a decimal string n times, so 2^127 and 2^128, which fit no built-in integer, come out
// exact; powerOfTwo(3) goes 1, 2, 4, 8.
QString powerOfTwo(int n) {
    QString v = "1";
    for (int i = 0; i < n; ++i) v = BigAdd(v, v);
    return v;
}

// One generated pair for the whole suite: generation takes a while.
class KeyPairGeneration : public ::testing::Test {
protected:
    // Runs the steps in the order the generator needs: build the sequence, start the strokes, feed
    // them until StrokesDone, then compute. KeyDown holds one stroke until ConsumeStroke takes it,
    // so the two calls alternate. The codes cycle through 65 to 90 and the clock moves on before
    // each stroke, the first being consumed at 1000.37.
    static void SetUpTestSuite() {
        generator = new KeyPairGenerator;
        generator->BuildSecretSequence();
        generator->StartStrokes();
        double now = 1000;
        while (!generator->StrokesDone()) {
            generator->KeyDown(65 + generator->strokesUsed() % 26);
            generator->ConsumeStroke(now += 0.37);
        }
        ASSERT_TRUE(generator->ComputeKeys());
    }
    static void TearDownTestSuite() {
        delete generator;
        generator = nullptr;
    }
    // Takes the finder as a parameter, so public and secret blocks go through the same checks.
    // Status starts at -1, so a finder that never sets it fails, and the found block must be the
    // generator's entire text.
    static QString body(QString (*find)(const QString&, QString&, int16_t&), const QString& text) {
        QString block;
        int16_t status = -1;
        const QString packed = find(text, block, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(block, text);
        return pubkey::TvPress::UnpackKeyText(packed);
    }
    static KeyPairGenerator* generator;
};
KeyPairGenerator* KeyPairGeneration::generator = nullptr;

// Drives the stroke state by hand through x, cursor and strokeTime, so each expected value can be
// worked out on paper.
TEST(KeyPairStrokes, LatchKeepsOneStrokeAtATime) {
    KeyPairGenerator g;
    g.BuildSecretSequence();
    g.StartStrokes();
    EXPECT_EQ(g.strokeTime, 0);  // the first stroke measures from midnight
    g.KeyDown(3);
    g.KeyDown(90);  // dropped: one is pending
    EXPECT_TRUE(g.strokePending());
    // A state so small that K x rounds to 0: the cursor moves, no item does.
    g.x = 0.3;
    const QStringList before = g.secretSequence();
    EXPECT_TRUE(g.ConsumeStroke(10.0));  // e = 10.001: x becomes 0.0003; 3 steps, J = 0
    EXPECT_EQ(g.secretSequence(), before);
    EXPECT_NE(g.cursor, 0);
    EXPECT_EQ(g.strokesUsed(), 1);
    EXPECT_FALSE(g.strokePending());
    EXPECT_EQ(g.strokeTime, 10.0);
    EXPECT_FALSE(g.ConsumeStroke(11.0));  // nothing pending
    EXPECT_EQ(g.strokesUsed(), 1);

    // A stroke with a large K moves items.
    g.KeyDown(90);
    g.x = 0.9;
    // The refused call at 11.0 left strokeTime at 10.0, so e is 10.5 - 10.0 + 0.001.
    g.ConsumeStroke(10.5);  // e = 0.501
    EXPECT_NE(g.secretSequence(), before);
    // Stirring may only reorder: no item gets lost or invented.
    EXPECT_EQ(QSet<QString>(g.secretSequence().begin(), g.secretSequence().end()),
              QSet<QString>(before.begin(), before.end()));
}

TEST_F(KeyPairGeneration, SecretKeyHoldsTheShuffledPowersOfTwo) {
    const SecretKey key = ParseSecretKey(body(pubkey::TvMain::FindSecretKeyBlock, generator->secretBlock()));
    EXPECT_EQ(key.modulus, kModulus);
    EXPECT_EQ(key.modulus.size(), 39);
    // The elements 2^0 to 2^127 add up to 2^128 - 1, so with a larger modulus no sum of distinct
    // elements is changed by the reduction.
    EXPECT_EQ(BigSub(kModulus, powerOfTwo(128)).front(), QChar('6'));  // m > 2^128 - 1
    QSet<QString> expected;
    for (QString v = "1"; expected.size() < 128; v = BigAdd(v, v)) expected.insert(v);
    EXPECT_EQ(QSet<QString>(key.elements.begin(), key.elements.end()), expected);
    int inPlace = 0;
    // A random shuffle leaves about one element in its old place on average, so fewer than 10 is a
    // loose bound that an unshuffled key still fails.
    for (int i = 0; i < 128; ++i) inPlace += key.elements[i] == powerOfTwo(i);
    EXPECT_LT(inPlace, 10);
    for (const QString& b : key.multipliers) EXPECT_LE(b.size(), 38);
}

TEST_F(KeyPairGeneration, PublicElementsMapToTheSecretElements) {
    const PublicKey pub = ParsePublicKey(body(pubkey::TvMain::FindPublicKeyBlock, generator->publicBlock()));
    const SecretKey sec = ParseSecretKey(body(pubkey::TvMain::FindSecretKeyBlock, generator->secretBlock()));
    EXPECT_EQ(pub.modulus, kModulus);
    const QString r = BigReciprocal(kModulus);
    // Multiplies the first three numbers of a row by the secret multipliers; the fourth is added
    // by the caller without a factor.
    auto dot = [&](const auto& v) {
        QString x = BigMul(v[0], sec.multipliers[0]);
        x = BigAdd(x, BigMul(v[1], sec.multipliers[1]));
        return BigAdd(x, BigMul(v[2], sec.multipliers[2]));
    };
    // The header reduces to 0 under the secret multipliers, so adding any multiple of it to a
    // message changes nothing in the decoded sum.
    EXPECT_EQ(BigModReduce(BigAdd(dot(pub.header), pub.header[3]), r, kModulus), "0");
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(BigModReduce(BigAdd(dot(pub.rows[i]), pub.rows[i][3]), r, kModulus), sec.elements[i]) << i;
}

TEST_F(KeyPairGeneration, RoundTripsWithTheGeneratedPair) {
    const QString pub = body(pubkey::TvMain::FindPublicKeyBlock, generator->publicBlock());
    const QString sec = body(pubkey::TvMain::FindSecretKeyBlock, generator->secretBlock());
    for (const QString& plain : {QString("Kx7#pQ2z!mW9\tレポート.txt\t"), QString(70, QChar(0x00FF) /* ÿ -> ? */).left(1),
                                 QString(300, 'z')}) {
        QString block;
        int16_t status = -1;
        const QString message =
            pubkey::TvPress::UnpackKeyText(pubkey::TvMain::FindEncodedBlock(pubkey::TvMain::EncodePublicText(pub, plain), block, status));
        ASSERT_EQ(status, 0);
        const QString decoded = pubkey::TvMain::DecodePublicText(message, sec);
        // The cipher works on CP932 bytes, so the expected text makes the same trip there and
        // back, and ÿ is compared as "?".
        const QString expected = platform::fromCp932(platform::toCp932(plain));
        EXPECT_EQ(decoded.left(decoded.indexOf(QChar(0))), expected);
        // Decoding fills 1001 bytes, and a two-byte CP932 character turns two of them into one
        // character. The 22-character file name case has four of these, giving 997, well above the
        // bound of 957.
        EXPECT_GE(decoded.size(), 1001 - 2 * plain.size());
    }
}

TEST(KeyPairStopping, AStopLeavesNothing) {
    KeyPairGenerator g;
    int asked = 0;
    // The callback answers true twice and false on the third call, which has to end the
    // computation with both blocks still empty.
    EXPECT_FALSE(g.ComputeKeys({}, [&] { return ++asked < 3; }));
    EXPECT_TRUE(g.publicBlock().isEmpty());
    EXPECT_TRUE(g.secretBlock().isEmpty());
}

TEST(KeyExchangeBufferTest, ClearEmptiesAllFour) {
    // The buffer is shared by the whole process, so what one exchange leaves in it would be seen
    // by the next.
    KeyExchangeBuffer& b = keyExchangeBuffer();
    b.PublicBlock = b.SecretOrCipher = b.ReceivedText = b.EditedText = "x";
    b.clear();
    EXPECT_TRUE(b.PublicBlock.isEmpty() && b.SecretOrCipher.isEmpty() && b.ReceivedText.isEmpty() &&
                b.EditedText.isEmpty());
}

}  // namespace
