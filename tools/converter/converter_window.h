#pragma once
// Form1: the converter's one window: the access-code box and OK / cancel.
#include <QWidget>

#include "tools/converter/lf3_converter.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace converter {

class Form1 : public QWidget {
    Q_OBJECT
public:
    // commandLine: the program's arguments joined by blanks.
    explicit Form1(const QString& commandLine, QWidget* parent = nullptr);

    // The command-line gate: false (after its message) when the program was
    // not started by the main program; the program then ends.
    bool Form_Load();

    // 0: convert, 1: cancel (the window closes, the program ends).
    void Command1_Click(int index);

    // Whether a conversion wrote the converted titles file.
    bool converted() const { return converted_; }

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1_0 = nullptr;  // "ＯＫ"
    QPushButton* Command1_1 = nullptr;  // "キャンセル"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void convert();

    QString commandLine_;
    bool converted_ = false;
};

}  // namespace converter
