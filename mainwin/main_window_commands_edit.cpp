// TQ5Form2BV: the title and folder commands of the Edit menu and the folder
// tree's reactions to a rename, a dropped title and the arrow keys.
#include <QStringList>

#include "library/library_format.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"

namespace mainwin {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int KeyUp = 38, KeyDown = 40;

int flag(int position) { return library::OptionFlags::Read(library::programState().OptionFlags, position); }

TitleEditorForm* titleEditor() {
    auto& make = neighbours().TitleEditor;
    return make ? make() : nullptr;
}

// Folders whose name stays as it is (compared upper-cased).
bool fixedFolderName(const QString& text) {
    const QString t = library::caseKey(text);
    return t == library::RootNodeText || t == QLatin1String("$SYSTEM") || t == QLatin1String("$DATA") ||
           t == QLatin1String("$RECEIVE");
}

// Names the program gives its own folders: no other folder may take them,
// with blanks around them either (the tree shows them alike).
bool reservedFolderName(const QString& text) {
    const QString name = text.trimmed();
    return fixedFolderName(name) || library::caseKey(name) == QLatin1String("$SEND");
}

// A folder name the library file cannot hold (a TAB separates its fields,
// and it stores CP932 text) is refused where it is typed, not at the next
// save; so is a "\", which would split the folder's key in two.
bool refuseUnstorableFolderName(const QString& name) {
    if (library::PassModule1::IsStorableText(name) && !name.contains(QLatin1Char('\\'))) return false;
    platform::msgBox(QStringLiteral("[") + name + QStringLiteral("] には、フォルダ名に使用できない文字が含まれています。") +
                         kCrLf + QStringLiteral("他のフォルダ名を指定してください。"),
                     platform::vbExclamation, QStringLiteral("再設定の要求"));
    return true;
}

// A name the program keeps for its own folders is refused where it is
// typed, for a new folder as for a renamed one.
bool refuseReservedFolderName(const QString& name) {
    if (!reservedFolderName(name)) return false;
    platform::msgBox(QStringLiteral("[") + name + QStringLiteral("] はシステムで使用するフォルダ名です。") + kCrLf +
                         QStringLiteral("他のフォルダ名を指定してください。"),
                     platform::vbExclamation, QStringLiteral("再設定の要求"));
    return true;
}

}  // namespace

// ------------------------------------------------------------ title commands

void TQ5Form2BV::EditMenuIV(int16_t index) {
    Form2Neighbours& nb = neighbours();
    library::TitleModel& t = f_.titles;
    switch (index) {
    case 1: {  // view
        const int m = ViewInformation(-1);
        if (m > 0 && nb.ShowTitleReference) {
            const bool hide = flag(library::OptionFlags::TitleEditorAlone) != 0 && f_.window;
            if (hide) f_.window->hide();
            try {
                nb.ShowTitleReference(m, f_.window);
            } catch (...) {
                // No reference window to give the main window back later.
                if (hide) f_.window->show();
                throw;
            }
        }
        break;
    }
    case 3: {  // add
        TitleEditorForm* ed = titleEditor();
        if (!ed) break;
        library::programState().TitleEditMode = 0;
        ed->setCaption(QStringLiteral("新しいタイトル追加"));
        // The new title goes into the folder selected now.
        ed->setEditedTitle(0, t.tree.selected() > 0 ? t.tree.selectedKey() : QString());
        ShowForm3();
        ed->SetNowLoding(true);
        int16_t counter = 0;
        ed->ShowTemp(counter);
        ed->SetNowLoding(false);
        break;
    }
    case 4: {  // edit
        const int m = ViewInformation(-1);
        if (m <= 0) break;
        if (TitleStyleOf(t.master.at(m).SubItems(library::TitleKind)) != StyleOther) {
            // Protected-folder titles have their own editor; the command
            // states stay as they are.
            if (nb.EditEncodeTit) nb.EditEncodeTit(m);
            return;
        }
        TitleEditorForm* ed = titleEditor();
        if (!ed) break;
        library::programState().TitleEditMode = 2;
        ed->setCaption(QStringLiteral("タイトル編集"));
        ShowInformation();
        break;
    }
    case 5: {  // delete
        const int row = t.visible.selected();
        if (row <= 0) break;
        // The row to delete is the record the user selected, found by its
        // id: titles of the same name (in other folders, or differing in
        // letter case only) are never taken instead.
        const library::RecordId id = t.visible.at(row).id;
        const int answer = platform::msgBox(
            QStringLiteral("このタイトルを削除してよろしいですか？\u3000削除すると二度と元に戻せません。") +
                kCrLf + QStringLiteral("それでも構いませんか？"),
            platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
            QStringLiteral("操作の確認"));
        if (answer != platform::vbYes) break;
        const int m = t.master.indexOfId(id);
        if (m == 0) break;  // already gone
        t.master.removeAt(m);
        t.setChanged(true);
        const QString key = t.tree.selectedKey();
        SortListItem(key);
        t.RootDirVString = key;
        // The panes never go on showing the deleted title.
        t.setShowTitle(0);
        if (t.visible.count() > 0) ViewInformation(0);
        else f_.panes.clear();
        break;
    }
    default: break;
    }
    SetForm2Info();
}

// ----------------------------------------------------------- folder commands

void TQ5Form2BV::FolderIV(int16_t index) {
    library::TitleModel& t = f_.titles;
    switch (index) {
    case 1: {  // add
        for (;;) {
            const std::optional<QString> name = platform::dialogs().inputBox(
                QStringLiteral("追加するフォルダ名を入力してください。"), QStringLiteral("フォルダの追加"),
                QString());
            if (!name || name->isEmpty()) break;
            if (refuseUnstorableFolderName(*name) || refuseReservedFolderName(*name)) continue;
            if (!MakeFolderLib(*name)) {
                // The new folder is selected and on show, still empty.
                const QString key = t.tree.selectedKey();
                SortListItem(key);
                t.RootDirVString = key;
                f_.panes.clear();
                SetSelectPath();
                break;
            }
            platform::msgBox(QStringLiteral("すでにフォルダ同名のフォルダが存在しています。"),
                             platform::vbExclamation, QStringLiteral("再設定の要求"));
        }
        break;
    }
    case 2:  // rename: the tree edits the label in place
        if (f_.window) f_.window->beginFolderRename();
        break;
    case 4: {  // delete with its titles
        // The settings titles and the key-recovery title live in "$System":
        // the program needs that folder, as it needs its name.
        if (library::caseKey(t.tree.selectedKey()) == library::caseKey(library::RootKey + QStringLiteral("$System"))) {
            platform::msgBox(QStringLiteral("このフォルダは削除できません。"), platform::vbExclamation,
                             QStringLiteral("処理の中止"));
            return;
        }
        const int answer = platform::msgBox(
            QStringLiteral("フォルダの中にあるファイルはすべて削除されてしまいます。") + kCrLf +
                QStringLiteral("削除後は二度とタイトルを復活することが出来なくなります。") + kCrLf +
                QStringLiteral("このフォルダを削除しますか？"),
            // Like the title deletion, Enter keeps what cannot be restored.
            platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2,
            QStringLiteral("確認の要求"));
        if (answer != platform::vbYes) return;
        const QString key = t.tree.selectedKey();
        if (key != library::RootKey) {
            t.master.removeFolder(key);
            t.tree.removeAt(GetTreeIndex());
            t.tree.select(t.tree.count() > 0 ? 1 : 0);
            // The removed titles must leave the list even when the root
            // was on show already.
            t.RootDirVString.clear();
            TreeNodeClick();
            // The deletion is a change to save like any other.
            t.setChanged(true);
        }
        break;
    }
    default: break;
    }
    SetForm2Info();
    ViewInformation(-1);
}

// -------------------------------------------------------------- tree events

void TQ5Form2BV::TreeOLEModule(int hitNode) {
    library::TitleModel& t = f_.titles;
    if (f_.OleOk != 0) {
        const int target = t.tree.selected();
        const QString key = t.tree.selectedKey();
        const int m = ViewInformation(-1);
        // A title dropped on its own folder stays where it is.
        const bool ownFolder = m > 0 && library::caseKey(t.master.at(m).SubItems(library::FolderKey)) == library::caseKey(key);
        if (key != library::RootKey && m > 0 && !ownFolder) {
            const QString name = t.master.at(m).Text;
            int found = 0;
            if (GetTitleList(key, name, found)) {
                platform::msgBox(QStringLiteral("移動先フォルダに同一のタイトルが存在します。"),
                                 platform::vbExclamation, QStringLiteral("処理の中止"));
                // Nothing moved: the tree goes back to the folder on show
                // (the target stays selected when none is).
                t.tree.select(target);
                SelectTree(t.RootDirVString);
                return;
            }
            t.master.setField(m, library::FolderKey, key);
            // The moved title is saved in its new folder.
            t.setChanged(true);
            t.tree.select(target);
            SortListItem(t.tree.selectedKey());
            t.RootDirVString = key;
            // The moved title stays the selected one, now in its new folder.
            const int row = t.visible.indexOfId(t.master.at(m).id);
            if (row > 0) t.visible.select(row);
            ViewInformation(0);
            SetForm2Info();
        } else {
            // Nothing moves onto the root or onto the title's own folder:
            // the drag-over selection goes back to the folder whose titles
            // are listed.
            SelectTree(t.RootDirVString);
        }
    } else if (hitNode > 0 && hitNode <= t.tree.count()) {
        t.tree.select(hitNode);
    }
    f_.OleOk = 0;
}

void TQ5Form2BV::TreeBeforeLabelEdit(bool& Cancel) {
    const library::FolderTree& tree = f_.titles.tree;
    const int node = tree.selected();
    if (node == 0) {
        Cancel = true;
        return;
    }
    // The root keeps its key whatever text it shows.
    if (tree.at(node).Key == library::RootKey || fixedFolderName(tree.at(node).Text)) {
        platform::msgBox(QStringLiteral("このフォルダの名称は変更できません。"), platform::vbExclamation,
                         QStringLiteral("処理の中止"));
        Cancel = true;
    }
}

void TQ5Form2BV::TreeAfterLabelEdit(bool& Cancel, const QString& NewString) {
    library::TitleModel& t = f_.titles;
    const int node = t.tree.selected();
    // A cleared label leaves folder and titles as they are.
    // The same name as it was: nothing to rename.
    if (NewString.isEmpty() || node == 0 || t.tree.at(node).Key == library::RootKey || t.tree.at(node).Text == NewString) {
        Cancel = true;
        return;
    }
    if (refuseUnstorableFolderName(NewString)) {
        Cancel = true;
        return;
    }
    const QString wanted = library::caseKey(NewString);
    for (int i = 1; i <= t.tree.count(); ++i) {
        // The folder itself may take its own name in other letter case.
        if (i == node || library::caseKey(t.tree.at(i).Text) != wanted) continue;
        platform::msgBox(QStringLiteral("[") + NewString + QStringLiteral("] はすでに使用されています。") +
                             kCrLf + QStringLiteral("他のフォルダ名を指定してください。"),
                         platform::vbExclamation, QStringLiteral("再設定の要求"));
        Cancel = true;
        return;
    }
    if (refuseReservedFolderName(NewString)) {
        Cancel = true;
        return;
    }
    const QString oldKey = t.tree.at(node).Key;
    const QString newKey = library::RootKey + NewString;
    const QString oldUpper = library::caseKey(oldKey);
    for (int i = 1; i <= t.master.count(); ++i)
        if (library::caseKey(t.master.at(i).SubItems(library::FolderKey)) == oldUpper)
            t.master.setField(i, library::FolderKey, newKey);
    t.tree.setKey(node, newKey);
    t.tree.setText(node, NewString);
    if (library::caseKey(t.RootDirVString) == oldUpper) t.RootDirVString = newKey;
    // The titles' new folder key is saved with the library.
    t.setChanged(true);
}

void TQ5Form2BV::ListKeyUp(int KeyCode) {
    if (KeyCode == KeyUp || KeyCode == KeyDown) f_.titles.setShowTitle(0);
    ViewInformation(0);
}

}  // namespace mainwin
