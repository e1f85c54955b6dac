// Form2: the main window's own handling of the folder tree and the title
// list: renaming a folder in place, the context menus, dropping a title on
// a folder and the arrow keys of the list.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeView>

#include "mainwin/main_window.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"

namespace mainwin {
namespace {

constexpr int KeyUp = 38, KeyDown = 40;

// Keys other than the two arrows become 0, and interactionEvent still passes that 0 on to
// ListKeyUp.
int keyCodeOf(int qtKey) {
    if (qtKey == Qt::Key_Up) return KeyUp;
    if (qtKey == Qt::Key_Down) return KeyDown;
    return 0;
}

}  // namespace

// Lays a line edit over the selected folder's row. A non-null labelEdit_ means a rename is under
// way, so a second call does nothing. The edit ends in finishFolderRename, reached by Return here
// and by Esc or loss of focus through interactionEvent.
void Form2::beginFolderRename() {
    if (labelEdit_) return;
    bool cancel = false;
    TQ5Form2BV(state_).TreeBeforeLabelEdit(cancel);
    if (cancel) return;
    const int node = state_.titles.tree.selected();
    const QModelIndex index = treeModel_->indexOfNode(node);
    if (!index.isValid()) return;
    // Scrolls first because visualRect depends on the scroll position.
    TreeView1->scrollTo(index);
    labelEdit_ = new QLineEdit(TreeView1->viewport());
    labelEdit_->setObjectName(QStringLiteral("TreeView1_LabelEdit"));
    labelEdit_->setText(state_.titles.tree.at(node).Text);
    // The selection can move before the edit ends, so the key is kept for finishFolderRename to
    // compare.
    labelEditKey_ = state_.titles.tree.at(node).Key;
    QRect r = TreeView1->visualRect(index);
    // Widens the editor to the viewport's right edge: a row 60 wide starting at 20 in a viewport
    // of 200 gets max(60, 180) = 180.
    r.setWidth(std::max(r.width(), TreeView1->viewport()->width() - r.left()));
    labelEdit_->setGeometry(r);
    labelEdit_->installEventFilter(this);
    connect(labelEdit_, &QLineEdit::returnPressed, this, [this] { finishFolderRename(true); });
    labelEdit_->show();
    labelEdit_->selectAll();
    labelEdit_->setFocus();
}

void Form2::finishFolderRename(bool apply) {
    if (!labelEdit_) return;
    QLineEdit* edit = labelEdit_;
    // Cleared before the editor is hidden, since hiding takes its focus away. The FocusOut this
    // causes, or a finish already queued, then finds no editor, and the name is applied once.
    labelEdit_ = nullptr;
    const QString name = edit->text();
    edit->hide();
    // Deleted later because this can run inside the editor's own signal or event.
    edit->deleteLater();
    TreeView1->setFocus();
    if (!apply) return;
    // Leaving the editor by clicking another folder drops the edit: the
    // name applies only to the folder it was typed for.
    const library::FolderTree& tree = state_.titles.tree;
    if (tree.selected() == 0 || tree.at(tree.selected()).Key != labelEditKey_) return;
    try {
        bool cancel = false;
        TQ5Form2BV bv(state_);
        bv.TreeAfterLabelEdit(cancel, name);
        if (!cancel) bv.SetSelectPath();
    } catch (const std::exception& e) {
        reportError(e);
    }
}

// True consumes the event, false lets Qt go on with it. Exceptions are caught and reported here
// because they must not travel through Qt's event dispatch.
bool Form2::interactionEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    try {
        // The in-place folder name: Esc drops it, leaving it applies it.
        if (labelEdit_ && watched == labelEdit_) {
            if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                finishFolderRename(false);
                return true;
            }
            if (type == QEvent::FocusOut) {
                // Waits one turn of the event loop, so that a click on another folder can move the
                // selection first and the key check in finishFolderRename sees it.
                QTimer::singleShot(0, this, [this] { finishFolderRename(true); });
                return false;
            }
            return false;
        }

        if (watched == TreeView1 && type == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
            beginFolderRename();
            return true;
        }

        if (watched == ListView1 && type == QEvent::KeyRelease) {
            TQ5Form2BV(state_).ListKeyUp(keyCodeOf(static_cast<QKeyEvent*>(event)->key()));
            return false;
        }

        // Mouse and drag events arrive at the viewport, while the key events above go to the view
        // itself.
        if (watched == TreeView1->viewport()) {
            library::FolderTree& tree = state_.titles.tree;
            // Gives 0 where no folder lies under the point.
            auto nodeAt = [this](const QPoint& p) { return treeModel_->nodeOf(TreeView1->indexAt(p)); };
            if (type == QEvent::MouseButtonRelease) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton) {
                    // The folder under the pointer is selected before the menu opens; a click on
                    // empty space keeps the current selection.
                    if (tree.count() > 0)
                        if (const int node = nodeAt(mouse->position().toPoint())) tree.select(node);
                    if (QMenu* menu = Menu(QStringLiteral("FOR_F")))
                        menu->popup(mouse->globalPosition().toPoint());
                }
                return false;
            }
            if (type == QEvent::DragEnter || type == QEvent::DragMove) {
                // QDragEnterEvent derives from QDragMoveEvent, so the one cast serves both events.
                auto* drag = static_cast<QDragMoveEvent*>(event);
                if (drag->source() != ListView1) return false;
                // The folder the drag started from, to return to when it
                // leaves the tree again.
                if (type == QEvent::DragEnter && state_.OleOk < 1)
                    state_.OleOk = std::max(1, tree.selected());
                // The selection follows the pointer during the drag, which is why the start folder
                // has to be remembered in OleOk.
                if (const int node = nodeAt(drag->position().toPoint())) tree.select(node);
                drag->acceptProposedAction();
                return true;
            }
            if (type == QEvent::DragLeave) {
                // A drag begun in folder 3 that passes over folder 5 and leaves the tree selects 3
                // again. The range check skips a number that is not a node of the tree.
                if (state_.OleOk >= 1 && state_.OleOk <= tree.count()) tree.select(state_.OleOk);
                // Entering again takes the start folder afresh; a later
                // drag (maybe from another folder) never returns here.
                state_.OleOk = 0;
                return true;
            }
            if (type == QEvent::Drop) {
                auto* drop = static_cast<QDropEvent*>(event);
                if (drop->source() != ListView1) state_.OleOk = 0;
                // The drag ends with the drop, also when it was refused.
                struct DragComplete {
                    Form2State& state;
                    // Runs after TreeOLEModule has finished with OleOk, and also when it throws.
                    ~DragComplete() { state.OleOk = 0; }
                } complete{state_};
                TQ5Form2BV(state_).TreeOLEModule(nodeAt(drop->position().toPoint()));
                drop->acceptProposedAction();
                return true;
            }
            return false;
        }

        if (watched == ListView1->viewport() && type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                const QModelIndex index = ListView1->indexAt(mouse->position().toPoint());
                // View rows count from 0, the visible list from 1.
                if (index.isValid()) state_.titles.visible.select(index.row() + 1);
                if (QMenu* menu = Menu(QStringLiteral("TITLE_O_")))
                    menu->popup(mouse->globalPosition().toPoint());
            }
            // Any value below 1 makes the next DragEnter record its start folder anew.
            state_.OleOk = -1;
            return false;
        }
    } catch (const std::exception& e) {
        reportError(e);
        return false;
    }
    return false;
}

}  // namespace mainwin
