/*
 * Shows the folders below a save location as a tree and collects the picked ones as full paths in
 * a list. SetFolderView must run first: it fills the tree, the nodes_ map from key to tree item,
 * and Label2 with the root path. A pick, by menu or by drag, travels as a node key to
 * AddCheckoutFolder, which checks it against nodes_ and joins it to the root. showModal blocks
 * until the window is done, and the caller then reads chosen().
 */
#include "protect/checkout_picker.h"

#include <QCloseEvent>
#include <algorithm>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "small_windows/window_helpers.h"
#include "mainwin/main_window.h"
#include "platform/path_label.h"
#include "protect/checkout_folders.h"
#include "support/support_toolbox.h"

namespace protect {
namespace {

const QString Place = QStringLiteral("BV3");
constexpr int KeyRole = Qt::UserRole;

// A tree whose dragged node carries its key as plain text.
class FolderTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Only copied: a drag never takes a node out of the tree.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    // The text set here is what eventFilter looks up in nodes_ when the drag reaches the list. The
    // tree allows a single selection, so the first item is the dragged one; a null result starts
    // no drag.
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setText(items.first()->data(0, KeyRole).toString());
        return data;
    }
};

// Every node's children in name order, letter case aside.
void sortChildren(QTreeWidgetItem* item) {
    // The children are detached, sorted and put back as the same items, so the pointers held in
    // nodes_ stay valid. The stable sort keeps names that differ only in case in the order they
    // were listed.
    QList<QTreeWidgetItem*> children = item->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    item->addChildren(children);
    for (QTreeWidgetItem* child : children) sortChildren(child);
}

}  // namespace

BVFrm03::BVFrm03(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BVFrm03"));
    setWindowTitle(QStringLiteral("チェックアウトするフォルダを選択する"));
    auto* outer = new QVBoxLayout(this);

    Label1 = new QLabel(
        QStringLiteral("チェックアウトするフォルダを選択して、右クリック－[追加]を選択するか、"
                       "「チェックアウトリスト」へドラッグアンドドロップを行ってください。"),
        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    outer->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    outer->addWidget(Label2);

    auto* middle = new QHBoxLayout;
    outer->addLayout(middle, 1);
    TreeView1 = new FolderTree(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setDragEnabled(true);
    TreeView1->setDragDropMode(QAbstractItemView::DragOnly);
    TreeView1->setDefaultDropAction(Qt::CopyAction);
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(TreeView1, 1);

    auto* frame = new QGroupBox(QStringLiteral("チェックアウトするフォルダ"), this);
    auto* fv = new QVBoxLayout(frame);
    List1 = new QListWidget(frame);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAcceptDrops(true);
    List1->viewport()->setAcceptDrops(true);
    // Drag and drop events of a scrolling widget arrive at its viewport, so the filter sits there
    // and not on List1 itself.
    List1->viewport()->installEventFilter(this);
    List1->setContextMenuPolicy(Qt::CustomContextMenu);
    fv->addWidget(List1);
    middle->addWidget(frame, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Command1 = new QPushButton(QStringLiteral("ＯＫ"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    Command2 = new QPushButton(QStringLiteral("キャンセル"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    outer->addLayout(buttons);

    CHECKOUT_ = new QMenu(this);
    CHECKOUT_->setObjectName(QStringLiteral("CHECKOUT_"));
    CHECKOUT_1 = CHECKOUT_->addAction(QStringLiteral("チェックアウトフォルダの追加(&A)"));
    CHECKOUT_1->setObjectName(QStringLiteral("CHECKOUT_1"));
    UNCHECKOUT_ = new QMenu(this);
    UNCHECKOUT_->setObjectName(QStringLiteral("UNCHECKOUT_"));
    UNCHECKOUT_2 = UNCHECKOUT_->addAction(QStringLiteral("チェックアウトフォルダからはずす(&D)"));
    UNCHECKOUT_2->setObjectName(QStringLiteral("UNCHECKOUT_2"));

    // done() only hides the window and ends exec(); List1 keeps its entries for chosen().
    connect(Command1, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(Command2, &QPushButton::clicked, this, [this] { cancel(); });
    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { CHECKOUT_->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connect(List1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { UNCHECKOUT_->popup(List1->viewport()->mapToGlobal(pos)); });
    connect(CHECKOUT_1, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* node = TreeView1->currentItem())
            AddCheckoutFolder(node->data(0, KeyRole).toString());
    });
    connect(UNCHECKOUT_2, &QAction::triggered, this, [this] {
        const int row = List1->currentRow();
        // takeItem hands the item over to the caller, so it has to be deleted here. The row is -1
        // while nothing is current.
        if (List1->count() > 0 && row >= 0) delete List1->takeItem(row);
    });

    resize(600, 420);
    small_windows::LoadFormPosition(this, Place, false);
}

// The accepting paths store no position themselves, so it is stored here, while the dialog part of
// the object still exists.
BVFrm03::~BVFrm03() { small_windows::SaveFormPosition(this, Place); }

void BVFrm03::SetFolderView(const QString& folder) {
    // The list's entries are this root followed by a relative path, so a
    // folder ends with its separator. A container file stays as it is: it
    // is offered whole.
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')) && support::SupportClass1().CheckFolderExists(path))
        path += QLatin1Char('/');
    // Listed before anything is cleared: when this throws, the old tree, nodes_ and the label
    // still belong together.
    const QVector<FolderNode> nodes = FolderViewNodes(path);
    TreeView1->clear();
    // clear() has deleted the items these pointers lead to, so the map must be emptied with the
    // tree.
    nodes_.clear();
    QIcon icon(style()->standardIcon(QStyle::SP_DirClosedIcon));
    icon.addPixmap(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16), QIcon::Selected);
    for (const FolderNode& n : nodes) {
        // Parents come first in nodes, so the lookup finds "ROOT\A/" before "ROOT\A/B/" is added.
        // The root's empty parent key matches no node, which gives null and makes it a top-level
        // item.
        QTreeWidgetItem* parent = nodes_.value(n.parentKey);
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TreeView1);
        item->setText(0, n.text);
        item->setData(0, KeyRole, n.key);
        item->setIcon(0, icon);
        nodes_.insert(n.key, item);
    }
    if (QTreeWidgetItem* root = nodes_.value(RootNodeKey)) {
        sortChildren(root);
        root->setExpanded(true);
    }
    TreeView1->setVisible(true);
    // The label is more than display: AddCheckoutFolder reads the root back from it, so it must
    // show the very path the keys were cut from.
    platform::showPath(Label2, path);
}

void BVFrm03::showModal(QWidget* owner) {
    // Calling setParent without flags would clear the window type and embed the dialog in its
    // owner; passing Qt::Dialog keeps it a window of its own.
    if (owner) setParent(owner, windowFlags() | Qt::Dialog);
    setModal(true);
    exec();
}

QStringList BVFrm03::chosen() const {
    QStringList out;
    for (int i = 0; i < List1->count(); ++i) out << List1->item(i)->text();
    return out;
}

// Root "/d/" and key "ROOT\A/B/" add "/d/A/B/"; the root node's own key adds "/d/", the whole
// folder. A folder picked twice is listed twice.
void BVFrm03::AddCheckoutFolder(const QString& key) {
    if (!nodes_.contains(key)) return;
    List1->addItem(FolderOfNode(platform::shownPath(Label2), key));
}

void BVFrm03::cancel() {
    small_windows::SaveFormPosition(this, Place);
    // Emptied before done() ends exec(), so a caller that looks only at chosen() finds nothing
    // picked.
    List1->clear();
    done(QDialog::Rejected);
}

// Escape reaches a QDialog through reject(), so it must empty the list just as the cancel button
// does.
void BVFrm03::reject() { cancel(); }

void BVFrm03::closeEvent(QCloseEvent* event) {
    // The close box keeps the collected list, as "ＯＫ" does.
    event->ignore();
    // QDialog's own close handling would go through reject() and lose the list, hence the ignored
    // event and the explicit accept.
    done(QDialog::Accepted);
}

bool BVFrm03::eventFilter(QObject* watched, QEvent* event) {
    if (watched == List1->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves the two.
            auto* drag = static_cast<QDropEvent*>(event);
            // Only text that is a key of the present tree is welcome; other text, such as a word
            // dragged from an editor, is refused while still hovering.
            if (drag->mimeData()->hasText() && nodes_.contains(drag->mimeData()->text())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // Returning true keeps the list's own drag handling from overruling the answer just
            // given.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // No check is needed here, since AddCheckoutFolder passes over text that is no node
            // key.
            AddCheckoutFolder(drop->mimeData()->text());
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

std::unique_ptr<CheckoutPicker> MakeBVFrm03() {
    // The returned pointer deletes the window, which then leaves its parent's child list. It must
    // do so before the parent is destroyed, or both would delete it.
    return std::make_unique<BVFrm03>(mainwin::Form2::instance());
}

}  // namespace protect
