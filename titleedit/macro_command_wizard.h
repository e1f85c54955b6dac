#pragma once
// MeditForm2 ("マクロウィザード"): builds one transfer-macro command from a
// small form and inserts it into the macro editor's text box, replacing
// its selection. One page per command (Picture1_1 to Picture1_7, the last
// one empty); the editor picks the page with Showtyping and shows the
// wizard modally. OK (Command1) inserts and closes, Cancel (Command2)
// closes. The activewait page can record the title of another program's
// window ("取得", Command3).
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace platform {
class Desktop;
}

namespace titleedit {

class MeditForm2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int Pages = 7;

    // A wizard that writes into target (the editor's Text1).
    MeditForm2(QPlainTextEdit* target, QWidget* owner);
    ~MeditForm2() override;

    // Shows page `page` (1 activewait, 2 iftype, 3 presskey, 4 sendclip,
    // 5 sendstring, 6 waiting, 7 none) and hides the others.
    void Showtyping(int page);
    // The page on show; 0 when none is.
    int visiblePage() const;
    // The text OK inserts for the page on show ("" for none).
    QString commandText() const;

    void Command1Click();  // OK
    void Command3Click();  // 取得
    // Where 取得 reads the foreground window; tests give a fake (not owned).
    // nullptr: the X11 session.
    void setDesktop(platform::Desktop* desktop) { desktop_ = desktop; }

    QWidget* Picture1[Pages + 1] = {};  // 1-based
    QLineEdit* Text1[2] = {};           // free texts of sendclip (0), sendstring (1)
    QLineEdit* Text2 = nullptr;         // window title
    QLineEdit* Text3 = nullptr;         // seconds
    QLineEdit* Text4 = nullptr;         // iftype header
    QLineEdit* Text5 = nullptr;         // first choice
    QLineEdit* Text6 = nullptr;         // second choice
    QRadioButton* Option1[6] = {};      // sendclip 0-2, sendstring 3-5
    QRadioButton* Option2[2] = {};      // 0 一部含まれる, 1 完全一致
    QRadioButton* Option3[2] = {};      // 0 Enter, 1 Tab
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

public slots:
    // OK, Cancel, Escape and the close box end here: the place is saved.
    void done(int result) override;

private:
    void build();
    QWidget* page(int index, const QString& heading, const QString& help);

    QPlainTextEdit* target_;
    platform::Desktop* desktop_ = nullptr;
    bool capturing_ = false;
};

}  // namespace titleedit
