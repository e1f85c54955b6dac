/*
 * Carries out the main window's file commands by passing them on: the access code to Form7::Run,
 * sign-in and standby to ProgramFirstWindows, old libraries to the converter program.
 */
#include "signin/file_command_windows.h"

#include <QFileInfo>

#include "mainwin/main_window.h"
#include "signin/access_code.h"
#include "signin/first_windows.h"
#include "signin/access_code_window.h"
#include "small_windows/window_helpers.h"
#include "small_windows/shared_services.h"

namespace signin {
namespace {

const QString kConverter = QStringLiteral("lfmigrate");

using Windows = mainwin::FileCommandWindows;
// Mode numbers pass between the two enums as plain int16_t values, so a difference could turn an
// open into a save; this stops the build instead.
static_assert(Windows::SaveAsMode == signin::AccessCode::SaveAsMode && Windows::OpenMode == signin::AccessCode::OpenMode &&
              Windows::SaveMode == signin::AccessCode::SaveMode);

class ProgramWindows : public mainwin::FileCommandWindows {
public:
    bool ShowAccessCode(int16_t mode, const QString& fname) override {
        return Form7::Run(mainwin::Form2::instance()->state(), mode, fname);
    }
    void ShowSignIn() override { signin::ProgramFirstWindows().showSignInAfterLogout(); }
    void ShowStandby(const QString& keptAccessCode, const QString& keptLibraryPath,
                     const QString& keptKeyFilePath) override {
        signin::ProgramFirstWindows windows;
        if (keptAccessCode.isEmpty()) windows.showStandby();
        else windows.showStandbyKeeping(keptAccessCode, keptLibraryPath, keptKeyFilePath);
    }
    void RunConverter(const QString& oldLibraryPath) override {
        // One argument: the converter reads its command line as the text
        // "Covert DE5" followed directly by the path.
        small_windows::TQClass1().RunTheFile(kConverter, {QStringLiteral("Covert DE5") + oldLibraryPath});
    }
    bool ConverterInstalled() override {
        // The name is appended directly, so the application path must end with a separator.
        const QFileInfo program(library::GetAppPath() + kConverter);
        return program.isFile() && program.isExecutable();
    }
};

}  // namespace

mainwin::FileCommandWindows& programFileCommandWindows() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static ProgramWindows windows;
    return windows;
}

}  // namespace signin
