#pragma once
// Current date and time, settable by tests.
#include <QDateTime>

namespace platform {

QDateTime now();                       // local time
void setFixedNow(const QDateTime& t);  // tests: freeze the clock
void clearFixedNow();                  // tests: back to the real clock

}  // namespace platform
