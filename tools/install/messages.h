#pragma once
// The installer's messages: text and caption of each.
#include <QString>

namespace install::messages {

extern const QString UpdateText;
extern const QString UpdateCaption;
extern const QString NewInstallText;
extern const QString NewInstallCaption;
extern const QString CancelText;
extern const QString CancelCaption;
// A destination that is empty or not a path from "/".
extern const QString DestinationText;
extern const QString DestinationCaption;
// Files or folders that could not be installed: the text, then one line a
// path.
extern const QString FailedText;
extern const QString FailedCaption;
// The installer's folder holds nothing to install: the text, with "%1" for
// the folder.
extern const QString NothingShippedText;
extern const QString NothingShippedCaption;

}  // namespace install::messages
