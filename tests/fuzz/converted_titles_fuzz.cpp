// Arbitrary deciphered library texts fed to the title extraction and the
// converted titles layout, and arbitrary bytes fed to the main program's
// reader of the converted titles file. A run must never crash: a text
// either gives a full table whose file reads back to the same titles, or
// fails with vb::Error, or with TooManyTitles when it holds more titles than
// the file has rows (the converter tells the user so); the reader takes any
// bytes without failing.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "platform/codec.h"
#include "platform/numbered_error.h"
#include "tools/converter/converted_titles.h"

using converter::ConvertedTitles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = platform::fromCp932(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const ConvertedTitles::Table table = ConvertedTitles::BuildTable(text);
        if (table.size() != ConvertedTitles::Rows) std::abort();
        const QByteArray bytes = ConvertedTitles::Serialize(table);
        if (bytes.size() < ConvertedTitles::EmptyFileSize) std::abort();
        const auto rows = ConvertedTitles::ParseTitles(bytes);
        if (!rows) std::abort();
        for (int r = 0; r < ConvertedTitles::Rows; ++r) {
            if (table[r][0].isEmpty()) {
                if (rows->size() != r) std::abort();
                break;
            }
            if (r >= rows->size()) std::abort();
            // What the file holds: each value as CP932 ("?" for what CP932 lacks).
            for (int c = 0; c < ConvertedTitles::Columns; ++c)
                if ((*rows)[r][c] != platform::fromCp932(platform::toCp932(table[r][c]))) std::abort();
        }
    } catch (const platform::vb::Error&) {
    } catch (const converter::TooManyTitles& e) {
        if (e.count <= ConvertedTitles::Rows) std::abort();
    }
    (void)ConvertedTitles::ParseTitles(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
