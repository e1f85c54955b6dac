// TQClass1's services: starting and waiting for other programs, the
// external editor, the advice balloon, text selection and the small
// windows it fills and shows.
#include "small_windows/shared_services.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include "library/file_wipe.h"
#include "small_windows/window_helpers.h"
#include "engine/engine_entry.h"
#include "small_windows/received_data_chooser.h"
#include "small_windows/version_window.h"
#include "small_windows/choice_prompt.h"
#include "small_windows/advice_balloon.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/window_owner.h"
#include "support/support_toolbox.h"

namespace small_windows {

namespace {

const QString kApp = QStringLiteral("TESSALINE");
constexpr int ErrInvalidPropertyValue = 380;
// While a started program runs, the wait hands control to the event loop
// this often (milliseconds) instead of spinning.
constexpr int kWaitSliceMs = 20;
// An editor process that ends sooner than this has handed the file on.
constexpr qint64 kEditorHandOffMs = 3000;
const QString EditorHandOffText =
    QStringLiteral("エディタで編集を終えたら、ファイルを保存してから［OK］を押してください。");

// A program of the system named with ".exe" loses it and is looked for in
// the program folder first; others go through the search path.
QString programPath(const QString& name) {
    QString program = name;
    if (program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) program.chop(4);
    if (program.contains(QLatin1Char('/'))) return program;
    const QString beside = library::GetAppPath() + program;
    if (QFile::exists(beside)) return beside;
    return program;
}

}  // namespace

void TQClass1::RunTheFile(const QString& Fname) {
    QStringList parts = QProcess::splitCommand(Fname);
    if (parts.isEmpty()) throw platform::vb::Error(platform::vb::ErrInvalidCall, QStringLiteral("Invalid procedure call or argument"));
    const QString program = parts.takeFirst();
    RunTheFile(program, parts);
}

void TQClass1::RunTheFile(const QString& program, const QStringList& arguments) {
    // The windows stay responsive: events are handled between the slices
    // of the wait.
    if (!platform::runAndWaitHandlingEvents(programPath(program), arguments, kWaitSliceMs))
        throw platform::vb::Error(platform::vb::ErrFileNotFound, QStringLiteral("File not found"));
}

void TQClass1::SohkiKeikai(QWidget* Frm) {
    try {
        if (library::GetAlertLevel() == 0) return;
        small_windows::InfoWindow* info = small_windows::InfoWindow::instance();
        if (Frm) platform::setOwnerWindow(info, Frm);
        info->show();
        if (Frm) {
            Frm->activateWindow();
            Frm->setFocus();
        }
    } catch (...) {
        // The advice is a courtesy: nothing stops the window it serves.
    }
}

QVariant TQClass1::SelectingAlltext(QWidget* Text) {
    small_windows::SelectAllText(Text);
    return QVariant();
}

QString TQClass1::ProgramVersion() {
    support::SupportClass1 support;
    return support.ValueToString(4) + QLatin1Char('.') + support.ValueToString(9913) +
           QLatin1Char('.') + support.ValueToString(156);
}

void TQClass1::ShowVerForm() {
    engine::InterFace engine;
    support::SupportClass1 support;
    small_windows::frmAbout* about = small_windows::frmAbout::instance();
    about->Text2->setText(ProgramVersion());
    about->Text5->setText(engine.GetThisVersion());
    about->Text3->setText(support.GetThisVersion());
    about->Text4->setText(ModuleVersion().toString());
    about->exec();
    small_windows::frmAbout::unload();
}

int16_t TQClass1::SelectUser(int16_t Index) {
    small_windows::Form6* chooser = small_windows::Form6::instance();
    QString kind;
    QStringList entries;
    const QString receive = QStringLiteral("[$Receive]フォルダに保存");
    const QString all = QStringLiteral("[すべて表示]フォルダに保存");
    switch (Index) {
    case 0:
        kind = QStringLiteral("公開鍵データ");
        entries = {receive, all};
        break;
    case 1:
        kind = QStringLiteral("テキスト暗号データ");
        entries = {QStringLiteral("外部エディタに表示"), QStringLiteral("ファイルに保存"),
                   QStringLiteral("データフィールドに表示"), receive, all};
        break;
    case 2:
        kind = QStringLiteral("共有タイトル");
        entries = {receive, all, QStringLiteral("タイトルの元々あったフォルダに保存")};
        break;
    default:
        break;
    }
    if (entries.isEmpty()) {
        // Nothing to choose from: the chooser is not shown (nor left loaded).
        small_windows::Form6::unload();
        throw platform::vb::Error(ErrInvalidPropertyValue, QStringLiteral("Invalid property value"));
    }
    chooser->Combo1->addItems(entries);
    chooser->Label1->setText(kind + chooser->Label1->text());
    chooser->Combo1->setCurrentIndex(0);
    chooser->exec();
    const int16_t choice =
        chooser->Label3->text().isEmpty() ? int16_t(chooser->Combo1->currentIndex()) : int16_t(-1);
    small_windows::Form6::unload();
    return choice;
}

bool TQClass1::ShowIfType(const QString& Radiotype, bool& Erroring) {
    const qsizetype bar = Radiotype.indexOf(QLatin1Char('|'));
    if (bar < 0) throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    small_windows::IfType* prompt = small_windows::IfType::instance();
    prompt->Option1->setText(Radiotype.left(bar));
    prompt->Option2->setText(Radiotype.mid(bar + 1));
    prompt->exec();
    const bool first = prompt->Option1->isChecked();
    if (!prompt->Label1->text().isEmpty()) Erroring = true;
    prompt->Label1->clear();
    small_windows::IfType::unload();
    return first;
}

QString TQClass1::RunningEditor(const QString& OpenFname) {
    const QString workFile =
        OpenFname.isEmpty() ? library::WorkFileFolder() + QStringLiteral("temp.txt") : OpenFname;
    // Created when missing (private: it will hold plaintext), kept as it is
    // when present.
    const int fd = ::open(QFile::encodeName(workFile).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw platform::vb::Error(platform::vb::ErrPathFileAccess, QStringLiteral("Path/File access error"));
    ::close(fd);

    const QString editor =
        platform::SettingsStore().get(kApp, QStringLiteral("V500\\EDIT"), QStringLiteral("PROGRAM"));
    support::SupportClass1 support;
    if (editor.isEmpty() || !support.CheckFileExists(editor)) {
        platform::msgBox(QStringLiteral("外部使用エディタが見つかりません。総合設定で設定項目を確認してください。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return QString();
    }
    QElapsedTimer editing;
    editing.start();
    try {
        // The path is one argument, blanks and all.
        RunTheFile(editor, {workFile});
    } catch (...) {
        // An editor that did not start leaves no plaintext behind.
        library::PassModule1::WipeFile(workFile);
        throw;
    }
    // An opener or an editor that passes the file to a window already open
    // ends at once, before the user has edited anything: the text is read
    // back (and the work file wiped) only when the user says so.
    if (editing.elapsed() < kEditorHandOffMs)
        platform::msgBox(EditorHandOffText, platform::vbInformation | platform::vbOKOnly,
                         QStringLiteral("確認の要求"));
    const QString text = library::PassModule1::ReadFileText(workFile);
    library::PassModule1::WipeFile(workFile);
    return text;
}

QString TQClass1::DefaultEditorPath() {
    for (const char* name : {"mousepad", "featherpad", "leafpad", "pluma", "xed", "kwrite", "gedit",
                             "gnome-text-editor"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    // None installed: the desktop's opener, which the set-up installs,
    // starts whatever editor the desktop has for text files.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    return opener.isEmpty() ? QStringLiteral("/usr/bin/xdg-open") : opener;
}

}  // namespace small_windows
