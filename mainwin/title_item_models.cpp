/*
 * Presents the folder tree and the visible title list to Qt's views and paints the folder icons.
 * Nodes and list entries are numbered from 1 and Qt rows from 0, so positions shift by one where
 * they cross. The lists' signals come in pairs around a change and are passed on as Qt's begin and
 * end calls, which must enclose the change for views to stay consistent. The tree model caches the
 * sorted order of the folders and renews it at each reset; the title model reads its list
 * directly.
 */
#include "mainwin/title_item_models.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mainwin {
namespace {

// A folder drawn in the colour of its kind; the open one (the selected
// image) with its flap lifted.
QPixmap drawFolder(const QColor& colour, bool open) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(170), 1));
    p.setBrush(colour.darker(115));
    // Coordinates ending in .5 centre the one-pixel outline on whole pixels, which keeps straight
    // edges sharp under antialiasing.
    p.drawRoundedRect(QRectF(1.5, 3.5, 6, 3), 1, 1);   // tab
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 10), 1, 1);  // back
    p.setBrush(colour);
    if (open) {
        QPainterPath flap;
        flap.moveTo(3.5, 7.5);
        flap.lineTo(15.5, 7.5);
        flap.lineTo(13.5, 14.5);
        flap.lineTo(1.5, 14.5);
        flap.closeSubpath();
        p.drawPath(flap);
    } else {
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 8), 1, 1);
    }
    return pixmap;
}

}  // namespace

QIcon folderImage(int image) {
    // Built on the first call, which must come after the GUI application exists because pixmaps
    // need it. Each colour adds its closed image and then its open one, so image 6 is the third
    // colour, open.
    static const QVector<QIcon> images = [] {
        const QColor colours[4] = {QColor(0xF2, 0xC9, 0x4C), QColor(0x9A, 0xA4, 0xAE),
                                   QColor(0x6C, 0xBF, 0x6C), QColor(0x5B, 0x9B, 0xE6)};
        QVector<QIcon> v;
        for (const QColor& c : colours) {
            v.append(QIcon(drawFolder(c, false)));
            v.append(QIcon(drawFolder(c, true)));
        }
        return v;
    }();
    // Numbers outside the set, such as 0 or 9, give an empty icon.
    if (image < 1 || image > images.size()) return QIcon();
    return images[image - 1];
}

// ------------------------------------------------------ FolderTreeItemModel

FolderTreeItemModel::FolderTreeItemModel(library::FolderTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), children_(tree.sortedChildren()) {
    connect(&tree_, &library::FolderTree::aboutToReset, this, [this] { beginResetModel(); });
    // The order is renewed before endResetModel, since views ask for rows as soon as the reset
    // ends.
    connect(&tree_, &library::FolderTree::reset, this, [this] {
        children_ = tree_.sortedChildren();
        endResetModel();
    });
    // The selected node shows its selected image.
    connect(&tree_, &library::FolderTree::selectionChanged, this, [this] {
        // The signal is not used to tell which node lost the selection, so the icons of the root
        // and of all its children are reported. A dataChanged range must lie under one parent,
        // hence two signals.
        if (tree_.count() == 0) return;
        emit dataChanged(indexOfNode(1), indexOfNode(1), {Qt::DecorationRole});
        // Without children the last row would be -1 and the range invalid.
        if (children_.isEmpty()) return;
        emit dataChanged(index(0, 0, indexOfNode(1)), index(int(children_.size()) - 1, 0, indexOfNode(1)),
                         {Qt::DecorationRole});
    });
}

// The node number travels in the index's internal id, where nodeOf reads it back. The row is the
// node's place in the sorted order: with children_ holding 3, 2, node 2 is at row 1. A node
// missing from children_ gives an invalid index.
QModelIndex FolderTreeItemModel::indexOfNode(int node) const {
    if (node < 1 || node > tree_.count()) return {};
    if (node == 1) return createIndex(0, 0, quintptr(1));
    const int row = int(children_.indexOf(node));
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(node));
}

int FolderTreeItemModel::nodeOf(const QModelIndex& index) const {
    // The internal id of another model's index would not be a node number.
    if (!index.isValid() || index.model() != this) return 0;
    return int(index.internalId());
}

// The tree has two levels: node 1 is the sole top-level row, and rows below it come from
// children_. A folder under the root has no rows of its own.
QModelIndex FolderTreeItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    if (!parent.isValid()) return (row == 0 && tree_.count() > 0) ? createIndex(0, 0, quintptr(1)) : QModelIndex();
    if (nodeOf(parent) != 1 || row >= children_.size()) return {};
    return createIndex(row, 0, quintptr(children_[row]));
}

QModelIndex FolderTreeItemModel::parent(const QModelIndex& child) const {
    const int node = nodeOf(child);
    // The root and invalid indexes have no parent; every other node hangs directly under the root.
    if (node <= 1) return {};
    return createIndex(0, 0, quintptr(1));
}

int FolderTreeItemModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return tree_.count() > 0 ? 1 : 0;
    return nodeOf(parent) == 1 ? int(children_.size()) : 0;
}

int FolderTreeItemModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FolderTreeItemModel::data(const QModelIndex& index, int role) const {
    const int node = nodeOf(index);
    // The range check comes before at(), so an invalid index or a node number beyond the tree
    // yields an empty value.
    if (node < 1 || node > tree_.count()) return {};
    const library::FolderNode& n = tree_.at(node);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return n.Text;
    case Qt::DecorationRole:
        return folderImage(tree_.selected() == node ? n.SelectedImage : n.Image);
    default:
        return {};
    }
}

// ------------------------------------------------------- TitleListItemModel

TitleListItemModel::TitleListItemModel(library::VisibleList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    connect(&list_, &library::VisibleList::aboutToReset, this, [this] { beginResetModel(); });
    connect(&list_, &library::VisibleList::reset, this, [this] { endResetModel(); });
    // The list announces the 1-based position, so an insertion at 1 becomes Qt row 0. Begin must
    // come before the list grows and end after it.
    connect(&list_, &library::VisibleList::aboutToInsert, this,
            [this](int index) { beginInsertRows({}, index - 1, index - 1); });
    connect(&list_, &library::VisibleList::rowInserted, this, [this] { endInsertRows(); });
    connect(&list_, &library::VisibleList::aboutToRemove, this,
            [this](int index) { beginRemoveRows({}, index - 1, index - 1); });
    connect(&list_, &library::VisibleList::rowRemoved, this, [this] { endRemoveRows(); });
    // Columns run from 0 to VisibleFieldCount inclusive, so the range covers the whole row.
    connect(&list_, &library::VisibleList::rowChanged, this, [this](int index) {
        emit dataChanged(this->index(index - 1, 0), this->index(index - 1, library::VisibleFieldCount));
    });
}

const QStringList& TitleListItemModel::columnHeaders() {
    static const QStringList headers = {QStringLiteral("タイトル"), QStringLiteral("種類"),
                                        QStringLiteral("更新日"), QStringLiteral("監視"),
                                        QStringLiteral("フォルダ")};
    return headers;
}

int TitleListItemModel::rowCount(const QModelIndex& parent) const {
    // A table has no rows below its cells, so a valid parent gives 0.
    return parent.isValid() ? 0 : list_.count();
}

int TitleListItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : library::VisibleFieldCount + 1;
}

Qt::ItemFlags TitleListItemModel::flags(const QModelIndex& index) const {
    // A row can be dragged onto a folder of the tree.
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QVariant TitleListItemModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.count()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    // Row 0 reads list entry 1, while the column is passed unshifted as the field number.
    return list_.at(index.row() + 1).field(index.column());
}

QVariant TitleListItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= columnHeaders().size()) return {};
    return columnHeaders()[section];
}

const QStringList& masterColumnHeaders() {
    static const QStringList headers = {
        QStringLiteral("タイトル"), QStringLiteral("種類"),   QStringLiteral("E-mail"),
        QStringLiteral("パスワード"), QStringLiteral("更新日"), QStringLiteral("監視"),
        QStringLiteral("備考"),     QStringLiteral("パラメータ"), QStringLiteral("フォルダ")};
    return headers;
}

}  // namespace mainwin
