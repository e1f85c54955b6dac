#pragma once
// Wizard01: the encryption wizard "暗号化ウィザード": page 0 lists the folders and
// files to encrypt (the visible ListView1 and the row store ListView2,
// parallel by row), page 1 takes the password and starts the run. A column
// of six label buttons, two page tabs, a context menu on the list and drops
// from the file manager build the list.
#include <QList>
#include <QString>
#include <QStringList>

#include "engineui/encrypt_rows.h"
#include "engineui/item_list_wizard.h"

namespace engineui {

class Wizard01 : public ItemListWizard {
    Q_OBJECT
public:
    // The wizard's one instance, loaded when first used.
    static Wizard01* instance();
    // The loaded instance, or nullptr.
    static Wizard01* loaded();

    // Turns the passed path list into rows appended to the list.
    void GetCommandIng(bool flag);
    // The first row (from 1) with this target and save location, compared
    // without regard to case; 0 when none.
    int GetChannelList(const QString& target, const QString& save);
    // Stores the passed text; a password (not beginning with NUL) goes
    // into both password boxes.
    void SetPassing(const QString& text);
    void ChooseSaveFolder();

    // The rows of the store list, and changes that keep both lists
    // parallel (rows from 1).
    QList<EncryptRow> rows() const;
    void appendRow(const EncryptRow& row);
    void removeRow(int index) override;
    void setRows(const QList<EncryptRow>& rows);
    int rowCount() const override;

    // Handlers, callable by tests as the events would call them.
    void startClicked() override;            // Command7: the run
    void buttonClicked(int index) override;  // Label1(index)
    void tabClicked(int index) override;     // Label2(index)
    void menuClicked(int index) override;    // MENUING_1(index)
    void unifyClicked(int entry);            // TOITSU_(entry)
    void dropPaths(const QStringList& paths) override;

    QTreeWidget* ListView1 = nullptr;
    QTreeWidget* ListView2 = nullptr;
    QFrame* Picture1[2] = {};
    QLabel* Label1[6] = {};
    QLabel* Label2[2] = {};
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* Command1 = nullptr;  // next
    QPushButton* Command2 = nullptr;  // back
    QPushButton* Command7 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* Panel2 = nullptr;  // the status bar's second panel
    QMenu* MENU_ = nullptr;
    QMenu* TOITSU_ = nullptr;

protected:
    bool addSubMenu(int index, const QString& caption) override;
    bool mayLeaveFirstPage() override;
    void focusPasswordPage() override;
    void passwordEntered(QLineEdit* box) override;

private:
    Wizard01();
};

}  // namespace engineui
