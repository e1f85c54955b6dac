#pragma once
// Building version-3 libraries and key files with the old cipher, as the
// old program wrote them.
#include <QByteArray>
#include <QString>

#include "platform/codec.h"
#include "tools/converter/lf3_cipher.h"

namespace lf3fixture {

using converter::LF3Cipher;
using converter::Seeds;

// The 52-character key text: check value, filler, twelve key digits, filler.
inline QByteArray KeyText(const QByteArray& keyDigits) {
    return LF3Cipher::KeyCheckValue + QByteArray(9, 'k') + keyDigits + QByteArray(11, 'z');
}

inline QByteArray KeyFile(const QString& code, const QByteArray& salt, const QByteArray& keyText,
                          bool lf1 = false) {
    const Seeds parts = LF3Cipher::CodeParts(LF3Cipher::AccessCodeDigits(code), lf1);
    const Seeds y = LF3Cipher::AddPairs(parts, QString::fromLatin1(salt), QStringLiteral("0."), 2);
    return LF3Cipher::EncipherKeyText(keyText, y) + salt;
}

// The library text as the old program kept it: header, records, the check
// value and one more byte.
inline QByteArray LibraryPlain(const QString& records, const QString& header = QStringLiteral("TQLIBRARY ")) {
    return platform::toCp932(header + records) + LF3Cipher::LibraryCheckValue + QByteArray(".");
}

// keyDigits empty: a library not bound to a key file.
inline QByteArray Library(const QByteArray& plain, const QString& code, const QByteArray& salt,
                          const QByteArray& keyDigits = QByteArray(), bool lf1 = false) {
    const Seeds parts = LF3Cipher::CodeParts(LF3Cipher::AccessCodeDigits(code), lf1);
    Seeds x = LF3Cipher::AddPairs(parts, LF3Cipher::SaltText(salt), QStringLiteral("0."), 2);
    if (!keyDigits.isEmpty())
        x = LF3Cipher::AddPairs(x, QString::fromLatin1(keyDigits), QStringLiteral("0.00"), 4);
    return LF3Cipher::EncipherLibrary(plain, x) + salt + QByteArray(1, keyDigits.isEmpty() ? '\0' : '\1');
}

// The records of the golden libraries.
inline QString GoldenRecords() {
    return QStringLiteral(
        "メール\tプロバイダ\tpa55\t契約番号 12\x7f" "19990415\t"
        "Web\t銀行\t\tline1\r\nline2\t"
        "Web\tshop\tx\tabc\t");
}

}  // namespace lf3fixture
