#pragma once
// Form2State and DetailPanes: everything the main window holds for the open
// library, without widgets: the titles, the two detail panes, the pane
// geometry and the window's stored properties. The logic class (TQ5Form2BV)
// works on this; the window (Form2) shows it and is reachable through
// `window` when it exists, for the steps that act on menus, toolbar, fonts
// or the window itself.
#include <QObject>
#include <QString>
#include <cstdint>

#include "mainwin/main_window_layout.h"
#include "library/title_model.h"

namespace mainwin {

class Form2;

// The detail panes: Text1 wraps its lines, Text2 does not; exactly one is
// visible (the word-wrap state). Texts keep CR LF line ends.
class DetailPanes : public QObject {
    Q_OBJECT
public:
    // pane 1 (Text1) or 2 (Text2).
    QString text(int pane) const { return pane == 1 ? text1_ : text2_; }
    void setText(int pane, const QString& text);
    void clear() {
        setText(1, QString());
        setText(2, QString());
    }

    // True while Text1 (word wrap) is the visible pane.
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    // 1 or 2: the pane in use.
    int visiblePane() const { return wordWrap_ ? 1 : 2; }
    QString visibleText() const { return text(visiblePane()); }
    void setVisibleText(const QString& text) { setText(visiblePane(), text); }

signals:
    void textChanged(int pane);
    void wordWrapChanged(bool on);

private:
    QString text1_;
    QString text2_;
    bool wordWrap_ = true;
};

class Form2State : public QObject {
    Q_OBJECT
public:
    Form2State();

    library::TitleModel titles;  // ListView2, TreeView1, ListView1 and the flags
    DetailPanes panes;  // Text1, Text2
    Form2Layout layout = Form2Layout::design();

    // Markers: Label1 names the editor window that is open or closing
    // ("EDITTIT", "EDITPASS"); Label2 "!" keeps a result text in the pane
    // when the window is enabled again.
    QString Label1;
    QString Label2;

    // Stored properties of the window.
    int OleOk = 0;           // drag state of the title list
    uint8_t Dostandby = 0;   // 0 normal; 1 standby unloads, 3 standby hides the window
    uint8_t WindowS = 0;     // window state to restore after standby

    // False between FormIO(False) and FormIO(True).
    bool Enabled = true;

    // The window showing this state; nullptr when there is none.
    Form2* window = nullptr;
};

}  // namespace mainwin
