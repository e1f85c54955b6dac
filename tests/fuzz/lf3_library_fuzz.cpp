// Version-3 libraries (*.LF3) and their key files (*.KY1) fed to the
// converter.
//
// Input: one control byte, then six library salt digits, six key-file salt
// digits and twelve key digits (each byte taken modulo 10), then the rest.
// Control bit 0 clear: the rest is the library file as it is and its
// first 58 bytes the key file. Bit 0 set: the rest is the deciphered
// library text, enciphered with the access code as the old program did;
// bit 1 binds it to a key file. Either way the converter ends with one of
// its results and a converted titles file that reads back; a library
// enciphered with the right code and key always passes its checks.
#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "tests/converter/lf3_fixture.h"
#include "tools/converter/converted_titles.h"
#include "tools/converter/lf3_converter.h"

using namespace fuzzsupport;
using converter::ConvertedTitles;
using converter::LF3Converter;

namespace {

QByteArray digits(const uint8_t* data, int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i) out.append(char('0' + data[i] % 10));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 25) return 0;
    const uint8_t control = data[0];
    const QByteArray salt = digits(data + 1, 6);
    const QByteArray keySalt = digits(data + 7, 6);
    const QByteArray keyDigits = digits(data + 13, 12);
    const QByteArray rest = bytesOf(data + 25, size - 25);
    const QString code = QStringLiteral("ｺｰﾄﾞ 3.x");

    const QString folder = freshFolder(QStringLiteral("lf3"));
    QFile::remove(ConvertedTitles::FilePath());
    const QString library = folder + QStringLiteral("/OLD.LF3");
    const QString key = folder + QStringLiteral("/OLD.KY1");
    const bool enciphered = control & 1;
    const bool bound = control & 2;
    if (enciphered) {
        put(library, lf3fixture::Library(lf3fixture::LibraryPlain(platform::fromCp932(rest)), code, salt,
                                         bound ? keyDigits : QByteArray()));
        put(key, lf3fixture::KeyFile(code, keySalt, lf3fixture::KeyText(keyDigits)));
    } else {
        put(library, rest);
        put(key, rest.left(converter::LF3Cipher::KeyFileSize));
    }

    platform::FakeDialogs dialogs;
    dialogs.answerButton(platform::vbOK);
    dialogs.answerText(key);
    LF3Converter converter(library);
    bool converted = false;
    int16_t result = converter.Encode(code, LF3Converter::WithoutKeyFile, converted);
    if (!converted && result == LF3Converter::CheckFailed)
        result = converter.Encode(code, LF3Converter::WithKeyFile, converted);
    // A library that opens without titles is reported and writes nothing.
    check(result == LF3Converter::CutShort || result == LF3Converter::CheckFailed ||
          (result == LF3Converter::NoTitles && !converted));
    if (enciphered) check(result != LF3Converter::CheckFailed);
    if (converted) check(ConvertedTitles::ReadTitles(ConvertedTitles::FilePath()).has_value());
    else check(!QFile::exists(ConvertedTitles::FilePath()));
    return 0;
}
