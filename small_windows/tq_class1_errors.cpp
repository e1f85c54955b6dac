// The library error-message table of TQClass1.
#include "small_windows/tq_class1.h"

void TQClass1::SetErrorMessage(int16_t Moding, int16_t ErNo, const QString& SaveLibFileName,
                               const QString& SaveKeyFileNAME) {
    LibraryErrors::Show(Moding, ErNo, SaveLibFileName, SaveKeyFileNAME);
}
