#pragma once
// Making a key pair of the public-key system.
//
// The secret sequence is the 128 powers of two in a secret order; the
// user's key strokes stir it through a logistic map, and a shuffle drawn
// from the system's CSPRNG finishes it, so the order never rests on the
// strokes alone. The secret multipliers B, the auxiliary vector A and the
// first three components of every public element are random numbers of up
// to 38 digits; the fourth components make E(i)·B + E(i,4) ≡ s(i) (mod m).
//
// The window drives the steps: BuildSecretSequence, then StartStrokes and
// one ConsumeStroke per pending key stroke until StrokesDone, then
// ComputeKeys, which fills the two blocks.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace pubkey {

// The fixed public modulus every key pair shares: 39 digits, above the sum
// of all 128 secret elements (2^128 - 1).
extern const QString kModulus;

// The texts the public-key window and the main window's commands share;
// enabling the main window again empties all four.
struct KeyExchangeBuffer {
    QString PublicBlock;
    QString SecretOrCipher;
    QString ReceivedText;
    QString EditedText;
    void clear();
};
KeyExchangeBuffer& keyExchangeBuffer();

class KeyPairGenerator {
public:
    static constexpr int kStrokes = 128;
    static constexpr double kMapParameter = 3.999985;

    // 1, 2, 4, ... 2^127 (each by doubling through the calculator).
    void BuildSecretSequence();
    const QStringList& secretSequence() const { return list_; }

    // Key-down on the stroke panels: kept only when none is pending.
    void KeyDown(int keyCode);
    bool strokePending() const { return pending_; }

    // Starts the stroke phase with x drawn from the CSPRNG.
    void StartStrokes();
    // Uses the pending stroke (nothing when none is pending): stirs the
    // sequence, clears the latch, stores now as the stroke time. now is
    // the time of day in seconds. False when nothing was pending.
    bool ConsumeStroke(double now);
    int strokesUsed() const { return strokes_; }
    bool StrokesDone() const { return strokes_ >= kStrokes; }

    // The random finishing shuffle, the numbers and both blocks. progress
    // gets 1..128 after each element; keepGoing is asked before each
    // element and false stops with nothing produced (returns false).
    bool ComputeKeys(const std::function<void(int)>& progress = {},
                     const std::function<bool()>& keepGoing = {});

    const QString& publicBlock() const { return publicBlock_; }
    const QString& secretBlock() const { return secretBlock_; }
    // The unpacked texts, for tests and callers that want them.
    const QString& publicText() const { return publicText_; }
    const QString& secretText() const { return secretText_; }

    // Chaos state, exposed so tests can set a known state.
    double x = 0.5;
    int cursor = 0;
    double strokeTime = 0;

private:
    void step();
    void ensureChaos();

    QStringList list_;
    int pendingKey_ = 0;
    bool pending_ = false;
    int strokes_ = 0;
    QString publicBlock_, secretBlock_, publicText_, secretText_;
};

}  // namespace pubkey
