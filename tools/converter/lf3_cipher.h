#pragma once
// The cipher of version-3 libraries (*.LF3) and their key files (*.KY1).
//
// Three logistic maps run side by side; their weighted mean m drives the key
// stream. The seeds come from the access code (as decimal digits), a salt of
// six digits stored in each file and, for a library bound to a key file, the
// twelve key digits held inside the deciphered key file. Every byte is
// enciphered by adding a key byte modulo 256.
//
// Library file: N enciphered bytes, six salt digits, one flag byte (bit 0:
// bound to a key file). Key file: 52 enciphered bytes, six salt digits.
//
// All arithmetic is plain IEEE double, each product and sum rounded in the
// order written, so that a file reads back the same on every machine.
#include <QByteArray>
#include <QString>
#include <array>

namespace converter {

using Seeds = std::array<double, 3>;
using MapParameters = std::array<double, 3>;

// Three logistic maps stepped together.
class ChaosTriple {
public:
    explicit ChaosTriple(const Seeds& seeds) : s_(seeds) {}
    // One step of every map; returns the mixed value
    // m = (s1 * 0.33 + s2 * 0.33) + s3 * 0.34.
    double step(const MapParameters& r);
    const Seeds& values() const { return s_; }

private:
    Seeds s_;
};

class LF3Cipher {
public:
    // Map parameters. The first map of the key-file warm-up and of the
    // library stream runs at a value inside the chaotic range (below 4), so
    // that its orbit stays within (0, 1).
    static constexpr MapParameters KeyWarmUp{3.994, 3.995, 3.996};
    static constexpr MapParameters KeyStream{3.993, 3.992, 3.991};
    static constexpr MapParameters LibraryStream{3.9991, 3.9992, 3.9993};
    static constexpr int KeyWarmUpSteps = 10000;
    static constexpr int TableSize = 10000;

    static constexpr int KeyFileSize = 58;
    static constexpr int KeyTextSize = 52;
    static constexpr int SaltSize = 6;
    static constexpr int LibraryTrailer = 7;  // salt and flag byte

    // The fixed check values that prove the access code.
    static const QByteArray KeyCheckValue;      // 20 characters
    static const QByteArray LibraryCheckValue;  // 19 characters

    // The access code as decimal digits: for each character its CP932 code
    // (a double-byte character as one signed 16-bit code) minus 31, a
    // one-character result prefixed with "0".
    static QString AccessCodeDigits(const QString& accessCode);

    // The three code parts "0.000000" + digits, split by the standard or
    // the LF1 rule (a library whose file name ends in "LF1").
    static Seeds CodeParts(const QString& digits, bool lf1Form);
    static bool IsLF1Form(const QString& libraryPath);

    // The library salt as text: each salt byte minus 48 in decimal.
    static QString SaltText(const QByteArray& saltBytes);
    // seeds[i] + ("0." followed by characters 2i+1, 2i+2 of text).
    static Seeds AddPairs(const Seeds& seeds, const QString& text, const QString& prefix,
                          int width);

    // Key stream of a key file: seeds already hold the code parts and the
    // key-file salt. cipher holds (at most) the 52 enciphered bytes.
    static QByteArray DecipherKeyText(const QByteArray& cipher, const Seeds& seeds);
    static QByteArray EncipherKeyText(const QByteArray& plain, const Seeds& seeds);

    // Key stream of a library: seeds are the complete library seeds.
    static QByteArray DecipherLibrary(const QByteArray& cipher, const Seeds& seeds);
    static QByteArray EncipherLibrary(const QByteArray& plain, const Seeds& seeds);

    // Lines as they read back from a text file (CR LF or a lone CR ends a
    // line), each followed by CR LF; the bytes are CP932.
    static QString ReadBackLines(const QByteArray& bytes);

private:
    static QByteArray keyStreamBytes(qsizetype count, const Seeds& seeds);
    static QByteArray libraryStreamBytes(qsizetype count, const Seeds& seeds);
};

}  // namespace converter
