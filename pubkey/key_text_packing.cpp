/*
 * Converts TAB-ended decimal numbers to printable lines and back, 11 symbols to 6 characters at a
 * time. A group fits because 90^6 is larger than 11^11; the surplus is why unpacking must also
 * refuse groups that are too large.
 */
#include "pubkey/key_text_packing.h"

#include <cstdint>

namespace pubkey::TvPress {
namespace {

constexpr int kSymbols = 11;
constexpr int kChars = 6;
constexpr int kLineChars = 60;
// 11^11 - 1, the largest value of a group.
constexpr uint64_t kMaxGroup = 285311670610ULL;

uint64_t pow11(int n) {
    uint64_t v = 1;
    while (n-- > 0) v *= 11;
    return v;
}

}  // namespace

QString PackKeyText(QString& text) {
    // The length is taken before padding, yet the loop below still reaches the padded group: 12
    // characters are padded to 22, and the starts 0 and 11 are both below 12.
    const qsizetype length = text.size();
    if (length % kSymbols != 0) text += QString(kSymbols - length % kSymbols, QLatin1Char('\t'));

    QString out;
    out.reserve(text.size() / kSymbols * kChars);
    for (qsizetype start = 0; start < length; start += kSymbols) {
        uint64_t value = 0;
        for (int k = 0; k < kSymbols; ++k) {
            const QChar ch = text[start + k];
            if (ch == QLatin1Char('\t')) continue;
            const int digit = (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) ? ch.unicode() - '0' : 0;
            value += uint64_t(digit + 1) * pow11(kSymbols - 1 - k);
        }
        char group[kChars];
        // The remainders come out lowest digit first, so the group is filled from its end. "12"
        // and a TAB, padded, give 2 * 11^10 + 3 * 11^9 = 58948692275, whose base-90 digits are 9,
        // 88, 42, 36, 29 and 65.
        for (int k = kChars - 1; k >= 0; --k) {
            group[k] = char(33 + value % 90);
            value /= 90;
        }
        out += QLatin1String(group, kChars);
    }

    QString lines;
    lines.reserve(out.size() + out.size() / kLineChars * 2 + 2);
    for (qsizetype i = 0; i < out.size(); i += kLineChars)
        lines += out.mid(i, kLineChars) + QStringLiteral("\r\n");
    return lines;
}

QString UnpackKeyText(const QString& packed, const std::function<void(int)>& progress, int base,
                      int width, bool* ok) {
    if (ok) *ok = false;
    const qsizetype length = packed.size();
    if (length % kChars != 0) return QString();

    QString out;
    out.reserve(length / kChars * kSymbols);
    for (qsizetype p = 0; p < length; p += kChars) {
        if (width != 0 && progress) progress(base + int(double(width) * double(p + 1) / double(length)));
        uint64_t value = 0;
        for (int k = 0; k < kChars; ++k) {
            const char16_t ch = packed[p + k].unicode();
            if (ch < 33 || ch >= 33 + 90) return QString();
            value = value * 90 + (ch - 33);
        }
        // A larger value would give a first symbol of 11 or more, which would come out as a
        // character beyond "9".
        if (value > kMaxGroup) return QString();
        for (int k = 0; k < kSymbols; ++k) {
            const uint64_t weight = pow11(kSymbols - 1 - k);
            const uint64_t q = value / weight;
            out += q == 0 ? QLatin1Char('\t') : QChar(char16_t(47 + q));
            value -= q * weight;
        }
    }

    // Padding: every TAB that follows another TAB at the end goes, so the
    // text ends with the single TAB after its last number.
    qsizetype cut = 0;
    // Each TAB with another before it is counted, so a number followed by three TABs loses two.
    // Stopping at index 1 keeps the look-back inside the text.
    for (qsizetype i = out.size() - 1; i >= 1 && out[i] == QLatin1Char('\t'); --i)
        if (out[i - 1] == QLatin1Char('\t')) ++cut;
    out.chop(cut);
    if (ok) *ok = true;
    return out;
}

}  // namespace pubkey::TvPress
