// Arbitrary bytes read as the deciphered plaintext of a library file.
//
// The reader must stop on anything. What it accepts must be written back
// to a plaintext that reads as the same library: the format keeps every
// text the reader can give, except texts with characters the file cannot
// hold, which the writer's check names, and short option-flag strings,
// which every read pads.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "library/library_format.h"
#include "library/option_flags.h"

using namespace library::PassModule1;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray plain(reinterpret_cast<const char*>(data), qsizetype(size));
    LibraryContent content;
    if (ParseLibraryPlaintext(plain, content) != 0) return 0;
    if (!FindUnstorableText(content).isEmpty()) return 0;

    LibraryContent back;
    check(ParseLibraryPlaintext(FormatLibraryPlaintext(content, 3), back) == 0);
    // A short flag string is padded on every read, as older libraries were.
    check(back.OptionFlags == library::OptionFlags::FromLoaded(content.OptionFlags));
    check(back.RootText == content.RootText);
    check(back.Folders == content.Folders);
    check(back.Titles.size() == content.Titles.size());
    for (qsizetype i = 0; i < back.Titles.size(); ++i) {
        check(back.Titles[i].Text == content.Titles[i].Text);
        check(back.Titles[i].fields == content.Titles[i].fields);
    }
    return 0;
}
