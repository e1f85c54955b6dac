// lfmigrate: started by the main program with "Covert DE5" and the path of
// a version-3 library; leaves the library's titles in the converted titles
// file and ends.
#include <QApplication>
#include <QStringList>

#include "tools/converter/converter_window.h"
#include "platform/qt_translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::installQtTranslations();
    // The command line as one text, as the main program builds it: the
    // arguments after the program name joined by blanks.
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty()) args.removeFirst();
    converter::Form1 window(args.join(QLatin1Char(' ')));
    if (!window.Form_Load()) return 0;
    window.show();
    return app.exec();
}
