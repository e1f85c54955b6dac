#pragma once
// Form1: the sign-in window. The user types an ID and an access code; OK
// signs in (SignIn) and hands over to the main window, cancel opens the
// main window without a library (or standby when set so), close ends the
// window. While a library is being opened a processing panel covers the
// window and OK, cancel and closing are refused.
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace signin {

class Form1 : public QWidget {
    Q_OBJECT
public:
    // The one sign-in window, loaded on first use (not shown).
    static Form1* instance();
    // The window when it is loaded, else nullptr.
    static Form1* loaded();
    // Closes it as the user would; refused while a library is being opened.
    static void unload();
    ~Form1() override;

    // The security advice for the access-code box.
    void SetMsg();

    // ---- Handlers
    void Command1Click();  // OK
    void Command2Click();  // cancel
    void Command3Click();  // close
    void Check1Click();
    // After a log-out: unloads the main window once, then the advice.
    void Timer1Tick();

    QLabel* Label1 = nullptr;
    QLineEdit* Text1 = nullptr;  // user ID
    QLabel* Label2 = nullptr;
    QLineEdit* Text2 = nullptr;  // access code
    QLabel* Label3 = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* Check1 = nullptr;  // mask the access code with "?"
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QFrame* Picture2 = nullptr;  // processing panel
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;    // progress text
    QProgressBar* ProgressBar1 = nullptr;
    // Disabled at load; the main window's log-out starts it.
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form1();
    void buildControls();
    void ShowBusyPanel(bool show);
    bool busy() const;
    void setMasked(bool masked);
    void report(const std::exception& e);
};

}  // namespace signin
