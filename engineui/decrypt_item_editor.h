#pragma once
// The decryption item editor: what to decrypt and where to restore it.
// Accepting checks that the target exists, normalises the save folder and
// writes the row into the decryption wizard's list (in place when the
// caption says it edits), then closes.
#include "engineui/engine_window.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace engineui {

class Wizard03;

class Wizard04 : public EngineWindow {
    Q_OBJECT
public:
    explicit Wizard04(Wizard03* wizard);

    // Restores the window's place.
    void Form_Load();

    void acceptClicked();        // Command7
    void browseTargetClicked();  // Command1
    void browseSaveClicked();    // Command2
    void option1Clicked();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1[2] = {};
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;

protected:
    void onUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Wizard03* wizard_;
};

}  // namespace engineui
