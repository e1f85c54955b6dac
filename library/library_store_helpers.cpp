/*
 * Forwards date text requests to the support toolbox and error codes to LibraryErrors, reading
 * both paths from the program state at each call.
 */
#include "library/library_store_helpers.h"

#include "library/error_messages.h"
#include "library/program_state.h"
#include "support/support_toolbox.h"

namespace library::PassModule1 {

QString GetDateString() { return support::SupportClass1().MakingDateString().toString(); }

void ShowErrorMessage(int16_t mode, int16_t code) {
    const library::ProgramState& ps = library::programState();
    library::LibraryErrors::Show(mode, code, ps.LibraryPath, ps.KeyFilePath);
}

}  // namespace library::PassModule1
