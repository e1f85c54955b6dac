// Arbitrary text fed to the data-field readers and the field readers.
//
// Input: one byte choosing the item kind (0-11, so out-of-range kinds are
// tried too), the rest decoded as UTF-8 text. Every reader must stop, and
// every position it reports must point at the value it returned.
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "library/data_field.h"
#include "library/program_state.h"

using namespace library::PassModule1;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void walk(const QString& text, bool tabs) {
    int pos = 1;
    int steps = 0;
    while (pos != 0) {
        const int before = pos;
        const QString field = tabs ? GetNextTabField(text, pos) : GetNextLineField(text, pos);
        if (pos == 0) break;
        check(pos > before);
        check(text.mid(before - 1, field.size()) == field);
        check(++steps <= text.size() + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool filled = (library::FillTagTables(), true);
    (void)filled;
    if (size < 1) return 0;
    const int kind = data[0] % 12;
    const QString original =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    for (int reader = 0; reader < 3; ++reader) {
        QString text = original;
        int pos = -7, len = -9, notFound = 5;
        QString value;
        if (reader == 0) value = GetDataItem(text, pos, len, kind, notFound);
        if (reader == 1) value = GetPasswordItem(text, pos, len, notFound);
        if (reader == 2) value = GetDataItemBlock(text, pos, len, kind, notFound);
        check(notFound == 0 || notFound == -1);
        if (notFound == -1) {
            check(value.isEmpty() && pos == -7 && len == -9);
        } else if (pos != -7) {
            check(pos >= 0 && len == value.size());
            // Values run to the end of the text the reader worked on, which
            // for GetDataItem has a CR LF more than the original.
            const QString base = reader == 0 ? original + QStringLiteral("\r\n") : original;
            check(base.mid(pos, len) == value);
        }
    }
    walk(original, true);
    walk(original, false);
    return 0;
}
