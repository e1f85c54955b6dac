#pragma once
// PassModule1: small forwarders of the library store that the rest of the
// program uses.
#include <QString>
#include <cstdint>

namespace library::PassModule1 {

// The current date as titles record it in their update-date field.
QString GetDateString();

// Shows the library error message of a code (mode non-zero: opening, zero:
// saving) with the paths of the open library and key file.
void ShowErrorMessage(int16_t mode, int16_t code);

}  // namespace library::PassModule1
