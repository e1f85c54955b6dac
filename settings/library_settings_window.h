#pragma once
// SetPer: the library settings window. It shows the open library's option
// flags and settings titles (LibrarySettings) on five tabs and writes them
// back on OK; moving the library file and setting up or dropping the key
// file save the library at once. The main window's settings command shows
// it modally.
#include <QDialog>
#include <QHash>
#include <QVector>

#include "settings/library_settings.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace mainwin {
class Form2State;
}

namespace settings {

class SetPer : public QDialog {
    Q_OBJECT
public:
    // Shows the window modally over the main window.
    static void Run(mainwin::Form2State& form);

    explicit SetPer(mainwin::Form2State& form, QWidget* parent = nullptr);

    // ---- Public members
    QString GetBackUpString() const;
    QString GetCVsetString() const;
    void Combo4IV();
    void Combo6IV();
    void SaveSetInLib();
    void TabChangeInfo();

    // The settings as the controls show them, and the reverse.
    LibrarySettings settings() const;
    void showSettings(const LibrarySettings& s);

    // ---- Controls
    QTabBar* TabStrip1 = nullptr;
    QFrame* Picture1[5] = {};
    QPushButton* Command3 = nullptr;  // OK
    QPushButton* Command4 = nullptr;  // Cancel
    // Tab 1
    QLabel* Label6 = nullptr;
    QLabel* Label3 = nullptr;  // library path
    QPushButton* Command1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QCheckBox* Check5 = nullptr;  // element 4 of its array: "Check5_4"
    QLabel* Label5 = nullptr;     // key-file path
    QRadioButton* Option1[3] = {};
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QCheckBox* Check15 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;  // recovery folder
    QPushButton* Command9 = nullptr;
    QCheckBox* Check18 = nullptr;
    QCheckBox* Check21 = nullptr;
    // Tab 2
    QGroupBox* Frame7 = nullptr;
    QCheckBox* Check2 = nullptr;
    QLabel* Label13 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* Combo1 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check11 = nullptr;
    QCheckBox* Check9 = nullptr;
    QCheckBox* Check7 = nullptr;
    QLabel* Label11 = nullptr;  // library backup folder
    QPushButton* Command6 = nullptr;
    QCheckBox* Check8 = nullptr;
    QLabel* Label10 = nullptr;  // key-file backup folder
    QPushButton* Command7 = nullptr;
    QCheckBox* Check16 = nullptr;
    QCheckBox* Check20 = nullptr;
    QLabel* Label12 = nullptr;
    QComboBox* Combo6 = nullptr;
    QCheckBox* Check10 = nullptr;
    QCheckBox* Check22 = nullptr;
    // Tab 3
    QLabel* Label14 = nullptr;
    QLabel* Label15 = nullptr;
    QComboBox* Combo3 = nullptr;
    QCheckBox* Check1 = nullptr;
    QLabel* Label16 = nullptr;
    QComboBox* Combo4 = nullptr;
    QCheckBox* Check19 = nullptr;
    QLabel* Label17 = nullptr;
    QComboBox* Combo5 = nullptr;
    QCheckBox* Check3 = nullptr;
    // Tab 4
    QGroupBox* Frame1 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check12 = nullptr;
    QCheckBox* Check13 = nullptr;
    QCheckBox* Check14 = nullptr;
    QCheckBox* Check17 = nullptr;
    QLabel* Label18 = nullptr;
    QComboBox* Combo7 = nullptr;
    // Tab 5
    QGroupBox* Frame3 = nullptr;
    QRadioButton* Option2[2] = {};
    QGroupBox* Frame5 = nullptr;
    QRadioButton* Option4[3] = {};
    QLabel* Label9 = nullptr;  // encrypted-file folder
    QPushButton* Command5 = nullptr;
    QGroupBox* Frame6 = nullptr;
    QRadioButton* Option5[3] = {};
    QLabel* Label20 = nullptr;  // decrypted-file folder
    QPushButton* Command8 = nullptr;

public slots:
    void Command1Click();  // move the library
    void Command2Click();  // key-file set-up
    void Command3Click();  // OK
    void Check5Click();
    void Check15Click();
    void Check2Click();
    void Check7Click();  // also Check8

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void browseInto(QLabel* label, const QString& prompt);
    // A folder the library file cannot hold (it goes into a settings title)
    // is refused with a message; the shown folder stays.
    bool refusedFolder(const QString& folder);

    mainwin::Form2State& form_;
    QHash<QString, QCheckBox*> checks_;
    QHash<QString, QComboBox*> combos_;
    QHash<QString, QVector<QRadioButton*>> groups_;
    bool shownOnce_ = false;
};

}  // namespace settings
