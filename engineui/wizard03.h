#pragma once
// The decryption wizard "ファイルの復号化": page 0 lists what to decrypt and
// where to restore it, page 1 takes the password and starts the run. Like
// the encryption wizard it has a column of label buttons, two page tabs, a
// context menu on the list and drops from the file manager.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "engineui/engine_window.h"
#include "engineui/wizard_runs.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace engineui {

class LabelBar;

class Wizard03 : public EngineWindow {
    Q_OBJECT
public:
    static Wizard03* instance();
    static Wizard03* loaded();

    // Rows from the stored dropped-path list.
    void GetCommandIng();
    void NomalStyle();
    // Stores a password or a dropped-path list; a password goes into the
    // password box.
    void SetPassing(const QString& text);
    int SetPicture() const;
    void SetPicture(int page);
    int GetSelectedIndex() const;

    QList<DecryptRow> rows() const;
    void appendRow(const DecryptRow& row);
    // Rewrites row index (from 1) in place.
    void setRow(int index, const DecryptRow& row);
    void removeRow(int index);
    int rowCount() const;

    void nextClicked();             // Command3
    void backClicked();             // Command4
    void startClicked();            // Command5: the run
    void buttonClicked(int index);  // Label5(index)
    void tabClicked(int index);     // Label3(index)
    void menuClicked(int index);    // MENU_1(index)
    void dropPaths(const QStringList& paths);
    LabelBar* bar() const { return bar_; }

    QTreeWidget* ListView1 = nullptr;
    QFrame* Picture2[2] = {};
    QLabel* Label3[2] = {};
    QLabel* Label5[6] = {};
    QLabel* Label4 = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QLineEdit* Text3 = nullptr;
    QCheckBox* Check2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QMenu* MENU_ = nullptr;

protected:
    void onUnload() override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Wizard03();
    void applyMask();
    void runGuarded(const std::function<void()>& handler);

    QString passed_;
    // The mask was turned on for a passed password, not by the user.
    bool maskForced_ = false;
    LabelBar* bar_ = nullptr;
    bool built_ = false;
};

}  // namespace engineui
