/*
 * Computes the CRC a byte at a time from a table built at compile time.
 */
#include "engine/lha/lha_crc.h"

#include <array>

namespace engine::lha {
namespace {

constexpr std::array<uint16_t, 256> makeTable() {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr auto Table = makeTable();

}  // namespace

uint16_t crc16(uint16_t crc, const uint8_t* data, size_t n) {
    // Passing the last result back in as crc continues it, so data may come in pieces.
    for (size_t i = 0; i < n; ++i) crc = uint16_t(Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}

}  // namespace engine::lha
