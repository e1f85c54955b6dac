/*
 * Converts between int32_t and a five-byte sign-and-magnitude form. The QByteArray functions
 * allocate or check the buffer and leave the byte work to the pointer versions, which check no
 * length and need five accessible bytes from the caller.
 */
#include "library/pack_number.h"

namespace library {

void PackNumberTo(int32_t value, unsigned char* out) {
    const bool negative = value < 0;
    // Negate in unsigned arithmetic so that -2147483648 gives 0x80000000.
    const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value)
                                        : static_cast<uint32_t>(value);
    out[0] = negative ? 1 : 0;
    out[1] = static_cast<unsigned char>(magnitude >> 24);
    out[2] = static_cast<unsigned char>(magnitude >> 16);
    out[3] = static_cast<unsigned char>(magnitude >> 8);
    out[4] = static_cast<unsigned char>(magnitude);
}

QByteArray PackNumber(int32_t value) {
    QByteArray bytes(5, '\0');
    PackNumberTo(value, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

int32_t UnpackNumberFrom(const unsigned char* in) {
    const uint32_t magnitude = (uint32_t(in[1]) << 24) | (uint32_t(in[2]) << 16) |
                               (uint32_t(in[3]) << 8) | uint32_t(in[4]);
    // Only a sign byte of exactly 1 negates; any other value reads as positive. For 01 00 00 01 00
    // the magnitude is 256 and the result -256.
    const uint32_t bits = in[0] == 1 ? 0u - magnitude : magnitude;
    return static_cast<int32_t>(bits);
}

int32_t UnpackNumber(const QByteArray& bytes) {
    if (bytes.size() < 5) return 0;
    return UnpackNumberFrom(reinterpret_cast<const unsigned char*>(bytes.constData()));
}

}  // namespace library
