#pragma once
// Whether an edit, a close or a receipt saves the open library silently,
// after asking, or not at all, by the library's option flags.
#include <cstdint>

namespace library {
class TitleModel;
}

namespace library::PassModule1 {

// Why the library may be saved.
enum SaveReason : int16_t {
    TitlesChanged = 1,   // option flag 8
    LibraryClosing = 2,  // option flag 12
    ItemsReceived = 3,   // received items are titles added: option flag 8
};

// Closing only: the save could not run, failed or was declined (another
// program changed the library); what was not saved has been said, and the
// library may close. Its own unsaved changes go under another name.
constexpr int16_t NotSavedOnClose = 1;

// -1 when the user cancelled or the save failed (its message was shown),
// NotSavedOnClose (closing only), else 0. allowCancel non-zero offers a
// Cancel button when asking.
int16_t ConfirmSaveLibrary(library::TitleModel& titles, int16_t& allowCancel, int16_t reason);

}  // namespace library::PassModule1
