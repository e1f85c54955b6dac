#pragma once
// Telling the user that settings could not be written (a read-only or full
// configuration folder, a damaged store), so that a setting is never lost
// without a word. A writer collects the results of its writes and reports
// once when any failed.
#include <QString>

namespace platform {

// The message shown when settings could not be written.
extern const QString UnsavedSettingsText;

// Shows UnsavedSettingsText the first time it is called in the process;
// later failures are not shown again, so that closing window after window
// on a read-only folder does not ask for a click each time.
void reportUnsavedSettings();

// Lets the next failure be shown again (a test starts a new session).
void resetUnsavedSettingsReport();

}  // namespace platform
