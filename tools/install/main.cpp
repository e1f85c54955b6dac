// install: installs the system from the folder it runs in, or updates an
// earlier installation.
#include <QApplication>
#include <QTimer>

#include "tools/install/splash_window.h"
#include "platform/qt_translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::installQtTranslations();
    install::Form1 window;
    window.show();
    // The pages open once the splash window is on the screen.
    QTimer::singleShot(0, &window, &install::Form1::Form_Load);
    return app.exec();
}
