#pragma once
// BVFrm03: the window in which the user picks the sub-folders of a
// protected folder that a selective check-out restores. The folder and its
// sub-folders stand in a tree; the user collects folders into the
// check-out list by the tree's context menu or by dragging nodes onto the
// list. "ＯＫ" and the close box only hide the window, so the caller reads
// the list; "キャンセル" hands back an empty list.
#include <QDialog>
#include <QHash>

#include "protect/protect_services.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace protect {

class BVFrm03 : public QDialog, public CheckoutPicker {
    Q_OBJECT
public:
    explicit BVFrm03(QWidget* parent = nullptr);
    // The caller's final unload: keeps the window's place.
    ~BVFrm03() override;

    // CheckoutPicker. Fills the tree with path and its sub-folders, each
    // node's children sorted; throws vb::Error when the folders cannot be
    // listed.
    void SetFolderView(const QString& path) override;
    void showModal(QWidget* owner) override;
    QStringList chosen() const override;

    // Adds the folder of a tree node to the check-out list; a key that is
    // no node of the tree adds nothing.
    void AddCheckoutFolder(const QString& key);

    QTreeWidget* TreeView1;
    QLabel* Label1;
    QLabel* Label2;
    QListWidget* List1;
    QPushButton* Command1;
    QPushButton* Command2;
    QMenu* CHECKOUT_;
    QAction* CHECKOUT_1;
    QMenu* UNCHECKOUT_;
    QAction* UNCHECKOUT_2;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancel();
    QHash<QString, QTreeWidgetItem*> nodes_;
};

// Makes the program's picker, owned by the main window.
std::unique_ptr<CheckoutPicker> MakeBVFrm03();

}  // namespace protect
