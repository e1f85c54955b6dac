#pragma once
// One step of the logistic map x <- r*x*(1-x) in the exact arithmetic the
// library format is defined by: both factors and their product are rounded
// to the 80-bit extended format (64-bit significand), the result to double.
// Plain double arithmetic gives another orbit, so the format cannot be read
// on a platform without the extended type.
#include <cfloat>

namespace library {

static_assert(LDBL_MANT_DIG == 64,
              "the library cipher needs the 80-bit extended floating-point format");

inline double MapStep(double x, double r) {
    const long double p = static_cast<long double>(x) * static_cast<long double>(r);
    const long double q = 1.0L - static_cast<long double>(x);
    return static_cast<double>(p * q);
}

// x * m formed in extended precision and stored as a double.
inline double ExtendedProduct(double x, double m) {
    return static_cast<double>(static_cast<long double>(x) * static_cast<long double>(m));
}

}  // namespace library
