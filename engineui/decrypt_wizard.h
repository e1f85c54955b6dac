#pragma once
// Wizard03: the decryption wizard "ファイルの復号化": page 0 lists what to decrypt
// and where to restore it, page 1 takes the password and starts the run.
// Like the encryption wizard it has a column of label buttons, two page
// tabs, a context menu on the list and drops from the file manager.
#include <QList>
#include <QString>
#include <QStringList>

#include "engineui/item_list_wizard.h"
#include "engineui/wizard_runs.h"

namespace engineui {

class Wizard03 : public ItemListWizard {
    Q_OBJECT
public:
    static Wizard03* instance();
    static Wizard03* loaded();

    // Rows from the stored dropped-path list.
    void GetCommandIng();
    // Stores a password or a dropped-path list; a password goes into the
    // password box.
    void SetPassing(const QString& text);

    QList<DecryptRow> rows() const;
    void appendRow(const DecryptRow& row);
    // Rewrites row index (from 1) in place.
    void setRow(int index, const DecryptRow& row);
    void removeRow(int index) override;

    void startClicked() override;            // Command5: the run
    void buttonClicked(int index) override;  // Label5(index)
    void menuClicked(int index) override;    // MENU_1(index)
    void dropPaths(const QStringList& paths) override;

    QTreeWidget* ListView1 = nullptr;
    QFrame* Picture2[2] = {};
    QLabel* Label3[2] = {};
    QLabel* Label5[6] = {};
    QLabel* Label4 = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* Command3 = nullptr;  // next
    QPushButton* Command4 = nullptr;  // back
    QPushButton* Command5 = nullptr;
    QLineEdit* Text3 = nullptr;
    QCheckBox* Check2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* MENU_ = nullptr;

protected:
    // Page 1 needs at least one row.
    bool mayShowPage(int page) override;
    void focusPasswordPage() override;
    void passwordEntered(QLineEdit* box) override;

private:
    QString titlePassword_;  // the password a title passed in
    Wizard03();
};

}  // namespace engineui
