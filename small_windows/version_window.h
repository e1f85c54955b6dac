#pragma once
// frmAbout: the version window: the program's version and the versions that
// the shared services fill in, the encryption methods in use in a scrolling
// list, and the maker's contact and web addresses.
#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace small_windows {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // The one version window, created on first use.
    static frmAbout* instance();
    static frmAbout* loaded();
    static void unload();

    // The maker's web address, shown in Label14.
    static QString makerWebAddress();

    // Gives the link label the window's text colour without underline.
    void NoLINK();

    QGroupBox* Frame2 = nullptr;  // "バージョン"
    QLineEdit* Text2 = nullptr;   // program version
    QLineEdit* Text3 = nullptr;   // "支援モジュール"
    QLineEdit* Text4 = nullptr;   // "レジストリ"
    QLineEdit* Text5 = nullptr;   // "高度暗号化モジュール"
    QGroupBox* Frame3 = nullptr;  // "暗号技術"
    QFrame* Picture1 = nullptr;   // viewport of the method list
    QFrame* Picture2 = nullptr;   // the method list, scrolled inside Picture1
    QScrollBar* VScroll1 = nullptr;
    QFrame* Frame1 = nullptr;     // contact
    QLineEdit* Text1 = nullptr;   // the maker's contact address
    QLabel* Label14 = nullptr;    // the maker's web address, a link
    QPushButton* cmdOK = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmAbout();
    void scrollMethods(int value);
};

}  // namespace small_windows
