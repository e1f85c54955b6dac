#pragma once
// The password key table and the record key stream.
//
// A logistic map x := (r * x) * (1 - x) fills a table of 32-bit values from
// the password bytes; per record, a chain value C, a table pointer p and the
// map value x then run through the check block and the data. All
// non-integer work is IEEE double arithmetic in the order written (the build
// forbids FMA contraction and fast-math), rounding is half to even.
#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace engine {

// The map parameter. It must stay at or below 4 so that the map keeps x in
// [0, 1]; records are only readable with the value they were made with.
inline constexpr double KeyMapParameter = 3.9998;

inline constexpr int KeyTableSize = 30001;
inline constexpr int CheckBlockSize = 256;
using CheckBlock = std::array<uint8_t, CheckBlockSize>;

struct KeyStreamState {
    std::vector<int32_t> T = std::vector<int32_t>(KeyTableSize, 0);
    int32_t N = 0;   // active table length
    int32_t C = 0;   // chain value
    int32_t p = 0;   // table pointer; kept wide, the advance reaches about 2N
    double x = 0.0;  // map value

    void wipe();
};

// One map step.
inline double keyMapStep(double x) { return (KeyMapParameter * x) * (1.0 - x); }

// Fills T and N from the password bytes (N starts at 0).
void BuildKeyTable(const QByteArray& password, KeyStreamState& s);

// Per-record set-up from T and N, then the check block (101 byte advances
// per byte). Leaves the state right after the check block.
void SetupRecord(KeyStreamState& s, CheckBlock& check);

// Mixes the record random value into the state.
void MixRecord(KeyStreamState& s, int32_t R);

// One byte advance of C, p and x.
void ByteAdvance(KeyStreamState& s);

// Enciphers or deciphers the byte stretch in place (one advance per byte).
void EncipherBytes(KeyStreamState& s, uint8_t* data, size_t n);
void DecipherBytes(KeyStreamState& s, uint8_t* data, size_t n);

// Word steps over little-endian 32-bit words in place, every word stepped.
// The caller leaves out the stretch's last word.
void EncipherWords(KeyStreamState& s, uint8_t* data, size_t words);
void DecipherWords(KeyStreamState& s, uint8_t* data, size_t words);

// Old record forms: only the words at even positions of the stretch are
// stepped; firstIndex is the position of data[0] within the stretch.
void DecipherWordsOldForm(KeyStreamState& s, uint8_t* data, size_t words,
                          uint64_t firstIndex);

// The arithmetic helpers, shared with the tests' literal reference.
namespace keymath {
// a - floor(a / b) * b, as the engine's modulus for values beyond 32 bits.
double modEx(double a, double b);
// Nearest integer, ties to even.
int64_t roundEven(double v);
// Rounds a table value to 32 bits; the one value that reaches 2^31 wraps
// to -2^31.
int32_t toTableValue(double v);
}  // namespace keymath

}  // namespace engine
