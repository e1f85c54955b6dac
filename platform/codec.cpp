// CP932 conversion through glibc iconv. Encoding: one iconv pass converts
// the text; when iconv stops at a character it cannot convert, that
// character becomes "?" and the same pass goes on. Decoding: by a table made
// from iconv once, each offending byte becoming U+FFFD.
#include "platform/codec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

// The name glibc knows the Windows Japanese code page by. "SHIFT_JIS" would
// turn 0x5C into the yen sign and 0x7E into an overline.
constexpr const char* kCp932 = "CP932";
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kUtf16 = "UTF-16LE";
#else
constexpr const char* kUtf16 = "UTF-16BE";
#endif

// One converter per thread and direction: iconv handles carry state and must
// not be shared between threads, and opening one per call is wasteful for
// the many short strings the registry and settings convert.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Back to the initial state before a new conversion.
    iconv_t reset() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

iconv_t encoder() {
    thread_local Converter c(kCp932, kUtf16);
    return c.reset();
}

iconv_t decoder() {
    thread_local Converter c(kUtf16, kCp932);
    return c.reset();
}

bool isAscii(const char16_t* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 0x80) return false;
    return true;
}

bool isAscii(const char* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// Decoding goes by table: CP932 is a stateless code of one- and two-byte
// characters, so a table of what iconv makes of every single byte and of
// every lead-trail pair decodes exactly as iconv does, at a fraction of its
// cost per character (a library holds some hundred thousand short fields).
struct DecodeTable {
    static constexpr uint32_t Valid = 0x10000;  // set on entries that decode
    uint32_t single[256] = {};
    std::vector<uint32_t> pairs = std::vector<uint32_t>(256 * 256, 0);
};

// What iconv makes of the bytes when it converts all of them into exactly
// one UTF-16 unit; 0 otherwise.
uint32_t decodeWhole(const unsigned char* bytes, size_t n) {
    iconv_t cd = decoder();
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    size_t inLeft = n;
    char16_t unit[2] = {};
    char* dst = reinterpret_cast<char*>(unit);
    size_t dstLeft = sizeof unit;
    if (iconv(cd, &in, &inLeft, &dst, &dstLeft) == size_t(-1) || inLeft != 0 || dstLeft != sizeof unit - 2)
        return 0;
    return DecodeTable::Valid | unit[0];
}

const DecodeTable& decodeTable() {
    static const DecodeTable table = [] {
        DecodeTable t;
        for (unsigned b = 0; b < 256; ++b) {
            const unsigned char one[1] = {static_cast<unsigned char>(b)};
            t.single[b] = decodeWhole(one, 1);
            if (t.single[b] & DecodeTable::Valid) continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                const unsigned char two[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(trail)};
                t.pairs[size_t(b) << 8 | trail] = decodeWhole(two, 2);
            }
        }
        return t;
    }();
    return table;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

QByteArray toCp932(const QString& text, bool* lossless) {
    if (lossless) *lossless = true;
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    // CP932 and ASCII agree on 0x00-0x7F, "\" and "~" included.
    if (isAscii(units, n)) return text.toLatin1();

    // Every UTF-16 unit becomes at most two bytes.
    QByteArray out(2 * n, Qt::Uninitialized);
    iconv_t cd = encoder();
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(units));
    size_t inLeft = size_t(n) * 2;
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &dstLeft) != size_t(-1)) break;
        if (errno == E2BIG) {
            // Not expected given the bound above; grow and go on.
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ: a character CP932 lacks, or a lone surrogate.
        // EINVAL: a high surrogate at the very end.
        // Either way one character (a surrogate pair counts as one) becomes "?".
        const auto* at = reinterpret_cast<const char16_t*>(in);
        size_t skip = 2;
        if (errno == EILSEQ && isHighSurrogate(at[0]) && inLeft >= 4 && isLowSurrogate(at[1]))
            skip = 4;
        in += skip;
        inLeft -= skip;
        if (dstLeft == 0) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() + 16);
            dst = out.data() + used;
            dstLeft = size_t(out.size() - used);
        }
        *dst++ = '?';
        --dstLeft;
        if (lossless) *lossless = false;
    }
    out.resize(dst - out.data());
    return out;
}

QString fromCp932(QByteArrayView bytes) {
    const char* src = bytes.data();
    const qsizetype n = bytes.size();
    if (isAscii(src, n)) return QString::fromLatin1(src, n);

    // Every CP932 character lies in the BMP, so each byte (one- or two-byte
    // character, or a replaced byte) yields at most one UTF-16 unit.
    const DecodeTable& table = decodeTable();
    QString out(n, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const auto* p = reinterpret_cast<const unsigned char*>(src);
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (table.single[b] & DecodeTable::Valid) {
            *dst++ = char16_t(table.single[b]);
            ++i;
            continue;
        }
        const uint32_t pair = i + 1 < n ? table.pairs[size_t(b) << 8 | p[i + 1]] : 0;
        if (pair & DecodeTable::Valid) {
            *dst++ = char16_t(pair);
            i += 2;
            continue;
        }
        // A byte that starts no character (0x80, 0xA0, 0xFD-0xFF), a lead
        // byte with an invalid trail byte or a lead byte at the end: the
        // offending byte becomes U+FFFD and decoding resumes at the next
        // byte, so a trail byte that is a character of its own (such as "@")
        // stays.
        *dst++ = char16_t(0xFFFD);
        ++i;
    }
    out.resize(dst - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

qsizetype cp932Length(const QString& text) {
    return toCp932(text).size();
}

}  // namespace platform
