#pragma once
// Qt's own texts (standard buttons such as Retry, Cancel, Yes and No, the
// labels of the file dialogs, the dates Qt formats) in the language of the
// interface, Japanese, whatever the desktop's locale is.

namespace platform {

// Makes Japanese the default locale and installs Qt's Japanese catalogue
// into the running application; called by
// every program right after its QApplication exists. Calling it again does
// nothing. False when the catalogue is not installed: Qt's texts then stay
// English and everything else works as before.
bool installQtTranslations();

}  // namespace platform
