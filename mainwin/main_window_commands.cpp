#include "mainwin/main_window_commands.h"

#include "mainwin/title_item_models.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QVariant>

#include "library/library_lock.h"
#include "library/save_confirm.h"
#include "library/data_field.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/command_states.h"
#include "library/folder_record_reader.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_search_window.h"
#include "library/library_store_helpers.h"
#include "library/password_mask.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace mainwin {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kFormSection = QStringLiteral("V500\\FORM");
const QString kCrLf = QStringLiteral("\r\n");

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

// The numeric value of a stored text; an unreadable number counts as 0.
double storedNumber(const QString& text) {
    try {
        return platform::vb::Val(text);
    } catch (const platform::vb::Error&) {
        return 0;
    }
}

double formSetting(const QString& key) {
    return storedNumber(platform::SettingsStore().get(kApp, kFormSection, key));
}

void saveFormSetting(const QString& key, double value) {
    platform::SettingsStore().save(kApp, kFormSection, key,
                                   library::NumberToText(QVariant(double(float(value)))));
}

int32_t machineValue(const QString& name) {
    return library::MachineValue(library::SystemKey, name);
}

void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// Runs one step of a member whose steps are skipped when they fail.
template <class Step>
void tryStep(Step step) {
    try {
        step();
    } catch (const platform::vb::Error&) {
    }
}

TitleEditorForm* titleEditor() {
    auto& make = neighbours().TitleEditor;
    return make ? make() : nullptr;
}

// Index of the first entry equal to text; -1 when none is.
int entryIndex(const QStringList& entries, const QString& text) {
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i] == text) return i;
    return -1;
}

}  // namespace

// ------------------------------------------------------------------ helpers

int16_t TQ5Form2BV::TitleStyleOf(const QString& kind) {
    if (kind == QLatin1String("Standerd Encode")) return StyleStandardEncode;
    if (kind == QLatin1String("Backup")) return StyleBackup;
    if (kind == QLatin1String("CheckI/O")) return StyleCheckIO;
    if (kind == QLatin1String("Backup+CheckI/O")) return StyleBackupCheckIO;
    return StyleOther;
}

QString TQ5Form2BV::ProtectedFolderText(const QString& record) {
    // A record in its own layout is read section by section, so that lines
    // of its comment never pass for its folders.
    const std::optional<library::FolderRecordParts> parts = library::ParseFolderRecord(record);
    auto item = [&record, &parts](int kind) {
        if (parts) return parts->values[size_t(kind)];
        QString text = record;
        int pos = 0, len = 0, notFound = 0;
        return library::PassModule1::GetDataItem(text, pos, len, kind, notFound);
    };
    int pos = 0, len = 0, notFound = 0;
    const QString comment = parts ? parts->comment + kCrLf
                                  : library::PassModule1::GetDataItemBlock(record, pos, len, 7, notFound);
    return QStringLiteral("---ターゲットフォルダ---") + kCrLf + item(9) + kCrLf + kCrLf +
           QStringLiteral("---保存フォルダ---") + kCrLf + item(8) + kCrLf + kCrLf +
           QStringLiteral("---チェックアウトフォルダ---") + kCrLf + item(5) + kCrLf + kCrLf +
           QStringLiteral("---バックアップフォルダ---") + kCrLf + item(3) + kCrLf + kCrLf +
           QStringLiteral("---コメント---") + kCrLf + comment;
}

QString TQ5Form2BV::MaskPassword(const QString& text) { return library::MaskSecrets(text); }

void TQ5Form2BV::ToolbarGroupButtons(int n, int& first, int& last) {
    static const int bounds[12][2] = {{1, 2},   {3, 6},   {7, 12},  {13, 15}, {16, 19}, {20, 22},
                                      {23, 25}, {26, 27}, {28, 29}, {30, 32}, {33, 34}, {35, 36}};
    if (n < 1 || n > 12) {
        first = 1, last = 0;
        return;
    }
    first = bounds[n - 1][0];
    last = bounds[n - 1][1];
}

// ------------------------------------------------ title list and folder tree

void TQ5Form2BV::AddlistitemEx(const QString& ad1, const QString& ad2, const QString& ad3,
                               const QString& ad4, const QString& ad5, const QString& ad6,
                               const QString& ad7, const QString& ad8, const QString& Forr) {
    library::TitleRecord r;
    r.Text = ad1;
    r.fields = {ad2, ad3, ad4, ad5, ad6, ad7, ad8, Forr};
    f_.titles.addTitle(std::move(r));
}

int16_t TQ5Form2BV::GetTitleStyle() {
    int16_t style = StyleOther;
    tryStep([&] {
        const int m = ViewInformation(-1);
        if (m > 0) style = TitleStyleOf(f_.titles.master.at(m).SubItems(library::TitleKind));
    });
    return style;
}

bool TQ5Form2BV::GetTitleList(const QString& FolKey, const QString& Titling, int& Indexing) {
    const int m = f_.titles.master.find(FolKey, Titling);
    if (m == 0) return false;
    Indexing = m;
    return true;
}

int TQ5Form2BV::GetListIndex() { return f_.titles.visible.selected(); }

bool TQ5Form2BV::MakeFolderLib(const QString& HeadName) {
    if (f_.titles.addFolder(HeadName)) return true;
    f_.panes.clear();
    return false;
}

void TQ5Form2BV::SelectTree(const QString& WhatKey) {
    if (const int node = f_.titles.tree.findKey(WhatKey, true)) f_.titles.tree.select(node);
}

bool TQ5Form2BV::SetActiveTitle(const QString& FolKey, const QString& TitName) {
    library::TitleModel& t = f_.titles;
    if (t.tree.count() == 0) return true;
    // The stored data field is never written into a pane here: the panes
    // show the title only through ViewInformation, masked as the option
    // flags ask.
    tryStep([&] {
        const int node = t.tree.findKey(FolKey, true);
        if (node == 0) return;
        t.tree.select(node);
        SortListItem(t.tree.at(node).Key);
        if (t.visible.count() == 0) {
            f_.panes.setText(1, QString());
            return;
        }
        t.visible.select(1);
        ViewInformation(0);
        for (int i = 1; i <= t.visible.count(); ++i) {
            if (t.visible.at(i).Text != TitName) continue;
            t.visible.select(i);
            if (f_.window) f_.window->ListView1->setFocus();
            break;
        }
    });
    tryStep([&] { ViewInformation(0); });
    return false;
}

void TQ5Form2BV::ResetLib() {
    FormIO(true);
    f_.titles.clearAll();
    f_.panes.clear();
    library::ResetTitles(f_.titles);
    if (Form2* w = f_.window) {
        w->TreeView1->setVisible(true);
    }
    SetForm2Info();
}

void ResetLibrary(Form2State& form) {
    // The search window would go on selecting titles of the library that
    // closes here.
    SerchWindow::closeFor(form);
    form.titles.setChanged(false);
    library::ProgramState& ps = library::programState();
    ps.LibraryPath.clear();
    library::PassModule1::LibraryClaim::release();
    // A library that closed is no longer one this copy knows: a later save
    // onto its name is one the user chose.
    library::PassModule1::ForgetStamps();
    ps.KeyFilePath.clear();
    ps.LibraryAccessCode.fill(QChar(0));
    ps.LibraryAccessCode.clear();
    ps.OptionFlags = library::OptionFlags::Default();
    ps.OpenedThroughSignIn = false;
    TQ5Form2BV(form).ResetLib();
    if (form.window) form.window->setWindowTitle(Form2Caption);
}

bool AddFolderAndShow(Form2State& form, const QString& name) {
    TQ5Form2BV bv(form);
    if (bv.MakeFolderLib(name)) return false;
    const QString key = form.titles.tree.selectedKey();
    bv.SortListItem(key);
    form.titles.RootDirVString = key;
    form.titles.setChanged(true);
    return true;
}

// ------------------------------------------------------------ title display

int TQ5Form2BV::ViewInformation(int CheckMode) {
    library::TitleModel& t = f_.titles;
    const int row = t.visible.selected();
    if (row <= 0) return 0;
    const int m = t.masterIndexOf(row);
    if (m == 0) return 0;
    if (CheckMode != 0) return m;
    const library::TitleRecord& r = t.master.at(m);
    if (t.showTitle() == m && t.shownRecord() == r.id) return 0;
    t.setShowTitle(m);

    const QString& kind = r.SubItems(library::TitleKind);
    QString text = r.SubItems(library::DataField);
    const QString& linkTag = library::programState().TagPairs[0][4];
    const bool linked = (kind == QStringLiteral("テキストデータ") ||
                         kind == QStringLiteral("Vi2000 公開鍵")) &&
                        !linkTag.isEmpty() && text.startsWith(linkTag);
    if (linked) {
        if (auto& getLinkTit = neighbours().GetLinkTit)
            text = getLinkTit(kind, text, int16_t(flag(library::OptionFlags::FileReferenceDisplay)));
    } else if (TitleStyleOf(kind) != StyleOther) {
        text = ProtectedFolderText(r.SubItems(library::ProtectedFolderRecord));
    }
    if (flag(library::OptionFlags::HidePassword) != 0) text = library::MaskTitleData(kind, text);
    f_.panes.setVisibleText(text);

    if (Form2* w = f_.window) {
        const int16_t s = GetTitleStyle();
        auto enable = [w](const QString& control, int index, bool on) {
            if (QAction* a = w->MenuItem(control, index)) a->setEnabled(on);
        };
        const QString encode = QStringLiteral("EXBV9_1"), decode = QStringLiteral("EXBV9_2");
        enable(encode, 1, s == StyleStandardEncode || s == StyleBackupCheckIO);
        enable(encode, 2, s == StyleCheckIO || s == StyleBackupCheckIO);
        enable(encode, 3, s == StyleBackup || s == StyleBackupCheckIO);
        // The decrypt items follow the shown title too, not only the next
        // refresh of the command states.
        enable(decode, 1, s == StyleStandardEncode || s == StyleBackupCheckIO);
        enable(decode, 2, s == StyleCheckIO || s == StyleBackupCheckIO);
        enable(decode, 3, s == StyleCheckIO || s == StyleBackupCheckIO);
    }
    return 0;
}

void TQ5Form2BV::ShowInformation() {
    const int m = ViewInformation(-1);
    if (m <= 0) return;
    TitleEditorForm* ed = titleEditor();
    if (!ed) return;
    const library::TitleRecord r = f_.titles.master.at(m);
    ed->setTitleName(r.Text);
    ed->SetNowLoding(true);
    const int kind = entryIndex(ed->kindEntries(), r.SubItems(library::TitleKind));
    if (kind >= 0) {
        ed->setKindIndex(kind);
        if (kind >= 5) ed->setKindEnabled(false);
    }
    ed->setUpdateDate(r.SubItems(library::UpdateDate));
    const int renewal = entryIndex(ed->renewalEntries(), r.SubItems(library::RenewalPeriod));
    if (renewal >= 0) ed->setRenewalIndex(renewal);
    const QString& data = r.SubItems(library::DataField);
    ed->setShownDataField(flag(library::OptionFlags::HidePassword) != 0 ? MaskPassword(data) : data);
    ed->setDataField(data);
    ed->setStatusPanel(1, r.SubItems(library::FolderKey));
    ed->setStatusPanel(2, ed->kindText());
    ed->setStatusPanel(3, ed->renewalText());
    // The editor stores into this record, not into whatever the search
    // window or a tree click selects while it is open.
    ed->setEditedTitle(r.id, r.SubItems(library::FolderKey));
    ShowForm3();
}

void TQ5Form2BV::ShowForm3() {
    TitleEditorForm* ed = titleEditor();
    if (!ed) return;
    ed->setSettingsCheck(1, flag(library::OptionFlags::TitleEditorOnTop) == 1);
    ed->setSettingsCheck(2, flag(library::OptionFlags::TitleEditorAlone) == 1);
    // Until the editor is on screen a failure gives the main window back.
    FormIOScope guard(f_);
    if (flag(library::OptionFlags::TitleEditorAlone) != 0 && f_.window) f_.window->hide();
    ed->showOwnedBy(f_.window);
    ed->SetNowLoding(false);
    // From here the editor enables the main window when it closes.
    guard.release();
}

void TQ5Form2BV::FormIO(bool Aho) {
    Form2* w = f_.window;
    if (w) w->setControlsEnabled(Aho);
    if (Aho && f_.Label2.isEmpty()) ViewInformation(0);
    f_.Label2.clear();
    f_.Enabled = Aho;
    if (w) w->setEnabled(Aho);
    if (Aho) {
        if (auto& clear = neighbours().ClearKeyExchangeRecord) clear();
    }
    SetForm2Info();
}

FormIOScope::FormIOScope(Form2State& form) : form_(form) {
    wasVisible_ = form.window && form.window->isVisible();
    if (form.window) form.window->FormIO(false);
    else TQ5Form2BV(form).FormIO(false);
}

FormIOScope::~FormIOScope() {
    if (released_) return;
    try {
        if (form_.window) {
            if (wasVisible_ && !form_.window->isVisible()) form_.window->show();
            form_.window->FormIO(true);
        } else {
            TQ5Form2BV(form_).FormIO(true);
        }
    } catch (...) {
        // Enabling must not throw out of an unwinding scope; at least the
        // window itself is usable again.
        form_.Enabled = true;
        if (form_.window) form_.window->setEnabled(true);
    }
}

// ---------------------------------------------------------- title list refill

void TQ5Form2BV::SortListItem(const QString& Diring) { f_.titles.refill(Diring); }

// --------------------------------------------------------- load and unload

void TQ5Form2BV::Form2Loading() {
    Form2* w = f_.window;
    if (w) small_windows::LoadFormPosition(w, QStringLiteral("2"), true);
    SetForm2InfoEx();
    Form2Resize();
    Picture1MouseMove(formSetting(QStringLiteral("2PI1")) - f_.layout.Picture2.Left, true);
    // The bar comes back where it was saved (see FormUnload).
    Picture2MouseMove(formSetting(QStringLiteral("2PI2")) - f_.layout.Picture2.Top, true);
    // Places stored on a larger screen, or broken, are fitted to the window:
    // what is on screen is what the close stores.
    Form2Resize();

    f_.titles.tree.clear();
    library::FolderNode root;
    root.Key = library::RootKey;
    root.Text = library::RootNodeText;
    f_.titles.tree.add(root);
    f_.titles.tree.select(1);
    if (w) {
        w->TreeView1->setVisible(true);
        // A width never saved (or saved as nothing) gives the column its
        // first width rather than hiding it.
        for (int c = 1; c <= 5; ++c) {
            const double stored = formSetting(QStringLiteral("2L") + QString::number(c));
            w->SetColumnWidth(c, stored > 0 ? stored : TitleListItemModel::DefaultColumnTwips[c - 1]);
        }
    }
    SetForm2Info();
    if (w) w->Timer2->start();
}

bool TQ5Form2BV::FormUnload() {
    Form2Neighbours& nb = neighbours();
    // Standby unloads the window (Dostandby 1) after its command asked
    // whether to save: the user has answered that once, and is not asked
    // again on the way.
    const bool standbyClose = f_.Dostandby == 1;
    // 1. The library store's own save-on-close question.
    // A save on close that could not run (or that the user declined) has
    // said what was not saved: the close goes on, and this copy's own
    // changes are offered under another name below.
    bool closeSaveFailed = false;
    if (nb.ConfirmSaveLibrary && !standbyClose) {
        int16_t allowCancel = -1;
        const int16_t answer = nb.ConfirmSaveLibrary(allowCancel, 2);
        if (answer < 0) return true;
        closeSaveFailed = answer == library::PassModule1::NotSavedOnClose;
    }
    // 2. Never while the encryption engine works.
    bool busy = false;
    try {
        busy = platform::vb::ValOr(support::SupportClass1().LoadSystemValue(QStringLiteral("SYSTEMUNLOADEND")), 0) != 0;
    } catch (const platform::vb::Error&) {
        busy = true;
    }
    if (busy) {
        platform::msgBox(QStringLiteral("高度暗号化モジュールが動作中ですので、終了操作が拒否されました。"),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return true;
    }
    // 3. Unsaved changes.
    if (f_.titles.changed() && !standbyClose) {
        const int answer = platform::msgBox(
            QStringLiteral("ライブラリの内容が更新されています。") + kCrLf +
                QStringLiteral("現在まで編集してきたライブラリは復活できなくなります。") + kCrLf +
                QStringLiteral("ライブラリファイルとしてファイルに保存しますか？"),
            platform::vbYesNoCancel | platform::vbQuestion, QStringLiteral("確認の要求"));
        if (answer == platform::vbCancel) return true;
        if (answer == platform::vbYes) {
            // A library that another program changed since this copy read
            // it keeps that change, and one that could not be saved on
            // close cannot be now: this copy's titles go under another name.
            const bool changedElsewhere =
                library::PassModule1::ChangedSinceKnown(library::programState().LibraryPath);
            if (nb.FileMenuIV) nb.FileMenuIV(changedElsewhere || closeSaveFailed ? 4 : 3);
            if (f_.titles.changed()) return true;
        }
    }
    // 4. A real close empties the library and keeps the layout; entering
    // standby keeps both as they are.
    if (f_.Dostandby == 0) {
        ResetLibrary(f_);
        // The layout goes to the settings file at once.
        platform::SettingsBatch settings;
        Form2* w = f_.window;
        if (w) {
            for (int c = 1; c <= 5; ++c)
                saveFormSetting(QStringLiteral("2L") + QString::number(c), w->ColumnWidth(c));
            SetRegToolBar();
            small_windows::SaveFormPosition(w, QStringLiteral("2"));
        }
        saveFormSetting(QStringLiteral("2PI1"), f_.layout.Picture1.Left);
        saveFormSetting(QStringLiteral("2PI2"), f_.layout.Picture2.Top);
        if (!settings.commit()) platform::reportUnsavedSettings();
    }
    return false;
}

void TQ5Form2BV::SetRegToolBar() {
    Form2* w = f_.window;
    if (!w) return;
    platform::SettingsStore store;
    for (int n = 1; n <= 12; ++n)
        store.save(kApp, kFormSection, QStringLiteral("TOOLBAR-") + QString::number(n),
                   w->ToolbarGroupChecked(n) ? QStringLiteral("1") : QStringLiteral("0"));
}

// ------------------------------------------------------------------ layout

void TQ5Form2BV::Form2Resize() {
    Form2* w = f_.window;
    if (w) w->measureLayout();
    layoutPass(f_.layout, f_.panes.wordWrap());
    if (w) w->applyLayout();
    const int state = f_.layout.WindowState;
    auto& fileMenu = neighbours().FileMenuIV;
    // Minimising enters standby when the machine is set so; once in it,
    // a late resize of the minimised window (before standby unloads or
    // hides it) does not enter it again.
    if (state == 1 && fileMenu && f_.Dostandby == 0 && machineValue(QStringLiteral("MostSmall")) != 0) {
        fileMenu(10);
        return;
    }
    f_.WindowS = uint8_t(state);
}

void TQ5Form2BV::Picture1MouseMove(double X, bool force) {
    if (!moveVerticalSplitter(f_.layout, f_.panes.wordWrap(), X, force)) return;
    if (f_.window) f_.window->applyLayout();
    yieldToEvents();
}

void TQ5Form2BV::Picture2MouseMove(double Y, bool force) {
    if (!moveHorizontalSplitter(f_.layout, f_.panes.wordWrap(), Y, force)) return;
    if (f_.window) f_.window->applyLayout();
    yieldToEvents();
}

bool TQ5Form2BV::TextWordLap() const { return f_.panes.wordWrap(); }

void TQ5Form2BV::setTextWordLap(bool value) {
    const bool on = !value;
    DetailPanes& p = f_.panes;
    // The text moves into the pane that becomes visible. Asking for the
    // state already shown moves nothing: the visible text stays.
    if (on != p.wordWrap()) {
        const int from = on ? 2 : 1;
        const int to = on ? 1 : 2;
        p.setText(to, p.text(from));
        p.setText(from, QString());
    }
    library::OptionFlags::Write(library::programState().OptionFlags, library::OptionFlags::MainWindowWordWrap,
                       on ? QStringLiteral("1") : QStringLiteral("0"));
    if (Form2* w = f_.window)
        if (QAction* item = w->MenuItem(QStringLiteral("SET_T_W"))) item->setChecked(on);
    p.setWordWrap(on);
    Picture1MouseMove(0, false);
    Picture2MouseMove(0, false);
    Form2Resize();
}

// ------------------------------------------------- tree click, status path

void TQ5Form2BV::TreeNodeClick() {
    library::TitleModel& t = f_.titles;
    tryStep([&] { t.setShowTitle(0); });
    tryStep([&] {
        const QString key = t.tree.selectedKey();
        if (key == t.RootDirVString) return;
        SortListItem(key);
        t.RootDirVString = key;
        if (t.visible.count() > 0) {
            t.visible.select(1);
            ViewInformation(0);
        } else {
            f_.panes.clear();
        }
    });
    tryStep([&] { SetSelectPath(); });
}

int TQ5Form2BV::GetTreeIndex() { return f_.titles.tree.selected(); }

QString TQ5Form2BV::SelectPath() {
    library::TitleModel& t = f_.titles;
    QString path;
    QString title;
    tryStep([&] { path = t.tree.selectedKey(); });
    if (const int row = t.visible.selected()) {
        path = t.visible.at(row).SubItems(library::VisibleFolderKey);
        title = t.visible.at(row).Text;
    }
    if (title.isEmpty() && path != library::RootKey) path += QLatin1Char('\\');
    if (path == library::RootKey) path += title;
    else if (!title.isEmpty()) path += QLatin1Char('\\') + title;
    if (path == QLatin1String("\\")) path = library::RootKey;
    return path;
}

void TQ5Form2BV::SetSelectPath() {
    const QString path = SelectPath();
    if (f_.window) f_.window->SetStatusPath(path);
}

// ------------------------------------------- view options, command states

void TQ5Form2BV::SetForm2InfoEx() {
    Form2* w = f_.window;
    if (!w) return;
    tryStep([&] { small_windows::LoadFontSetting(w->TreeView1, QStringLiteral("TR"), false); });
    tryStep([&] { small_windows::LoadFontSetting(w->ListView1, QStringLiteral("LI"), true); });
    tryStep([&] { small_windows::LoadFontSetting(w->Text1, QStringLiteral("Da"), true); });
    tryStep([&] { small_windows::LoadFontSetting(w->Text2, QStringLiteral("DA"), true); });
    // Setting each check to the opposite and toggling it leaves exactly
    // the groups stored as 1 shown and checked.
    for (int n = 1; n <= 12; ++n) {
        const bool shown = formSetting(QStringLiteral("TOOLBAR-") + QString::number(n)) == 1;
        w->SetToolbarGroupChecked(n, !shown);
        Form2SetToolBar(n);
    }
    w->SetEngineMenuVisible(machineValue(QStringLiteral("WithBV")) == 1);
}

void TQ5Form2BV::Form2SetToolBar(int n) {
    Form2* w = f_.window;
    if (!w || n < 1 || n > 12) return;
    const bool checked = w->ToolbarGroupChecked(n);
    int first = 0, last = 0;
    ToolbarGroupButtons(n, first, last);
    SetForm2ButtonItem(first, last, !checked);
    w->SetToolbarGroupChecked(n, !checked);
    bool anyShown = false;
    for (int g = 1; g <= 8; ++g) anyShown = anyShown || w->ToolbarGroupChecked(g);
    w->SetToolbarVisible(anyShown);
    Form2Resize();
}

void TQ5Form2BV::SetForm2ButtonItem(int StartIndex, int EndIndex, bool visible) {
    Form2* w = f_.window;
    if (!w) return;
    for (int i = StartIndex; i <= EndIndex; ++i) w->SetToolbarButtonVisible(i, visible);
}

void TQ5Form2BV::SetForm2Info() {
    if (!f_.Enabled) return;
    Form2* w = f_.window;
    if (w) {
        bool clipboardText = false;
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboardText = !clipboard->text().isEmpty();
        for (const CommandTarget& target : CommandStates(ReadCommandConditions(f_, clipboardText)))
            tryStep([&] { w->SetCommandEnabled(target); });
        // Importing is offered unless the library is the signed-in user's.
        if (QAction* import = w->MenuItem(QStringLiteral("FILE_F"), 6))
            import->setEnabled(!library::programState().OpenedThroughSignIn);
        if (Form2Commands* commands = neighbours().commands) commands->SetForm2Info(*w);
    }
    tryStep([&] { SetSelectPath(); });
}

namespace SettingsTitles {

void Add(Form2State& form, const QString& title, const QString& data) {
    namespace ST = library::SettingsTitles;
    TQ5Form2BV(form).AddlistitemEx(title, ST::Kind, library::PassModule1::GetDateString(), ST::Renewal, data,
                                   QString(), QString(), QString(), ST::SystemFolderKey);
}

}  // namespace SettingsTitles
}  // namespace mainwin
