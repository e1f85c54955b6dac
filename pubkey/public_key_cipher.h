#pragma once
// TvMain: the public-key cipher and its text blocks.
//
// A knapsack scheme over decimal big numbers: each 128-bit block of the
// plaintext selects rows of the public key, whose four components are
// summed modulo the key's modulus; the secret key's three multipliers map
// the four sums back to one number, whose bits are read off the secret
// super-increasing sequence. Arithmetic goes through TvCentralProcess.
#include <QString>
#include <cstdint>

namespace pubkey::TvMain {

extern const QString kHeaderLine;        // "##### TARN-V2000 PUBLIC KEY SYSTEM #####"
extern const QString kPublicStart, kPublicEnd;
extern const QString kSecretStart, kSecretEnd;
extern const QString kEncodedStart, kEncodedEnd;

// Where encryption reports its progress (the public-key window's status
// label and progress bar). Both may be left empty.
struct Progress {
    virtual ~Progress() = default;
    virtual void status(const QString&) {}
    virtual void value(int) {}
};

// Encrypts plaintext (as CP932 bytes) with an unpacked public key text;
// the EncodedMessageBlock. Throws pubkey::KeyTextError for a damaged key,
// TvCentralProcess::CalcError when a calculation fails.
QString EncodePublicText(const QString& publicKeyText, const QString& plaintext,
                         Progress* progress = nullptr);

// Decrypts an unpacked message text with an unpacked secret key text: the
// plaintext bytes (from CP932) of a buffer of at least 1,001 bytes, so the
// text ends in NUL characters. Throws pubkey::KeyTextError for a damaged
// key or message, TvCentralProcess::CalcError when a calculation fails.
QString DecodePublicText(const QString& messageText, const QString& secretKeyText);

// A received text as it was sent: its lines ended by CR LF whatever ends
// them (LF, as mail programs and editors on Linux give it, or CR), and,
// when the header line of a block stands behind a reply's quote marks
// (">", "> > ", "|" and blanks), those marks taken off every line that has
// them; trailing blanks of a line are dropped.
QString NormalizeReceivedText(const QString& text);

// The packed body (line breaks removed) of the first block of that kind in
// text (normalized first); block := the block from its header line through the end line's
// CR LF. status 0 found, -1 not found (then "" and block unchanged).
QString FindEncodedBlock(const QString& text, QString& block, int16_t& status);
QString FindSecretKeyBlock(const QString& text, QString& block, int16_t& status);
QString FindPublicKeyBlock(const QString& text, QString& block, int16_t& status);

// A public-key title's data: when its key-file item (kind 5) names a file,
// the path of that file in the open library's Data folder (block and
// status unchanged); otherwise FindPublicKeyBlock on the text.
QString LoadPublicKeyBlock(const QString& dataText, QString& block, int16_t& status);

// number left-padded with "0" to 50 characters (number changed too).
QString PadZeros50(QString& number);

// A random decimal string of at most Int(count) digits, no leading zero,
// never empty; digits from the system's CSPRNG.
QString RandomDigits(double count);

// m - (|a1*b1 + a2*b2 + a3*b3 - c| mod m), c := "0" when empty; r = 1/m.
QString VectorDotMod(const QString& a1, const QString& a2, const QString& a3, const QString& b1,
                     const QString& b2, const QString& b3, QString& c, const QString& r,
                     const QString& m);

// 1-based position of the next TAB at or after start; 0 when none.
int NextTabPos(int start, const QString& text);

}  // namespace pubkey::TvMain
