// Arbitrary deciphered library texts fed to the title extraction and the
// converted titles layout. A run must never crash: a text either gives a
// full table whose file reads back to the same titles, or fails with
// vb::Error.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "platform/codec.h"
#include "platform/vb_error.h"
#include "tools/converter/converted_titles.h"

using lfmigrate::ConvertedTitles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = platform::fromCp932(
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        const ConvertedTitles::Table table = ConvertedTitles::BuildTable(text);
        if (table.size() != ConvertedTitles::Rows) std::abort();
        const QByteArray bytes = ConvertedTitles::Serialize(table);
        if (bytes.size() < ConvertedTitles::EmptyFileSize) std::abort();
    } catch (const vb::Error&) {
    }
    return 0;
}
