/*
 * Builds a key pair as decimal text and packs it into two marked blocks. Powers of two are first
 * stirred by key strokes: KeyDown latches one key, and ConsumeStroke feeds it with the elapsed
 * time into the state x, which picks the entries to move. ComputeKeys then shuffles the same list,
 * draws the multipliers and derives one public row per list entry. Rows and secret elements must
 * keep that shared order, since row i carries element i.
 */
#include "pubkey/key_pair_generator.h"

#include "platform/random.h"
#include "platform/runtime_values.h"
#include "pubkey/big_decimal.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"

#include <QCoreApplication>

#include <cmath>

using namespace pubkey::TvCentralProcess;

namespace pubkey {

const QString kModulus = QStringLiteral("999999999999999999999999999999999999943");

void KeyExchangeBuffer::clear() {
    PublicBlock.clear();
    SecretOrCipher.clear();
    ReceivedText.clear();
    EditedText.clear();
}

// The local static is created on the first call and every caller gets the same object, so a text
// left by one command stays visible to the next until clear runs.
KeyExchangeBuffer& keyExchangeBuffer() {
    static KeyExchangeBuffer buffer;
    return buffer;
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr double kRandomDigits = 38.528;

}  // namespace

void KeyPairGenerator::BuildSecretSequence() {
    list_.clear();
    QString power = QStringLiteral("1");
    for (int i = 0; i < kStrokes; ++i) {
        list_ << power;
        power = BigAdd(power, power);
    }
}

void KeyPairGenerator::KeyDown(int keyCode) {
    if (pending_) return;
    pendingKey_ = keyCode;
    pending_ = true;
}

void KeyPairGenerator::StartStrokes() {
    x = platform::rnd();
    ensureChaos();
    cursor = 0;
    strokes_ = 0;
    strokeTime = 0;
}

// A state of exactly 0 (or one outside (0, 1)) is a fixed point of the
// map: the stirring would stop for good. Such a state is drawn afresh.
void KeyPairGenerator::ensureChaos() {
    while (!(x > 0 && x < 1)) x = platform::rnd();
}

// The new x moves the cursor on from where it was, wrapping at 128. With x = 0.5 and cursor 0, x
// becomes 0.99999625, x * 128 truncates to 127, and the cursor goes to 127.
void KeyPairGenerator::step() {
    x = kMapParameter * x * (1 - x);
    ensureChaos();
    cursor = int((int(platform::vb::Int(x * 128)) + cursor) % 128);
}

bool KeyPairGenerator::ConsumeStroke(double now) {
    if (!pending_ || list_.size() != kStrokes) return false;
    // Only the fraction of the elapsed seconds counts: 2.37 s gives 2.371 and so a factor of
    // 0.371. The added 0.001 keeps the factor above zero when the time rounds to whole seconds.
    const double e = platform::vb::Val(platform::vb::Format(now - strokeTime, QStringLiteral("##0.00"))) + 0.001;
    x = x * (e - platform::vb::Int(e));
    ensureChaos();
    for (int i = 0; i < pendingKey_; ++i) step();
    const int moves = int(platform::vb::RoundHalfEven(pendingKey_ * x));
    for (int i = 0; i < moves; ++i) {
        step();
        // Taking an entry out and appending it keeps the list at 128 entries, so a cursor of 0 to
        // 127 stays a valid index.
        list_.append(list_.takeAt(cursor));
    }
    pending_ = false;
    strokeTime = now;
    ++strokes_;
    return true;
}

bool KeyPairGenerator::ComputeKeys(const std::function<void(int)>& progress,
                                   const std::function<bool()>& keepGoing) {
    // Old results go first, so a run stopped by keepGoing cannot leave the blocks of an earlier
    // pair behind.
    publicBlock_.clear();
    secretBlock_.clear();
    publicText_.clear();
    secretText_.clear();
    if (list_.size() != kStrokes) BuildSecretSequence();

    // Fisher-Yates from the CSPRNG over the stirred order.
    for (int i = kStrokes - 1; i > 0; --i) {
        const int j = int(platform::randomUint32() % uint32_t(i + 1));
        list_.swapItemsAt(i, j);
    }

    const QString& m = kModulus;
    const QString r = BigReciprocal(m);
    QString a[3], b[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = pubkey::TvMain::RandomDigits(kRandomDigits);
        b[k] = pubkey::TvMain::RandomDigits(kRandomDigits);
    }
    QString zero;
    const QString a4 = pubkey::TvMain::VectorDotMod(a[0], a[1], a[2], b[0], b[1], b[2], zero, r, m);

    QString rows;
    for (int i = 0; i < kStrokes; ++i) {
        QCoreApplication::processEvents();
        if (keepGoing && !keepGoing()) return false;
        QString s = list_[i];
        QString e[3];
        // E(i)·B must not fall below s(i), or the fourth component would
        // not restore s(i); with 38-digit numbers this is all but
        // impossible, and such a draw is simply repeated.
        // A product of an n-digit and a k-digit number is at least
        // 10^(n+k-2), above every 39-digit s(i) once n + k >= 41; only
        // otherwise is the comparison calculated.
        for (;;) {
            for (auto& part : e) part = pubkey::TvMain::RandomDigits(kRandomDigits);
            bool large = false;
            for (int k = 0; k < 3; ++k) large = large || e[k].size() + b[k].size() >= 41;
            if (large) break;
            const QString dot = BigAdd(BigAdd(BigMul(e[0], b[0]), BigMul(e[1], b[1])), BigMul(e[2], b[2]));
            if (!BigSub(dot, s).startsWith(QLatin1Char('-'))) break;
        }
        // The row's fourth number fills the gap up to the modulus. With small numbers, a dot
        // product of 17, s = 4 and m = 10: 17 - 4 leaves 3, e4 is 7, and 17 + 7 = 24 gives 4 again
        // modulo 10.
        const QString e4 = pubkey::TvMain::VectorDotMod(e[0], e[1], e[2], b[0], b[1], b[2], s, r, m);
        rows += e[0] + QLatin1Char('\t') + e[1] + QLatin1Char('\t') + e[2] + QLatin1Char('\t') + e4 +
                QLatin1Char('\t');
        if (progress) progress(i + 1);
    }

    publicText_ = m + QLatin1Char('\t');
    for (const QString& n : a) publicText_ += n + QLatin1Char('\t');
    publicText_ += a4 + QLatin1Char('\t') + rows;
    secretText_ = m + QLatin1Char('\t');
    for (const QString& n : b) secretText_ += n + QLatin1Char('\t');
    for (const QString& s : list_) secretText_ += s + QLatin1Char('\t');

    // PackKeyText pads its argument with TABs, so it gets copies and the unpacked texts stay as
    // built.
    QString packPublic = publicText_, packSecret = secretText_;
    publicBlock_ = pubkey::TvMain::kHeaderLine + kCrLf + pubkey::TvMain::kPublicStart + kCrLf +
                   pubkey::TvPress::PackKeyText(packPublic) + pubkey::TvMain::kPublicEnd + kCrLf;
    secretBlock_ = pubkey::TvMain::kHeaderLine + kCrLf + pubkey::TvMain::kSecretStart + kCrLf +
                   pubkey::TvPress::PackKeyText(packSecret) + pubkey::TvMain::kSecretEnd + kCrLf;
    return true;
}

}  // namespace pubkey
