#pragma once
// The encryption item editor: one item of the encryption wizard (target,
// save location, format, compression, deletion, filters). Accepting it
// writes the item as a row into both lists of the wizard (an edited item
// is removed and appended anew) and closes the editor.
#include <cstdint>

#include "engineui/encrypt_rows.h"
#include "engineui/engine_window.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace engineui {

class Wizard01;

class Wizard02 : public EngineWindow {
    Q_OBJECT
public:
    explicit Wizard02(Wizard01* wizard);

    // 0 adds a new item, 1 replaces row NowLIndex (from 1) of the wizard.
    int16_t EditionType = 0;
    int16_t NowLIndex = 0;

    // Restores the place; a new item gets the defaults of the settings;
    // the enabling rules are applied. Set EditionType first.
    void Form_Load();
    // Fills the controls from a row of the wizard (editing).
    void fillFrom(const EncryptRow& row);

    void acceptClicked();          // Command7
    void browseTargetClicked();    // Command1
    void browseSaveClicked();      // Command2
    void option1Clicked();
    void check4Clicked();
    void addExtensionClicked(QListWidget* list);     // Command3, Command5
    void removeExtensionClicked(QListWidget* list);  // Command4, Command6
    // The parameter digit string of the controls (18 positions).
    QString parameterDigits() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QRadioButton* Option1[2] = {};
    QRadioButton* Option2[2] = {};
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check5[4] = {};
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;

protected:
    void onUnload() override;

private:
    Wizard01* wizard_;
    bool lastFType_ = false;
};

}  // namespace engineui
