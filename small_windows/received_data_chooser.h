#pragma once
// Form6: the chooser of what to do with received or decoded data. The
// caller puts the data's name in front of Label1, fills Combo1 and selects
// an entry, shows it modally, then reads Label3 (empty: accepted) and
// Combo1's index and unloads it. OK and cancel only hide it.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace small_windows {

class Form6 : public QDialog {
    Q_OBJECT
public:
    // The one chooser, created (place restored) on first use.
    static Form6* instance();
    static Form6* loaded();
    // An unload request: saves the place; while the chooser is visible it
    // is hidden instead (as cancel), while hidden it is released.
    static void unload();

    QLabel* Label1 = nullptr;  // "を受信しました。" after the data's name
    QLabel* Label2 = nullptr;
    QComboBox* Combo1 = nullptr;
    QPushButton* Command1 = nullptr;  // "ＯＫ"
    QPushButton* Command2 = nullptr;  // "キャンセル"
    QLabel* Label3 = nullptr;         // hidden status: empty after OK

public slots:
    void accept() override;
    void reject() override;  // cancel, Escape and the close box

private:
    Form6();
    void savePlace();
};

}  // namespace small_windows
