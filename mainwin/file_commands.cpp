#include "mainwin/file_commands.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

#include "library/file_wipe.h"
#include "library/library_cipher.h"
#include "library/library_format.h"
#include "mainwin/library_window.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/library_store_helpers.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "small_windows/shared_services.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "mainwin/title_search_window.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "support/support_toolbox.h"
#include "library/make_password.h"
#include "tools/converter/converted_titles.h"

namespace mainwin {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kSystemFolder = QStringLiteral("ROOT\\$System");
const QString kRecoveryTitle = QStringLiteral("Kelda System");

void setFormIO(Form2State& form, bool on) {
    if (form.window) form.window->FormIO(on);
    else TQ5Form2BV(form).FormIO(on);
}

void addTitle(Form2State& form, const QString& name, const QString& kind, const QString& date,
              const QString& renewal, const QString& data, const QString& folderKey) {
    library::TitleRecord r;
    r.Text = name;
    r.fields = {kind, date, renewal, data, QString(), QString(), QString(), folderKey};
    form.titles.addTitle(std::move(r));
}

// The folder of the key-recovery title's backups: the private work folder,
// where the program's own writable files live.
QString recoveryFolder() { return platform::workFolder() + QStringLiteral("/Backup"); }

// Where the installed commands hand over.
FileCommandWindows* g_windows = nullptr;

// Set while standby or log-out runs: its save question lets events through
// (a minimised window enters standby on every resize), and a second one
// would ask again and hand the library over twice.
bool g_leaving = false;

class LeavingMark {
public:
    LeavingMark() { g_leaving = true; }
    ~LeavingMark() { g_leaving = false; }
    LeavingMark(const LeavingMark&) = delete;
    LeavingMark& operator=(const LeavingMark&) = delete;
};

// Standby and log-out lock or wipe the library: refused (with the reason)
// while a transfer reads it or another window (the title editor, the title
// view, a settings window ...) works on it.
bool leavingRefused(const Form2State& form, const QString& operation) {
    if (RefusedWhileTransferRuns(operation)) return true;
    if (form.Enabled) return false;
    platform::msgBox(QStringLiteral("ほかのウィンドウでライブラリを使用中ですので、") + operation +
                         QStringLiteral("が拒否されました。") + kCrLf +
                         QStringLiteral("そのウィンドウを閉じてから、もう一度操作してください。"),
                     platform::vbExclamation, QStringLiteral("処理の中止"));
    return true;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

void FileCommands::FileMenuIV(int16_t index) {
    switch (index) {
    case 0: newLibrary(); break;
    case 2: open(); break;
    case 3: save(); break;
    case 4: saveAs(); break;
    case 8: registerAccount(); break;
    case 10: standby(); break;
    case 11: logOut(); break;
    default: break;
    }
}

bool FileCommands::AskSaveLibrary() {
    if (!f_.titles.changed()) return false;
    const int answer = platform::msgBox(
        QStringLiteral("ライブラリの内容が更新されています。") + kCrLf +
            QStringLiteral("現在まで編集してきたライブラリは復活できなくなります。") + kCrLf +
            QStringLiteral("ライブラリの保存を行いますか？"),
        platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("確認の要求"));
    if (answer == platform::vbCancel) return true;
    if (answer != platform::vbYes) return false;
    FileMenuIV(3);
    return f_.titles.changed();
}

// ----------------------------------------------------------------- library

void FileCommands::newLibrary() {
    if (AskSaveLibrary()) return;
    ResetLibrary(f_);
}

void FileCommands::open() {
    if (AskSaveLibrary()) return;
    // The open library stays open until another one has replaced it.
    QString path;
    if (support::SupportClass1().GetShowOpen(
            path, QString(), QString(), QStringLiteral("ライブラリを開きます"),
            QStringLiteral("ライブラリファイル-Ver 5.0(*.DE5)|*.de5|") +
                QStringLiteral("ライブラリファイル-Ver 3.x(*.LF2)|*.lf2")))
        return;
    if (path.right(4).toUpper() == QLatin1String(".LF2")) {
        bool failed = true;
        // The old library's titles become a new library that has no file
        // yet: saving it asks where, and never writes over the old file.
        importOldLibrary(path, failed, true);
        return;
    }
    w_.ShowAccessCode(FileCommandWindows::OpenMode, path);
    f_.titles.setShowTitle(0);
}

void FileCommands::save() {
    library::ProgramState& ps = library::programState();
    if (!library::HairetsuCHAOS::HaveFile(ps.LibraryPath)) {
        saveAs();
        return;
    }
    // The library asks for its access code before every save.
    if (library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::OverwriteForbidden) != 0) {
        w_.ShowAccessCode(FileCommandWindows::SaveMode, ps.LibraryPath);
        return;
    }
    int16_t code = 0;
    {
        FormIOScope io(f_);
        const QString libPath = ps.LibraryPath, keyPath = ps.KeyFilePath, accessCode = ps.LibraryAccessCode;
        const bool renewKey = library::OptionFlags::Read(ps.OptionFlags, library::OptionFlags::KeyFileMode) == 2;
        code = PassModule1::SaveLibraryFile(f_, libPath, keyPath, renewKey, accessCode);
        library::ClearTempFiles();
    }
    if (code != 0) PassModule1::ShowErrorMessage(0, code);
}

bool NewLibraryAllowed() {
    const int16_t level = library::programState().AuthorityLevel;
    if (level == 0 || level < 4) return true;
    platform::msgBox(QStringLiteral("現在の権限で、新しいライブラリファイルを作成する権限が与えられておりません。") +
                         kCrLf + QStringLiteral("詳細は、スーパーユーザーか管理者へお問い合わせください。"),
                     platform::vbExclamation, QStringLiteral("権限"));
    return false;
}

void FileCommands::saveAs() {
    const library::ProgramState& ps = library::programState();
    for (;;) {
        if (!NewLibraryAllowed()) return;
        QString path;
        if (support::SupportClass1().SetShowSave(path, QString(), QString(),
                                                 QStringLiteral("ライブラリを保存します"),
                                                 QStringLiteral("ライブラリファイル-Ver 5.0(*.DE5)|*.de5")))
            return;
        if (library::MachineValue(library::SystemKey, QStringLiteral("NotAccess")) != 0 && library::HairetsuCHAOS::HaveFile(path)) {
            small_windows::TQClass1().SetErrorMessage(0, small_windows::TQClass1::ErrRewriteForbidden, path, ps.KeyFilePath);
            continue;
        }
        w_.ShowAccessCode(FileCommandWindows::SaveAsMode, path);
        return;
    }
}

// ------------------------------------------------------------ sign-in data

void FileCommands::registerAccount() {
    library::ProgramState& ps = library::programState();
    if (ps.LibraryPath.isEmpty()) {
        platform::msgBox(QStringLiteral("ライブラリファイルを設定した後でないと、アカウント登録を行えません。") + kCrLf +
                             QStringLiteral("[ファイル]-[ライブラリ保存]でライブラリファイルを作成してください。"),
                         platform::vbExclamation, QStringLiteral("再設定の要求"));
        return;
    }
    platform::msgBox(QStringLiteral("現在のアカウントをレジストリに登録します。") + kCrLf +
                         QStringLiteral("登録後は、IDとアクセスコードを入力するだけで、ライブラリを開くことができるようになります。"),
                     platform::vbInformation, QStringLiteral("情報"));

    support::SupportClass1 support;
    const QString login = support.GetLoginUserNAME();
    QString id;
    for (;;) {
        id = platform::dialogs()
                 .inputBox(QStringLiteral("登録するIDを入力してください。") + kCrLf +
                               QStringLiteral("IDは、すべての文字が使用できます。"),
                           QStringLiteral("アカウント登録"), login)
                 .value_or(QString())
                 .toUpper();
        if (id.isEmpty()) {
            platform::msgBox(QStringLiteral("アカウント登録手続きをキャンセルしました。"), platform::vbInformation,
                             QStringLiteral("報告"));
            return;
        }
        const QString problem = library::UserIdProblem(id);
        if (!problem.isEmpty()) {
            platform::msgBox(problem, platform::vbExclamation, QStringLiteral("再設定の要求"));
            continue;
        }
        // Any key of that name counts, also one left without a level.
        bool missing = false;
        support.GetRegistDataValue(support::HKEY_LOCAL_MACHINE, library::UserKey + id, QStringLiteral("user"),
                                   missing);
        if (!missing) {
            platform::msgBox(QStringLiteral("すでにこのIDは登録されています。他のIDを登録してください。"),
                             platform::vbExclamation, QStringLiteral("再設定の要求"));
            continue;
        }
        if (!login.isEmpty() && id != login.toUpper()) {
            const int answer = platform::msgBox(
                QStringLiteral("ログイン名と入力したIDが異なっております。") + kCrLf +
                    QStringLiteral("もし、一台で複数のユーザーが利用している場合は、ログイン名と異なっていると管理が難しくなります。") +
                    kCrLf + QStringLiteral("ログイン名と同じにしておく事を強くお勧めします。") + kCrLf +
                    QStringLiteral("もう一度、IDを設定し直しますか？"),
                platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("操作の確認"));
            if (answer == platform::vbYes) continue;
            if (answer == platform::vbCancel) return;
        }
        break;
    }

    const int32_t level = library::MachineValue(library::UsersSystemKey, QStringLiteral("Default"));
    const QString userKey = library::UserKey + id;
    // The name joins the list last: a registration is whole or not there.
    bool written =
        support.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("user"), level != 0 ? level : 2) &&
        support.SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("libfile"), ps.LibraryPath) &&
        support.SetRegistDataString(support::HKEY_LOCAL_MACHINE, userKey, QStringLiteral("keyfile"), ps.KeyFilePath);
    if (written) written = library::AddListedUser(id);
    if (!written) {
        // The key was new: what was written of it goes again.
        support.DeleteRegistKey(support::HKEY_LOCAL_MACHINE, userKey);
        platform::msgBox(QStringLiteral("レジストリに書き込めなかったため、アカウントを登録できませんでした。") + kCrLf +
                             QStringLiteral("ディスクの空き容量や書き込み権限を確認してください。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    // The open library is now the user's registered one.
    ps.OpenedThroughSignIn = true;
    ps.SignedInUserId = id;
    if (f_.window) f_.window->setWindowTitle(id + QStringLiteral(" - TESSALINE Ver 5.0"));
    TQ5Form2BV(f_).SetForm2Info();
}

void FileCommands::standby() {
    // Entered once: a window already in standby (whatever resize, show or
    // minimise arrives late) neither asks nor enters it again.
    if (g_leaving || f_.Dostandby != 0) return;
    // Standby may wipe the library and hides its windows: a running
    // transfer would go on typing from it after the user left.
    if (leavingRefused(f_, QStringLiteral("スタンバイ操作"))) return;
    LeavingMark leaving;
    if (AskSaveLibrary()) return;
    // Nothing of the library stays on screen: the search window goes with
    // the main window.
    SerchWindow::closeFor(f_);
    QString code, library, key;
    {
        // A failure on the way gives the window back, shown and enabled.
        FormIOScope io(f_);
        const bool login = library::MachineValue(library::SystemKey, QStringLiteral("Login")) != 0;
        if (login) ResetLibrary(f_);
        const bool memory = library::MachineValue(library::SystemKey, QStringLiteral("Memory")) != 0;
        const library::ProgramState& ps = library::programState();
        if (!login && memory) {
            code = ps.LibraryAccessCode;
            library = ps.LibraryPath;
            key = ps.KeyFilePath;
            f_.Dostandby = 1;
        } else {
            f_.Dostandby = 3;
            if (f_.window) f_.window->hide();
        }
        // Hidden on purpose: enabled again without being shown.
        io.release();
    }
    setFormIO(f_, true);
    w_.ShowStandby(code, library, key);
}

void FileCommands::logOut() {
    if (g_leaving) return;
    if (leavingRefused(f_, QStringLiteral("ログアウト操作"))) return;
    LeavingMark leaving;
    if (AskSaveLibrary()) return;
    ResetLibrary(f_);
    w_.ShowSignIn();
}

// ------------------------------------------------------------------ import

void FileCommands::OpenOldLibFile(const QString& fname, bool& failed) {
    importOldLibrary(fname, failed, false);
}

void FileCommands::importOldLibrary(const QString& fname, bool& failed, bool asNewLibrary) {
    failed = true;
    // The wait for the converter handles events: the window must take no
    // command meanwhile, or the titles could land in another library.
    FormIOScope io(f_);
    if (!w_.ConverterInstalled()) {
        platform::msgBox(QStringLiteral("コンバートプログラムがインストールされていません。") + kCrLf +
                             QStringLiteral("コンバートプログラムの入手方法やインストール方法については、マニュアルを参照して下さい。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    const QString file = converter::ConvertedTitles::FilePath();
    // A file left by an earlier run must not pass for this run's result.
    PassModule1::WipeFile(file);
    w_.RunConverter(fname);
    // A converter that was killed left its staged titles in plaintext:
    // they go now that it has ended, not only at the next start.
    converter::ConvertedTitles::CleanLeftovers();
    if (!QFileInfo::exists(file)) return;  // cancelled or failed: no message here

    const auto titles = converter::ConvertedTitles::ReadTitles(file);
    // The table holds passwords in plaintext.
    PassModule1::WipeFile(file);
    if (!titles) {
        platform::msgBox(QStringLiteral("変換されたタイトルを読み込めませんでした。") + kCrLf +
                             QStringLiteral("もう一度、旧ライブラリのインポートを行ってください。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    if (asNewLibrary) ResetLibrary(f_);
    // The titles are kept as the library file holds them (a TAB in an old
    // record would split its fields), so what is shown is what is saved.
    bool changed = false;
    for (auto row : *titles) {
        for (QString& cell : row) {
            const QString kept = library::PassModule1::StorableText(cell);
            if (kept == cell) continue;
            changed = true;
            cell = kept;
        }
        addTitle(f_, row[0], row[1], row[2], row[3], row[4], row[5]);
        AddFolderAndShow(f_, row[5].mid(5));
    }
    if (changed)
        platform::msgBox(QStringLiteral("旧ライブラリのタイトルには、ライブラリファイルに保存できない文字が含まれていました。") +
                             kCrLf + QStringLiteral("それらの文字は「?」などに置き換えて取り込みました。"),
                         platform::vbInformation, QStringLiteral("報告"));
    failed = false;
}

void FileCommands::KeyRecover() {
    int index = 0;
    if (TQ5Form2BV(f_).GetTitleList(kSystemFolder, kRecoveryTitle, index)) {
        platform::msgBox(QStringLiteral("KELDAシステムタイトルがすでにライブラリに存在しています。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    // The title names its backup folder on one line of its data field: a
    // folder the library file cannot hold would be saved changed.
    const QString folder = recoveryFolder();
    if (!library::PassModule1::IsStorableLine(folder)) {
        platform::msgBox(QStringLiteral("KELDAシステムのバックアップ先フォルダ [") + folder + QStringLiteral("] には、") +
                             kCrLf + library::PassModule1::UnstorableTextLine(folder) + kCrLf +
                             QStringLiteral("KELDAシステムタイトルは作成しません。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return;
    }
    platform::msgBox(QStringLiteral("KELDAシステムタイトルを作成します。") + kCrLf +
                         QStringLiteral("このタイトルはバックアップを行う時に、非常に重要なタイトルになります。") + kCrLf +
                         QStringLiteral("詳細は､KELDAシステムのマニュアルをご覧になってください｡ "),
                     platform::vbInformation, QStringLiteral("情報"));
    QString refused;
    QString code = PassModule1::MakePassword(256, true, true, true, true, true, true, false, QString(), false,
                                             false, false, false, false, refused);
    if (code.isEmpty()) return;  // the generator has told why

    const QString data = SettingsTitles::RecoveryData(code, folder);
    code.fill(QChar(0));
    addTitle(f_, kRecoveryTitle, QStringLiteral("設定情報"), PassModule1::GetDateString(),
             QStringLiteral("変更しない"), data, kSystemFolder);
    QDir().mkpath(folder);
}

// ----------------------------------------------------------------- install

void InstallFileCommands(FileCommandWindows& windows) {
    g_windows = &windows;
    Form2Neighbours& nb = neighbours();
    nb.FileMenuIV = [](int16_t index) {
        FileCommands(Form2::instance()->state(), *g_windows).FileMenuIV(index);
    };
    nb.OpenOldLibFile = [](const QString& path) {
        bool failed = true;
        FileCommands(Form2::instance()->state(), *g_windows).OpenOldLibFile(path, failed);
        return !failed;
    };
    nb.KeyRecover = [] { FileCommands(Form2::instance()->state(), *g_windows).KeyRecover(); };
}

}  // namespace mainwin
