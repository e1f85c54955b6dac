#pragma once
// Form4 ("パスワード編集"): changes the password of the title open in the
// title editor. It shows the current password (Label5), takes a typed or
// generated new one (Text4) and on OK writes it into the title's data
// field, optionally keeping the replaced password as the old-password item
// and storing the title at once. Its collapsible panel holds the generator
// options, kept in the settings store between uses.
#include <QString>
#include <QWidget>

#include "library/password_settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;

namespace titleedit {

class PasswordEditorHost;

class Form4 : public QWidget {
    Q_OBJECT
public:
    // Opens the editor over host's window for the title named caption;
    // password is the current one, found at pos/len (0-based) in the true
    // text.
    static Form4* open(PasswordEditorHost& host, const QString& caption, const QString& password,
                       int pos, int len);
    static Form4* loaded();

    // Clears the new-password flag.
    void Form4Reset() { newPassword_ = false; }
    // Length of 6 or more, a letter class, digits, symbols and advice: the
    // Nifty option can be chosen.
    bool checkNifty() const;
    bool newPassword() const { return newPassword_; }

    void Command1Click();  // 発生
    void Command3Click();  // ＯＫ
    void Timer1Tick();
    // The options the generator gets: the panel's, or when it is collapsed
    // the stored ones.
    library::PasswordGeneratorSettings currentSettings() const;

    QLabel* Label5 = nullptr;
    QLineEdit* Text4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QCheckBox* Check30 = nullptr;
    QCheckBox* Check31 = nullptr;
    QCheckBox* Check18 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QScrollBar* VScroll1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* Check[32] = {};  // Check1 .. Check17 by number
    QTimer* Timer1 = nullptr;

protected:
    // Escape, Cancel and the close box close the editor alike: each asks
    // first when a new password was typed or generated and not yet applied,
    // and No keeps the editor with it. OK closes without asking.
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Form4(PasswordEditorHost& host, int pos, int len);
    void build();
    void connectRules();
    void load();
    void securityWarning();
    bool advice() const;
    void classRule(int check);
    void balanceRule();
    void adviceRule();
    void lengthChanged();
    void panelRule();
    void aloneRule();
    void showSettings(const library::PasswordGeneratorSettings& s);
    // A typed or generated password that OK has not applied yet.
    bool typedPasswordPending() const;

    PasswordEditorHost& host_;
    int pos_;
    int len_;
    bool newPassword_ = false;
    // The password OK wrote into the title, and OK's own close.
    QString applied_;
    bool closingByOk_ = false;
    bool unloaded_ = false;
    bool generating_ = false;
};

}  // namespace titleedit
