#pragma once
// SerchWindow: finds titles of the open library by their exact name, one
// after the other ("次を検索"), and selects each hit in the main window.
// Modeless over the main window; one at a time.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mainwin {

class Form2State;
class MasterList;

class SerchWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the one search window for that state, loading it first when
    // it is not open.
    static SerchWindow* open(Form2State& form);
    // The open window, else nullptr.
    static SerchWindow* loaded();

    // The first master row from `from` on whose name equals name exactly;
    // 0 when none does.
    static int findTitle(const MasterList& master, const QString& name, int from);

    // Row at which the next search starts (0: afresh at row 1).
    int startRow() const { return startRow_; }

    // Searches the next title of the name in Text1.
    void Command1Click();

    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SerchWindow(Form2State& form, QWidget* owner);
    void search();

    Form2State& form_;
    int startRow_ = 0;
};

}  // namespace mainwin
