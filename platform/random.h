#pragma once
// Randomness from the system's CSPRNG. Every place where the original drew
// from a generator reseeded from the clock draws from here instead.
#include <QByteArray>
#include <cstdint>

namespace platform {

// Fills buf with n random bytes from getrandom(); aborts only if the kernel
// cannot supply them at all.
void randomBytes(void* buf, size_t n);
QByteArray randomBytes(size_t n);
uint32_t randomUint32();
// Uniform double in [0, 1), as the runtime's Rnd, 53 random bits.
double rnd();

}  // namespace platform
