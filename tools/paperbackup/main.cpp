// oskavel: prints a key file as a key bitmap page and restores a key file
// from a scan of that page.
#include <QApplication>

#include "tools/paperbackup/paper_backup_window.h"
#include "platform/qt_translations.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::installQtTranslations();
    paperbackup::Form1 window;
    window.show();
    return app.exec();
}
