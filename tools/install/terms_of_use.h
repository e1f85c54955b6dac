#pragma once
// The terms of use that the terms page shows (line ends are "\n").
#include <QString>

namespace install {

QString TermsOfUse();

}  // namespace install
