#pragma once
// Qt item models over the title model, for the main window's views: the
// folder tree (the root with its folders below it, sorted by name) and the
// title list of the selected folder (five columns). They hold no data of
// their own and follow every change of the lists they show; a refill of
// the title list is one model reset, whatever its size.
#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QIcon>
#include <QVector>

#include "library/title_model.h"
#include "small_windows/shared_services.h"

namespace mainwin {

// The tree's image list: images 1 to 8 (closed and open folder of the
// ordinary, "$System", "$Receive" and "$Send" folders).
QIcon folderImage(int image);

class FolderTreeItemModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeItemModel(library::FolderTree& tree, QObject* parent = nullptr);

    // The item of a node (1-based creation position); invalid for 0.
    QModelIndex indexOfNode(int node) const;
    // The node of an item; 0 for an invalid one.
    int nodeOf(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    library::FolderTree& tree_;
    QVector<int> children_;  // nodes below the root, in shown order
};

class TitleListItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TitleListItemModel(library::VisibleList& list, QObject* parent = nullptr);

    // "タイトル", "種類", "更新日", "監視", "フォルダ"
    static const QStringList& columnHeaders();
    // The columns' first widths (twips), as the settings' reset writes them.
    static constexpr const int (&DefaultColumnTwips)[5] = small_windows::TQClass1::DefaultListColumnTwips;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    library::VisibleList& list_;
};

// The nine column headers of the master list: "タイトル", "種類",
// "E-mail", "パスワード", "更新日", "監視", "備考", "パラメータ", "フォルダ".
const QStringList& masterColumnHeaders();

}  // namespace mainwin
