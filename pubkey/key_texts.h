#pragma once
// Reading the unpacked key and message texts: decimal numbers, each
// followed by a TAB. Text from outside (clipboard, files, titles) is checked
// here before any number reaches the calculator; damaged text throws
// KeyTextError with the message to show.
#include <QString>
#include <QStringList>
#include <array>
#include <stdexcept>
#include <vector>

namespace pubkey {

constexpr int kElements = 128;
// No number of a key or message of this system is longer; the decryptor
// orders elements by their 50-digit zero-padded forms.
constexpr int kMaxNumberDigits = 50;
// The decryptor keeps at most this many 128-bit blocks.
constexpr int kMaxMessageBlocks = 100;

struct KeyTextError : std::runtime_error {
    explicit KeyTextError(const QString& message)
        : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

extern const QString kPublicKeyDamaged;
extern const QString kSecretKeyDamaged;
extern const QString kMessageDamaged;
extern const QString kMessageTooLong;

struct PublicKey {
    QString modulus;
    std::array<QString, 4> header;                       // A1..A4
    std::vector<std::array<QString, 4>> rows;            // 128 rows E(i,1..4)
};

struct SecretKey {
    QString modulus;
    std::array<QString, 3> multipliers;                  // B1..B3
    QStringList elements;                                // s(1)..s(128)
};

// The numbers of text, each up to its TAB (a last piece without a TAB is
// dropped); nullopt-like empty list plus ok=false when a field is not a
// decimal number of 1..50 digits.
QStringList SplitNumbers(const QString& text, bool& ok);

PublicKey ParsePublicKey(const QString& text);
SecretKey ParseSecretKey(const QString& text);
// Groups of four numbers c1..c4; at most kMaxMessageBlocks of them.
std::vector<std::array<QString, 4>> ParseMessage(const QString& text);

}  // namespace pubkey
