#pragma once
// Form2: the paper-backup program's version window.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace paperbackup {

class Form2 : public QDialog {
    Q_OBJECT
public:
    explicit Form2(QWidget* parent = nullptr);

    QLineEdit* Text1 = nullptr;       // the program's version
    QPushButton* Command1 = nullptr;  // "ＯＫ"

    // major "." minor "." revision of the program's own version.
    static QString ProgramVersion();
};

}  // namespace paperbackup
