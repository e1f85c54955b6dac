#include "engine/key_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {
namespace keymath {

constexpr double Two31 = 2147483648.0;
constexpr double Two32 = 4294967296.0;
constexpr double Two33 = 8589934592.0;

double modEx(double a, double b) { return a - std::floor(a / b) * b; }

int64_t roundEven(double v) {
#if defined(__x86_64__) || defined(__SSE2__)
    // The conversion rounds by the current mode, which is to nearest, ties
    // to even.
    return _mm_cvtsd_si64(_mm_set_sd(v));
#else
    return int64_t(std::nearbyint(v));
#endif
}

int32_t toTableValue(double v) {
    const int64_t r = roundEven(v);
    // (… mod 2^32) - 2^31 lies in [-2^31, 2^31); only rounding can reach
    // 2^31, which wraps around instead of overflowing.
    if (r >= int64_t(2147483648LL)) return int32_t(r - int64_t(4294967296LL));
    return int32_t(r);
}

}  // namespace keymath

using namespace keymath;

void KeyStreamState::wipe() {
    std::fill(T.begin(), T.end(), 0);
    N = 0;
    C = 0;
    p = 0;
    x = 0.0;
}

namespace {

// The map feeds a table entry: T[j] := round(((x*2^32 + T[j]) + 2^32) mod 2^32 - 2^31).
inline int32_t mapEntry(double x, int32_t old) {
    return toTableValue(modEx(((x * Two32) + double(old)) + Two32, Two32) - Two31);
}

inline int32_t index(double v) { return int32_t(roundEven(v)); }

}  // namespace

void BuildKeyTable(const QByteArray& password, KeyStreamState& s) {
    std::fill(s.T.begin(), s.T.end(), 0);
    auto& T = s.T;
    double x = 0.1;
    int32_t N = 0;
    const auto* P = reinterpret_cast<const uint8_t*>(password.constData());
    const qsizetype n = password.size();
    if (n > 0) {
        x = (double(P[0]) * 0.1) / 1000.0;
        for (qsizetype i = 1; i < n; ++i) {
            const double c = P[i];
            x = (c / 100000.0 + 0.1) * x;
            for (int k = 0; k < int(P[i]) + 101; ++k) x = keyMapStep(x);
            for (int j = 0; j <= 499; ++j) {
                x = keyMapStep(x);
                T[j] = mapEntry(x, T[j]);
            }
        }
        const int32_t k = index(x * 10000.0);
        const int32_t a = index(modEx(T[k], 10000.0));
        const int32_t b = index(modEx(T[a], 3000.0));
        N = b + 10000;
    }
    for (int j = 0; j <= 10000; ++j) {
        x = keyMapStep(x);
        T[j] = mapEntry(x, T[j]);
    }
    N += 10000;
    for (int j = 0; j <= N; ++j) {
        x = keyMapStep(x);
        const int32_t k = index(x * 500.0);
        T[j] = toTableValue(
            modEx(((double(T[k]) + double(T[j])) + x * Two32) + Two33, Two32) - Two31);
    }
    s.N = N;
}

void ByteAdvance(KeyStreamState& s) {
    const double N = s.N;
    s.x = keyMapStep(s.x);
    // round(x*N + p) reaches about 2N, beyond 16 bits: computed wide.
    const int64_t p = roundEven(s.x * N + double(s.p));
    s.p = int32_t(p % s.N);
    const double t = modEx((double(s.p) + double(s.C)) + Two33, N);
    s.C = int32_t(roundEven(
        modEx((double(s.T[index(t)]) + double(s.C)) + Two33, Two32) - Two31));
}

void SetupRecord(KeyStreamState& s, CheckBlock& check) {
    const double N = s.N;
    s.C = s.T[index(modEx(s.T[1], N))];
    const int32_t q = index(modEx(s.C, N));
    const int32_t tq = s.T[q];
    // Two's-complement magnitude: -2^31 stays negative.
    const int32_t mag = tq == INT32_MIN ? tq : (tq < 0 ? -tq : tq);
    s.p = index(modEx(mag, N));
    s.x = std::fabs(double(tq) / Two33);
    for (int i = 0; i < CheckBlockSize; ++i) {
        for (int k = 0; k < 101; ++k) ByteAdvance(s);
        check[i] = uint8_t(index(modEx(s.C, 256.0)));
    }
}

void MixRecord(KeyStreamState& s, int32_t R) {
    s.C = int32_t(roundEven(modEx((double(s.C) + double(R)) + Two33, Two32) - Two31));
    if (R != 0) s.x = std::fabs(1.0 / double(R)) * s.x;
}

void EncipherBytes(KeyStreamState& s, uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        ByteAdvance(s);
        data[i] = uint8_t(index(modEx(double(s.C) + double(data[i]), 256.0)));
    }
}

void DecipherBytes(KeyStreamState& s, uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        ByteAdvance(s);
        data[i] = uint8_t(index(modEx((double(data[i]) - double(s.C)) + 256.0, 256.0)));
    }
}

namespace {

// One word step, returning the new chain value.
//
// Written with integers where the double formulas are exact: s = (p + C) +
// 2^33 and u = (T[t] + C) + 2^33 are whole numbers below 2^34, so
// s - int(s * 0.001) * 1000 is the floor remainder of p + C by 1000 (the
// double 0.001 lies above 1/1000 by far less than one unit of s * 0.001, so
// the product never crosses a whole number), and (u mod 2^32) - 2^31 is
// T[t] + C + 2^31 in 32-bit wrap-around. The tests check this against the
// literal double formulas.
struct WordStepper {
    const int32_t* T;
    double x;
    int64_t p;
    int32_t C;

    inline int32_t step() {
        x = keyMapStep(x);
        p = roundEven(x * 1000.0 + double(p)) % 1000;
        const int64_t t = (p + int64_t(C) + int64_t(8589934592LL)) % 1000;
        C = int32_t(uint32_t(T[t]) + uint32_t(C) + 0x80000000u);
        return C;
    }
};

inline uint32_t loadWord(const uint8_t* d) {
    return uint32_t(d[0]) | (uint32_t(d[1]) << 8) | (uint32_t(d[2]) << 16) |
           (uint32_t(d[3]) << 24);
}

inline void storeWord(uint8_t* d, uint32_t w) {
    d[0] = uint8_t(w);
    d[1] = uint8_t(w >> 8);
    d[2] = uint8_t(w >> 16);
    d[3] = uint8_t(w >> 24);
}

template <bool Encipher>
void wordSteps(KeyStreamState& s, uint8_t* data, size_t words) {
    WordStepper w{s.T.data(), s.x, s.p, s.C};
    for (size_t i = 0; i < words; ++i) {
        const uint32_t c = uint32_t(w.step());
        uint8_t* d = data + 4 * i;
        storeWord(d, Encipher ? loadWord(d) + c : loadWord(d) - c);
    }
    s.x = w.x;
    s.p = int32_t(w.p);
    s.C = w.C;
}

}  // namespace

void EncipherWords(KeyStreamState& s, uint8_t* data, size_t words) {
    wordSteps<true>(s, data, words);
}

void DecipherWords(KeyStreamState& s, uint8_t* data, size_t words) {
    wordSteps<false>(s, data, words);
}

void DecipherWordsOldForm(KeyStreamState& s, uint8_t* data, size_t words,
                          uint64_t firstIndex) {
    // Old forms divide by 1000 and 2^32 instead of multiplying by their
    // reciprocals; for these whole numbers both give the exact remainder.
    WordStepper w{s.T.data(), s.x, s.p, s.C};
    for (size_t i = 0; i < words; ++i) {
        if ((firstIndex + i) % 2 != 0) continue;
        const uint32_t c = uint32_t(w.step());
        uint8_t* d = data + 4 * i;
        storeWord(d, loadWord(d) - c);
    }
    s.x = w.x;
    s.p = int32_t(w.p);
    s.C = w.C;
}

}  // namespace engine
