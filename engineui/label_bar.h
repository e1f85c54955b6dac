#pragma once
// The wizards' labels used as buttons: a column of command labels and a
// row of page tabs. At rest every label has the button face; the tab of
// the shown page is blue with white text. The pointer over a label paints
// it yellow and bold (a tab of the shown page cyan) with its hint; a
// pressed label is green with a single border. A 500 ms timer puts the
// bar back at rest once the pointer has left the column and the tab row.
// The keyboard reaches every label with Tab: a label with the focus looks
// hovered (with its hint), and Space or Enter clicks it.
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace engineui {

class LabelBar : public QObject {
    Q_OBJECT
public:
    // currentPage gives the shown page (the index of its tab). hint, when
    // given, receives the hints of hovered labels.
    LabelBar(QWidget* window, QList<QLabel*> buttons, QList<QLabel*> tabs,
             std::function<int()> currentPage, QLabel* hint = nullptr,
             QStringList buttonHints = {}, QStringList tabHints = {});

    // Puts every label at rest and forgets the hovered ones.
    void NomalStyle();
    void hoverButton(int i);
    void hoverTab(int i, bool mouseButtonDown);
    void press(QLabel* label);
    void releaseButton(int i);
    void releaseTab(int i);
    // One timer tick with the pointer at (x, y) pixels from the window's
    // corner (its client area); tick() takes the cursor, as the timer does.
    void tickAt(int x, int y);
    void tick();
    // The button column (0..120, 20..160) and the tab row (120..420,
    // 20..40), bounds included.
    static bool inHoverZone(int x, int y);

    // A tab of the shown page released gets the shadow face until the
    // click puts the bar at rest.
    bool shadowOnTabRelease = true;

    int HoverButtonIndex = -1;
    int HoverTabIndex = -1;
    QTimer* Timer1 = nullptr;

signals:
    void buttonClicked(int index);
    void tabClicked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restButton(QLabel* l);
    void restTab(int i);
    void setHint(const QString& text);

    QWidget* window_;
    QList<QLabel*> buttons_;
    QList<QLabel*> tabs_;
    std::function<int()> currentPage_;
    QLabel* hint_;
    QStringList buttonHints_;
    QStringList tabHints_;
};

}  // namespace engineui
