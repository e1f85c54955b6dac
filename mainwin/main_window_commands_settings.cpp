// TQ5Form2BV: the settings commands (library, program-wide) and writing a
// mail to the selected title's address.
#include "library/data_field.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "engine/engine_entry.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/main_window_commands.h"
#include "small_windows/program_launch.h"
#include "platform/dialogs.h"

namespace mainwin {
namespace {

// The data-field item of a title's e-mail address.
constexpr int kMailItem = 6;

}  // namespace

void TQ5Form2BV::SetFormIV(int16_t index) {
    if (library::GetAlertLevel() != 0) {
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        if (library::OptionFlags::Read(library::programState().OptionFlags, library::OptionFlags::HidePassword) != 0)
            info->InfoSecu(QStringLiteral("特に警戒する事項はありません。"), 1);
        else
            info->InfoSecu(QStringLiteral("後ろにあるライブラリの盗視に注意が必要です。"), 2);
        info->show();
    }
    switch (index) {
    case 1:
        if (neighbours().ShowLibrarySettings) neighbours().ShowLibrarySettings(f_);
        f_.titles.setShowTitle(0);
        ViewInformation(0);
        break;
    case 2:
        {
            FormIOScope disabled(f_);
            if (neighbours().ShowProgramSettings) neighbours().ShowProgramSettings(f_.window);
        }
        SetForm2InfoEx();
        break;
    case 3: {
        // The engine's settings window, with the main window out of the
        // way meanwhile; it comes back also when the engine fails.
        engine::InterFace engine;
        struct HiddenWhileOpen {
            QWidget* w;
            explicit HiddenWhileOpen(QWidget* window) : w(window) { if (w) w->hide(); }
            ~HiddenWhileOpen() { if (w) w->show(); }
        } hidden(f_.window);
        engine.ShowWizard(4, QString());
        break;
    }
    default:
        break;
    }
    small_windows::TQClass1().SohkiKeikai(f_.window);
    if (f_.window) f_.window->DefaltInfomation();
}

void TQ5Form2BV::RunningMailors() {
    QString address;
    // The record of the selected row itself, also among titles of the same
    // folder and name.
    const int index = ViewInformation(-1);
    if (index > 0) {
        QString text = f_.titles.master.at(index).SubItems(library::DataField);
        int pos = 0, len = 0, notFound = 0;
        address = library::PassModule1::GetDataItem(text, pos, len, kMailItem, notFound);
    }
    if (address.isEmpty()) {
        platform::msgBox(QStringLiteral("メールアドレスが見つかりません。"));
        return;
    }
    const QString failure = small_windows::UrlModule::WriteMail(address);
    if (!failure.isEmpty())
        platform::msgBox(failure, platform::vbExclamation, QStringLiteral("処理の中止"));
}

}  // namespace mainwin
