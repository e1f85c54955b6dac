#pragma once
// The 16-bit CRC of LHA archives (reflected polynomial 0xA001, start 0),
// over file data and over member headers.
#include <cstddef>
#include <cstdint>

namespace engine::lha {

uint16_t crc16(uint16_t crc, const uint8_t* data, size_t n);

}  // namespace engine::lha
