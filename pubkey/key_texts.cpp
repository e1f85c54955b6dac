/*
 * Turns unpacked text into key and message structures, or throws KeyTextError with the text to
 * show. SplitNumbers checks the form of each field, and the three parsers then check the count
 * before they index anything, so their fixed offsets cannot run past the list.
 */
#include "pubkey/key_texts.h"

namespace pubkey {

const QString kPublicKeyDamaged = QStringLiteral("公開鍵のデータが壊れています。この公開鍵は使用できません。");
const QString kSecretKeyDamaged = QStringLiteral("秘密鍵のデータが壊れています。この秘密鍵は使用できません。");
const QString kMessageDamaged = QStringLiteral("暗号文のデータが壊れています。復号化できません。");
const QString kMessageTooLong = QStringLiteral("暗号文が長すぎます。復号化できません。");

namespace {

bool isNumber(const QString& s) {
    if (s.isEmpty() || s.size() > kMaxNumberDigits) return false;
    for (QChar ch : s)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
    return true;
}

// Tells a zero modulus, however many zeros it is written with, from a usable one. It relies on
// isNumber having already limited the text to digits.
bool isPositive(const QString& s) {
    for (QChar ch : s)
        if (ch != QLatin1Char('0')) return true;
    return false;
}

}  // namespace

QStringList SplitNumbers(const QString& text, bool& ok) {
    ok = true;
    QStringList numbers = text.split(QLatin1Char('\t'));
    // "5", TAB, "7", TAB splits into "5", "7" and an empty piece, which goes here. A text without
    // a TAB therefore gives an empty list with ok still true, and the parsers refuse it by its
    // count.
    numbers.removeLast();  // the piece after the last TAB
    for (const QString& n : numbers)
        if (!isNumber(n)) {
            ok = false;
            return {};
        }
    return numbers;
}

PublicKey ParsePublicKey(const QString& text) {
    bool ok = false;
    const QStringList n = SplitNumbers(text, ok);
    // That is 517 numbers, and the last index read below is 5 + 4 * 127 + 3 = 516.
    if (!ok || n.size() != 1 + 4 + 4 * kElements || !isPositive(n[0]))
        throw KeyTextError(kPublicKeyDamaged);
    PublicKey key;
    key.modulus = n[0];
    for (int k = 0; k < 4; ++k) key.header[size_t(k)] = n[1 + k];
    key.rows.resize(kElements);
    for (int i = 0; i < kElements; ++i)
        for (int k = 0; k < 4; ++k) key.rows[size_t(i)][size_t(k)] = n[5 + 4 * i + k];
    return key;
}

SecretKey ParseSecretKey(const QString& text) {
    bool ok = false;
    const QStringList n = SplitNumbers(text, ok);
    if (!ok || n.size() != 1 + 3 + kElements || !isPositive(n[0]))
        throw KeyTextError(kSecretKeyDamaged);
    SecretKey key;
    key.modulus = n[0];
    for (int k = 0; k < 3; ++k) key.multipliers[size_t(k)] = n[1 + k];
    key.elements = n.mid(4);
    return key;
}

std::vector<std::array<QString, 4>> ParseMessage(const QString& text) {
    bool ok = false;
    const QStringList n = SplitNumbers(text, ok);
    if (!ok || n.isEmpty() || n.size() % 4 != 0) throw KeyTextError(kMessageDamaged);
    // Checked before the blocks are allocated, so the limit of 400 numbers also bounds the memory
    // taken here.
    if (n.size() / 4 > kMaxMessageBlocks) throw KeyTextError(kMessageTooLong);
    std::vector<std::array<QString, 4>> blocks(size_t(n.size() / 4));
    for (qsizetype i = 0; i < n.size(); ++i) blocks[size_t(i / 4)][size_t(i % 4)] = n[i];
    return blocks;
}

}  // namespace pubkey
