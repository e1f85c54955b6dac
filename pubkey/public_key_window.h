#pragma once
// PubForm1: the public-key window, in one of five modes: 0 key pair, 1
// encrypt a file, 2 encrypt a text, 3 share a title (each for the receiver
// whose public-key title is picked) and 4 decode received data with a
// secret-key title. Texts travel through keyExchangeBuffer().
#include <QDialog>
#include <QString>
#include <cstdint>

#include "pubkey/key_pair_generator.h"

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace mainwin {
class Form2State;
}

namespace pubkey {

class PubForm1 : public QDialog {
    Q_OBJECT
public:
    enum Mode : int16_t { KeyPair = 0, EncodeFile = 1, EncodeText = 2, ShareTitle = 3, Decode = 4 };

    explicit PubForm1(mainwin::Form2State& form, QWidget* parent = nullptr);
    ~PubForm1() override;

    // Prepares a mode before the window is shown; result -1 when modes 1
    // to 4 find no key title of the kind they need, else 0.
    void ShowType(int16_t Index, int16_t& result);
    int16_t mode() const { return mode_; }
    // Enables or disables OK, cancel, the panels and the window.
    void FormIO(bool a);
    // The encryption of modes 1 to 3 (see the .cpp). result -1 when the
    // chosen title gives no public key, else 0.
    void SetEncodeofPublic(const QString& gname, const QString& aname, const QString& gdata,
                           int16_t TechType, bool EncodeType, int16_t& result);
    // The OK actions of modes 1 to 4.
    void ClickPic1();
    void ClickPic2();
    void ClickPic3();
    void ClickPic4();
    // The key-pair generator ("公開鍵を作成").
    void Command1Click();
    // OK, cancel, "設定", "編集".
    void Command2Click();
    void Command3Click();
    void Command4Click();
    void Command5Click();
    // Closes the window as the close box does (refused while generating).
    void unload();
    bool generating() const;

    QFrame* Picture1[5] = {};
    QFrame* Picture2 = nullptr;
    QLabel* Picture3 = nullptr;
    QFrame* Picture4 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* Label17 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    QListWidget* List1 = nullptr;
    QTreeWidget* ListView1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The master index of the title of the selected key row; 0 when none.
    int selectedKeyTitle() const;
    void release();

    mainwin::Form2State& form_;
    int16_t mode_ = 0;
    // Share mode: the title the window names (Label17) and sends, fixed
    // when the window opens; the main window's selection may move while it
    // is open.
    quint64 sharedRecord_ = 0;
    // The title being sent, as the record of what was sent names it.
    QString sharedTitle_;
    KeyPairGenerator generator_;
    bool released_ = false;
};

}  // namespace pubkey
