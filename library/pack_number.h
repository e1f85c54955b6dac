#pragma once
// The five-byte number of the library header: a sign byte (1 for a negative
// value, else 0) followed by the absolute value as 4 bytes, most significant
// first. -2147483648 is 01 80 00 00 00.
#include <QByteArray>
#include <cstdint>

namespace library {

// The five bytes of value.
QByteArray PackNumber(int32_t value);
// Writes the five bytes of value to out[0..4].
void PackNumberTo(int32_t value, unsigned char* out);

// The value of five bytes. A magnitude beyond the 32-bit range wraps as
// two's complement, so a damaged header never stops a reader; fewer than
// five bytes read as 0.
int32_t UnpackNumber(const QByteArray& bytes);
int32_t UnpackNumberFrom(const unsigned char* in);

}  // namespace library
