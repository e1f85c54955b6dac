// orlamo: the password-library manager.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/program_wiring.h"
#include "app/startup.h"
#include "platform/desktop_x11.h"
#include "platform/dialogs.h"
#include "platform/qt_translations.h"
#include "platform/numbered_error.h"

int main(int argc, char** argv) {
    // "--self-check": the start's arithmetic self-test alone, with no window,
    // for checking an installation: the exit status is 0 when the program
    // and its libraries load and the cipher computes correctly.
    if (argc == 2 && std::strcmp(argv[1], "--self-check") == 0) {
        const bool passed = app::SystemStartupChecks().selfTest() == 0;
        std::puts(passed ? "self-check passed" : "self-check failed");
        return passed ? 0 : 1;
    }
    // The program folder is the folder of this executable: the support and
    // engine libraries and the companion programs lie beside it.
    QApplication app(argc, argv);
    platform::installQtTranslations();
    QApplication::setApplicationName(QStringLiteral("orlamo"));
    // The program runs as long as one of its windows is open.
    QApplication::setQuitOnLastWindowClosed(true);
    // Spare key codes that an earlier run of the program, ended without
    // giving them back, still holds go back to being empty.
    platform::giveBackAbandonedSpareKeys();

    // Commands are installed before the main window is created: it offers
    // only the commands that exist.
    app::InstallProgram();
    signin::ProgramFirstWindows windows;
    app::SystemStartupChecks checks;
    try {
        if (app::Main(windows, checks) != app::StartOutcome::WindowShown) return 0;
    } catch (const std::exception& e) {
        const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
        platform::msgBox(vbError ? vbError->description() : QString::fromUtf8(e.what()),
                         platform::vbCritical, QStringLiteral("処理の中止"));
        return 1;
    }
    return app.exec();
}
