// The library error-message table of TQClass1.
#include "small_windows/shared_services.h"

namespace small_windows {

void TQClass1::SetErrorMessage(int16_t Moding, int16_t ErNo, const QString& SaveLibFileName,
                               const QString& SaveKeyFileNAME) {
    library::LibraryErrors::Show(Moding, ErNo, SaveLibFileName, SaveKeyFileNAME);
}

}  // namespace small_windows
