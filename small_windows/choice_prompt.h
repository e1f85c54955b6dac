#pragma once
// IfType: the two-choice prompt of a transfer macro's "##iftype" command.
// The caller sets the captions of Option1 and Option2 and shows it modally;
// OK and cancel only hide it, so that afterwards the caller reads Option1
// and Label1 ("222" when cancelled), empties Label1 and unloads it.
#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace small_windows {

class IfType : public QDialog {
    Q_OBJECT
public:
    // The one prompt, created (place restored) on first use.
    static IfType* instance();
    static IfType* loaded();
    // An unload request: while the prompt is visible it is refused and
    // counts as cancel; while hidden the prompt is released.
    static void unload();

    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QPushButton* Command1 = nullptr;  // "ＯＫ"
    QPushButton* Command2 = nullptr;  // "キャンセル"
    QLabel* Label1 = nullptr;         // hidden status: "222" when cancelled

public slots:
    // Cancel, Escape and the close box.
    void reject() override;

private:
    IfType();
};

}  // namespace small_windows
