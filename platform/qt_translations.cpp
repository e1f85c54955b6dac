#include "platform/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool installQtTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // Dates, numbers and day names that Qt formats itself (the file
    // dialogs' date column) follow the interface, not the desktop.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The translator belongs to the application, so it lives as long as the
    // texts it translates.
    static const char kInstalled[] = "tessalineQtTranslator";
    if (app->findChild<QTranslator*>(QString::fromLatin1(kInstalled), Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QString::fromLatin1(kInstalled));
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace platform
