#pragma once
// SetMain1: the system-wide settings window. Four tabs edit the main
// window's toolbar groups, fonts and colours, the browser and mailer, the
// alert level, the machine-wide switches with the text editor, and the
// encryption engine switch (SystemSettings). Nothing is written before OK.
// Users of authority level 3 or more cannot change the alert level or the
// switches.
#include <QDialog>
#include <QHash>

#include "settings/system_settings.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace settings {

class SetMain1 : public QDialog {
    Q_OBJECT
public:
    // Shows the window modally over owner.
    static void Run(QWidget* owner);

    explicit SetMain1(QWidget* parent = nullptr);

    // ---- Public members
    void TabChangeInfo();
    void SaveSetInReg();

    // The settings as the controls show them, and the reverse.
    SystemSettings settings() const;
    void showSettings(const SystemSettings& s);

    // ---- Controls
    QTabBar* TabStrip1 = nullptr;
    QFrame* Picture1[4] = {};
    QPushButton* Command11 = nullptr;  // OK
    QPushButton* Command12 = nullptr;  // Cancel
    // Design
    QLabel* Label14 = nullptr;
    QListWidget* List1 = nullptr;
    QLabel* Label4 = nullptr;   // folder tree sample ("TR")
    QLabel* Label3 = nullptr;   // title list sample ("LI")
    QLabel* Label9 = nullptr;   // data field sample ("DA")
    QLabel* Label10 = nullptr;  // other texts sample ("OT")
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command10 = nullptr;
    // URL
    QGroupBox* Frame1 = nullptr;  // "URL機能"
    QGroupBox* Frame2 = nullptr;  // "ブラウザ"
    QRadioButton* Option1[3] = {};
    QLabel* Label11 = nullptr;
    QPushButton* Command13 = nullptr;
    QGroupBox* Frame3 = nullptr;  // "メーラー"
    QRadioButton* Option4[4] = {};
    QLabel* Label12 = nullptr;
    QPushButton* Command14 = nullptr;
    // Environment
    QGroupBox* Frame4 = nullptr;  // "セキュリティに関する警戒情報"
    QRadioButton* Option3[3] = {};
    QGroupBox* Frame5 = nullptr;  // "中枢動作設定"
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check7 = nullptr;
    QCheckBox* Check9 = nullptr;
    QCheckBox* Check10 = nullptr;
    QGroupBox* Frame6 = nullptr;  // "使用する外部エディタ"
    QRadioButton* Option2[3] = {};
    QLabel* Label13 = nullptr;
    QPushButton* Command15 = nullptr;
    // Encryption engine
    QGroupBox* Frame7 = nullptr;  // "高度暗号を導入する"
    QCheckBox* Check8 = nullptr;

public slots:
    void Command11Click();  // OK
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void choosePath(QLabel* label, const QString& title);
    static void choose(QRadioButton* const* group, int count, int index);
    static int chosen(QRadioButton* const* group, int count);

    QHash<QString, QCheckBox*> switches_;
    bool shownOnce_ = false;
};

}  // namespace settings
