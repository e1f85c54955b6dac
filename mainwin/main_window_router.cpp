/*
 * Decides whether a menu or toolbar command can be run and carries it out. A menu item arrives as
 * a control name and an index, MenuRoute turns the pair into a Route, and Offers and Run both work
 * on that Route, so the test and the action follow the same mapping. Availability is read from the
 * neighbours() table on every call rather than cached, so an entry filled later is seen at once.
 * The router itself keeps no data; window state comes in through the Form2State passed to Run.
 */
#include "mainwin/main_window_router.h"

#include <QFileInfo>

#include "engineui/help_page.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "small_windows/version_window.h"
#include "mainwin/main_window_commands.h"
#include "small_windows/program_launch.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/support_toolbox.h"

namespace mainwin {
namespace {

QString helpPage() { return platform::programFolder() + QStringLiteral("/index.html"); }

// The paper-backup program as the menu names it; the launcher drops the
// ".exe" and starts the program beside this one.
QString paperBackupProgram() { return platform::programFolder() + QStringLiteral("/oskavel.exe"); }
// Tests the name without ".exe", because that is the file the launcher ends up starting. A missing
// file, a folder of that name or a file without execute permission counts as not installed.
bool paperBackupInstalled() {
    const QFileInfo program(platform::programFolder() + QStringLiteral("/oskavel"));
    return program.isFile() && program.isExecutable();
}

// True when a neighbours() entry has been filled; an empty entry converts to false.
template <class F>
bool has(const F& f) {
    return bool(f);
}

}  // namespace

Form2Router& Form2Router::instance() {
    static Form2Router router;
    return router;
}

// Answers from the command and, for some commands, the index as well. The switch has no default,
// so a compiler that warns about unhandled enumerators can point out a new Command that was not
// added here.
bool Form2Router::Offers(const Route& r) const {
    const Form2Neighbours& nb = neighbours();
    switch (r.command) {
    case Command::None: return false;
    case Command::FileMenu: return has(nb.FileMenuIV);
    case Command::ImportOldLibrary: return has(nb.OpenOldLibFile);
    // Viewing a title needs the reference window.
    case Command::EditMenu: return has(nb.EditMenuIV) && (r.index != 1 || has(nb.ShowTitleReference));
    // Indexes 1, 3 and 4 need the macro runner; 5 and 6 work without it. Index 2, for example, is
    // refused even though MenuRoute would pass it on from TR_PASS.
    case Command::MacroMenu:
        switch (r.index) {
        case 1: case 3: case 4: return has(nb.MacroRun);
        case 5: case 6: return true;
        default: return false;
        }
    case Command::Folder: return has(nb.FolderIV);
    case Command::ReceiveAuto: return has(nb.ReceiveAUTO);
    case Command::PublicKeyEncode: return has(nb.EncodeIV);
    case Command::SelfSelectionKey: return has(nb.SelfSelectionKey);
    case Command::MakePubSecKey: return has(nb.MakePubSecKey);
    case Command::OutputPublicKey: return has(nb.OutputPublicKey);
    // Only the linked-title text shows anything.
    case Command::KakuchoShow: return r.index == 1 && has(nb.GetLinkTit);
    case Command::SelectTitOfEncode: return has(nb.SelectTitOfEncode);
    case Command::SelectTitOfDecode: return has(nb.SelectTitOfDecode);
    case Command::RunningMailors: return has(nb.RunningMailors);
    case Command::PaperBackup: return paperBackupInstalled();
    case Command::KeyRecover: return has(nb.KeyRecover);
    // OffersExtentionEncode is an optional filter: when it is empty, all indexes are accepted. It
    // receives the index as routed, so item 3 of EXBV9_2 is asked about as 13.
    case Command::ExtentionEncode:
        return has(nb.ExtentionEncode) &&
               (!nb.OffersExtentionEncode || nb.OffersExtentionEncode(r.index));
    case Command::SerchTitle: return has(nb.SerchTitle);
    case Command::SetForm: return has(nb.SetFormIV);
    // Without the page the item says so rather than vanish.
    case Command::Help: return true;
    case Command::Version: return true;
    case Command::MakerPage: return true;
    // The window's own items and button.
    case Command::ToolbarGroup:
    case Command::WordWrap:
    case Command::Unload: return true;
    }
    return false;
}

// The Offers test comes first because the cases below call their neighbours() entries without
// checking them again. A new case that calls such an entry needs a matching test in Offers.
void Form2Router::Run(Form2State& form, const Route& r) {
    if (!Offers(r)) return;
    Form2Neighbours& nb = neighbours();
    TQ5Form2BV bv(form);
    switch (r.command) {
    case Command::None: break;
    case Command::FileMenu:
        nb.FileMenuIV(r.index);
        // The window is closed after the file command has returned, so that command still runs
        // with the window open. The window pointer may be null, in which case nothing is closed.
        if (r.thenUnload && form.window) form.window->close();
        break;
    case Command::ImportOldLibrary: importOldLibrary(); break;
    case Command::EditMenu: nb.EditMenuIV(r.index); break;
    case Command::MacroMenu: bv.MacroMenuIV(r.index, form.window, QString()); break;
    case Command::Folder: nb.FolderIV(r.index); break;
    case Command::ReceiveAuto: nb.ReceiveAUTO(r.index); break;
    case Command::PublicKeyEncode: nb.EncodeIV(r.index); break;
    case Command::SelfSelectionKey: nb.SelfSelectionKey(r.index); break;
    case Command::MakePubSecKey: nb.MakePubSecKey(r.index); break;
    case Command::OutputPublicKey: nb.OutputPublicKey(r.index); break;
    case Command::KakuchoShow: bv.KakuchoShowIV(r.index); break;
    case Command::SelectTitOfEncode: nb.SelectTitOfEncode(r.index); break;
    case Command::SelectTitOfDecode: nb.SelectTitOfDecode(r.index); break;
    case Command::RunningMailors: nb.RunningMailors(); break;
    case Command::PaperBackup: small_windows::UrlModule::RunUrlFile(paperBackupProgram()); break;
    case Command::KeyRecover: nb.KeyRecover(); break;
    case Command::ExtentionEncode: nb.ExtentionEncode(r.index); break;
    case Command::SerchTitle: nb.SerchTitle(r.index); break;
    case Command::SetForm: nb.SetFormIV(r.index); break;
    case Command::Help: OpenProgramHelp(); break;
    case Command::Version: small_windows::TQClass1().ShowVerForm(); break;
    case Command::MakerPage: small_windows::UrlModule::OpenUrlOrMail(small_windows::frmAbout::makerWebAddress(), 1); break;
    case Command::ToolbarGroup:
        bv.Form2SetToolBar(r.index);
        bv.SetRegToolBar();
        break;
    case Command::WordWrap: bv.setTextWordLap(bv.TextWordLap()); break;
    case Command::Unload:
        if (form.window) form.window->close();
        break;
    }
}

// GetShowOpen returns true when the user cancels and otherwise leaves the choice in path. The
// entry called at the end was already checked by Offers, since Run is the caller.
void Form2Router::importOldLibrary() {
    QString path;
    const bool cancelled = support::SupportClass1().GetShowOpen(
        path, QString(), QString(), QStringLiteral("インポートしたい旧ライブラリファイルを指定して下さい。"),
        QStringLiteral("ライブラリファイル-Ver 3.x(*.LF2)|*.lf2"));
    // The dialog's filter does not bind what the user types, so the ending is tested again,
    // ignoring case: "old.lf2" passes, while "old.lf2.bak" ends in ".bak" and is dropped without a
    // message.
    if (cancelled || path.right(4).toUpper() != QLatin1String(".LF2")) return;
    if (neighbours().OpenOldLibFile(path))
        platform::msgBox(QStringLiteral("インポートに成功しました。"), platform::vbInformation,
                         QStringLiteral("処理結果報告"));
}

bool Form2Router::OffersMenu(const QString& control, int index) const {
    return Offers(MenuRoute(control, index));
}

void Form2Router::RunMenu(Form2& window, const QString& control, int index) {
    Run(window.state(), MenuRoute(control, index));
}

bool Form2Router::OffersButton(const QString& key) const { return Offers(ButtonRoute(key)); }

// Clicks go through the window's own toolbar handler instead of Run, while OffersButton looks the
// key up with ButtonRoute.
void Form2Router::RunButton(Form2& window, const QString& key) {
    TQ5Form2BV(window.state()).ToolBarClickIV(key);
}

// Help is offered even when the page is absent, so the check has to be made here, before the page
// is handed to the launcher.
void OpenProgramHelp() {
    const QString page = helpPage();
    if (!QFileInfo(page).isFile()) {
        platform::msgBox(engineui::HelpMissingText(page), platform::vbInformation, QStringLiteral("報告"));
        return;
    }
    small_windows::UrlModule::RunUrlFile(page);
}

// Stores a pointer to the function-local static router, which lives until the program exits, so
// nobody has to free it.
void installForm2Router() { neighbours().commands = &Form2Router::instance(); }

}  // namespace mainwin
