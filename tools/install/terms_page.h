#pragma once
// Form2: the terms page: the terms of use, agree or not, and go on or
// close.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace install {

class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);

    // True once "次に進む" was pressed: the user agreed to the terms.
    bool DoExit = false;

    // Either option: "次に進む" is enabled exactly while "同意する" is
    // selected, and then takes the focus.
    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();

    QLabel* Label1 = nullptr;
    QPlainTextEdit* Text1 = nullptr;   // the terms of use, read only
    QGroupBox* Frame1 = nullptr;       // "この使用条件に"
    QRadioButton* Option1_0 = nullptr; // "同意する"
    QRadioButton* Option1_1 = nullptr; // "同意しない"
    QPushButton* Command1 = nullptr;   // "次に進む"
    QPushButton* Command2 = nullptr;   // "閉じる"
};

}  // namespace install
