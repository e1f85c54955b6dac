#pragma once
// Form7: the access-code window. It asks the access code of the library
// the main window opens or saves, lets the user choose the key file, and
// runs the load or save (AccessCode::Session). The main window shows it
// modally; it changes the open library only when the load or save
// succeeded.
#include <QDialog>
#include <memory>

#include "signin/access_code.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

namespace mainwin {
class Form2State;
}

namespace signin {

class Form7 : public QDialog {
    Q_OBJECT
public:
    // Sets AccessCodeWindowMode, shows the window modally over the main
    // window and returns whether the library was opened or saved.
    // fname: the file to open (mode 1) or to save to (mode 0).
    static bool Run(mainwin::Form2State& form, int16_t mode, const QString& fname);

    Form7(mainwin::Form2State& form, int16_t mode, const QString& fname, QWidget* parent = nullptr);
    ~Form7() override;

    // The file saved to in mode 0 (opened in mode 1).
    QString ResFname() const { return fname_; }
    // True = ready for input; False = busy (the processing panel shows).
    void SetPassBox(bool ready);
    void FormIO(bool on);
    // The security advice for the current mask.
    void SetMsg();
    // False once the open or save succeeded.
    bool SaveFailed() const { return saveFailed_; }
    signin::AccessCode::Session& session() { return *session_; }

    // ---- Controls
    QLabel* Label1 = nullptr;  // "アクセスコード入力"
    QLabel* Label2 = nullptr;  // "Input the ACCESS CODE"
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;  // the confirmation; save modes only
    QWidget* Picture1 = nullptr;
    QCheckBox* Check1 = nullptr;  // mask
    QCheckBox* Check2 = nullptr;  // use a key file
    QLabel* Label4 = nullptr;     // the key file
    QPushButton* Command3 = nullptr;  // "設定"
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1[3] = {nullptr, nullptr, nullptr};
    QPushButton* Command1 = nullptr;  // "ＯＫ"
    QPushButton* Command2 = nullptr;  // "キャンセル"
    QWidget* Picture2 = nullptr;      // processing panel
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label7 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

public slots:
    void Command1Click();  // OK
    void Command3Click();  // key-file choice
    void Check1Click();
    void Check2Click();
    void reject() override;  // Command2, Esc, the close box

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool busy() const;
    void finish(bool succeeded);
    void syncOptionButtons();

    mainwin::Form2State& form_;
    std::unique_ptr<signin::AccessCode::Session> session_;
    int16_t mode_;
    QString fname_;
    bool saveFailed_ = true;
    bool finished_ = false;
};

}  // namespace signin
