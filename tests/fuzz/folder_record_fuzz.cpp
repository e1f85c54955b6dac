// Arbitrary records of a protected-folder title (field 7 of its row, which
// a damaged library or a title received from another user can hold) read
// into the editor's values, built back into a record and read again.
//
// The record the program builds is in the fixed layout and reads back as
// the values it was built from: no value moves to another item.
// Extension lists are compared as sets.
#include <QStringList>

#include "fuzz_support.h"
#include "library/folder_record_reader.h"
#include "library/program_state.h"
#include "protect/folder_record.h"

using namespace fuzzsupport;

namespace {

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    library::FillTagTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString record = QString::fromUtf8(bytesOf(data, size));
    const protect::FolderEditorValues first = protect::ValuesFromRecord(QStringLiteral("title"), record);
    const QString built = protect::BuildProtectedFolderRecord(first);
    check(library::ParseFolderRecord(built).has_value());
    const protect::FolderEditorValues again = protect::ValuesFromRecord(QStringLiteral("title"), built);
    check(again.Text2 == first.Text2 && again.Text4 == first.Text4 && again.Text5 == first.Text5 &&
          again.Text6 == first.Text6 && again.Text7 == first.Text7 && again.Text8 == first.Text8);
    check(again.VolumeLabel == first.VolumeLabel);
    check(sorted(again.List1) == sorted(first.List1) && sorted(again.List2) == sorted(first.List2));
    check(protect::FolderParameterDigits(again) == protect::FolderParameterDigits(first));
    return 0;
}
