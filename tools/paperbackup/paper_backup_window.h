#pragma once
// Form1: the paper-backup program's main window: print a key file, restore
// one, the help page, the version window and quit.
#include <QWidget>

class QPushButton;

namespace paperbackup {

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    QPushButton* Command1 = nullptr;  // print a key file
    QPushButton* Command2 = nullptr;  // restore a key file
    QPushButton* Command3 = nullptr;  // help page
    QPushButton* Command4 = nullptr;  // version window
    QPushButton* Command5 = nullptr;  // quit

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace paperbackup
