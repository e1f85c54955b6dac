/*
 * Encrypts text by adding up public key rows and decrypts it by undoing the sums with the secret
 * key. EncodePublicText lets each set bit of a 128-bit block select a row and writes four reduced
 * sums per block; DecodePublicText folds those four into one number and takes the secret elements
 * out of it, largest first. Both directions must count bits from the high end of each byte and
 * number rows and elements alike. The small helpers here also serve key generation.
 */
#include "pubkey/public_key_cipher.h"

#include "library/data_field.h"
#include "small_windows/window_helpers.h"
#include "library/program_state.h"
#include "platform/codec.h"
#include "platform/random.h"
#include "pubkey/key_texts.h"
#include "pubkey/big_decimal.h"
#include "pubkey/key_text_packing.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <vector>

using namespace pubkey::TvCentralProcess;

namespace pubkey::TvMain {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int kBlockBits = 128;
constexpr int kPlainBuffer = 1001;

}  // namespace

// The result is either a path or a packed body, and only status tells them apart: callers set it
// to a nonzero value first, and a path leaves it so.
QString LoadPublicKeyBlock(const QString& dataText, QString& block, int16_t& status) {
    QString text = dataText;
    int pos = 0, len = 0, notFound = 0;
    const QString keyFile = library::PassModule1::GetDataItem(text, pos, len, 5, notFound);
    // The item names a file of the Data folder, never a path: a title can
    // come from someone else, and its item must not reach other files.
    if (notFound == 0 && !keyFile.isEmpty())
        return library::GetFolderPart(library::programState().LibraryPath) + QStringLiteral("Data/") +
               QFileInfo(keyFile).fileName();
    return FindPublicKeyBlock(dataText, block, status);
}

// Equal lengths make text order the same as numeric order; unpadded, "9" would sort above "10".
// Longer numbers are left as they are.
QString PadZeros50(QString& number) {
    if (number.size() < 50) number = QString(50 - number.size(), QLatin1Char('0')) + number;
    return number;
}

QString RandomDigits(double count) {
    const int n = count > 0 ? int(count) : 0;
    if (n <= 0) return QStringLiteral("1");  // no digits asked: the loop below could never end
    for (;;) {
        // Window events are handled before each draw, so other code of the program can run while a
        // caller waits for its digits.
        QCoreApplication::processEvents();
        QString digits;
        digits.reserve(n);
        for (int i = 0; i < n; ++i) digits += QChar(char16_t('0' + int(platform::rnd() * 10)));
        qsizetype first = 0;
        while (first < digits.size() && digits[first] == QLatin1Char('0')) ++first;
        if (first < digits.size()) return digits.mid(first);
    }
}

QString VectorDotMod(const QString& a1, const QString& a2, const QString& a3, const QString& b1,
                     const QString& b2, const QString& b3, QString& c, const QString& r,
                     const QString& m) {
    if (c.isEmpty()) c = QStringLiteral("0");
    QString x = BigAdd(BigAdd(BigMul(a1, b1), BigMul(a2, b2)), BigMul(a3, b3));
    x = BigAbs(BigSub(x, c));
    // The result runs from 1 to m: a remainder of 0 gives m itself, which is congruent to 0.
    return BigSub(m, BigModReduce(x, r, m));
}

int NextTabPos(int start, const QString& text) {
    if (start < 1) start = 1;
    const qsizetype i = text.indexOf(QLatin1Char('\t'), start - 1);
    return i < 0 ? 0 : int(i + 1);
}

QString EncodePublicText(const QString& publicKeyText, const QString& plaintext, Progress* progress) {
    Progress none;
    Progress& p = progress ? *progress : none;
    p.status(QStringLiteral("公開鍵から素数情報を抽出しています..."));
    p.value(30);
    const pubkey::PublicKey key = pubkey::ParsePublicKey(publicKeyText);
    const QString r = BigReciprocal(key.modulus);
    p.value(38);
    p.status(QStringLiteral("公開鍵ベクトルを抽出しています..."));
    p.value(90);

    const QByteArray bytes = platform::toCp932(plaintext);
    const qsizetype totalBits = bytes.size() * 8;
    QString message;
    for (qsizetype blockStart = 0; blockStart < totalBits; blockStart += kBlockBits) {
        std::array<QString, 4> sums;
        for (int j = 0; j < kBlockBits; ++j) {
            const qsizetype bit = blockStart + j;
            // The high bit of a byte comes first, so "A" (01000001) as the first byte selects rows
            // 1 and 7, counted from 0. Positions past the end of the text count as 0 bits, which
            // fills up the last block.
            if (bit < totalBits && (uchar(bytes[bit / 8]) >> (7 - bit % 8)) & 1) {
                for (int k = 0; k < 4; ++k)
                    sums[size_t(k)] = BigAdd(sums[size_t(k)], key.rows[size_t(j)][size_t(k)]);
            }
            // The last block runs past totalBits, so the value is capped: for a single byte, bit
            // 127 would otherwise give 250.
            p.value(std::min(100, int(double(bit + 1) / double(totalBits) * 10 + 90)));
        }
        for (int k = 0; k < 4; ++k)
            message += BigModReduce(sums[size_t(k)], r, key.modulus) + QLatin1Char('\t');
    }
    const QString result = kHeaderLine + kCrLf + kEncodedStart + kCrLf + pubkey::TvPress::PackKeyText(message) +
                           kEncodedEnd + kCrLf;
    p.value(100);
    return result;
}

QString DecodePublicText(const QString& messageText, const QString& secretKeyText) {
    const pubkey::SecretKey key = pubkey::ParseSecretKey(secretKeyText);
    const auto blocks = pubkey::ParseMessage(messageText);

    // Elements by value, largest first, with their numbers.
    std::vector<std::pair<QString, int>> order;
    for (int i = 0; i < key.elements.size(); ++i) {
        QString padded = key.elements[i];
        order.emplace_back(PadZeros50(padded), i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });

    const QString r = BigReciprocal(key.modulus);
    QByteArray buffer(std::max<qsizetype>(kPlainBuffer, qsizetype(blocks.size()) * kBlockBits / 8), '\0');
    qsizetype bitPos = 0;
    for (const auto& c : blocks) {
        QString x = BigMul(c[0], key.multipliers[0]);
        x = BigAdd(x, BigMul(c[1], key.multipliers[1]));
        x = BigAdd(x, BigMul(c[2], key.multipliers[2]));
        x = BigAdd(x, c[3]);
        // The multipliers cancel out and leave the sum of the selected elements modulo the
        // modulus. For a key made by KeyPairGenerator that sum is below the modulus, so the
        // remainder is the sum itself.
        QString s = BigModReduce(x, r, key.modulus);
        std::vector<bool> bits(size_t(key.elements.size()), false);
        for (const auto& [padded, index] : order) {
            // Each element is larger than all smaller ones together, so one that still fits must
            // be part of the sum. With 4, 2, 1 and a sum of 5: 4 fits and leaves 1, 2 does not, 1
            // does.
            const QString t = BigSub(s, key.elements[index]);
            if (!t.startsWith(QLatin1Char('-'))) {
                s = t;
                bits[size_t(index)] = true;
            }
        }
        // The bits go out in the key's element order, not in the sorted order, because that is the
        // order in which encryption numbered the rows.
        for (bool bit : bits) {
            if (bit) buffer[bitPos / 8] = char(uchar(buffer[bitPos / 8]) | (0x80 >> (bitPos % 8)));
            ++bitPos;
        }
    }
    return platform::fromCp932(buffer);
}

}  // namespace pubkey::TvMain
