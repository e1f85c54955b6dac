#pragma once
// The window vocabulary every window of the system speaks: sizes and places
// in twips (15 per pixel), the window state 0 normal / 1 minimised /
// 2 maximised, the border style, colours as 0x00BBGGRR numbers (negative
// numbers are system colours, 0x80000000 plus an index) and control arrays,
// whose elements are widgets named "Name_Index".
//
// Top-level windows are measured without the frame the window manager adds;
// their place is the top left corner of that frame, as QWidget::pos() gives.
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <cstdint>

class QWidget;

namespace platform {

constexpr int TwipsPerPixel = 15;

int pixelsFromTwips(double twips);  // rounded to the nearest pixel
int twipsFromPixels(int pixels);

int twipsLeft(const QWidget* w);
int twipsTop(const QWidget* w);
int twipsWidth(const QWidget* w);
int twipsHeight(const QWidget* w);
void setTwipsPos(QWidget* w, double left, double top);
// A window of fixed size keeps a fixed size, the new one.
void setTwipsSize(QWidget* w, double width, double height);
// Place and size at once, as a form's design gives them.
void setTwipsGeometry(QWidget* w, double left, double top, double width, double height);

// Window state: 0 normal, 1 minimised, 2 maximised (full screen counts as
// maximised). Setting any other number gives the normal state.
int windowState(const QWidget* w);
void setWindowState(QWidget* w, int state);

// Border style: 0 none, 1 fixed single, 2 sizable, 3 fixed dialog,
// 4 fixed tool window, 5 sizable tool window. A window that was never given
// one reports what its window flags and size constraints make it.
enum BorderStyle : int {
    BorderNone = 0, BorderFixedSingle = 1, BorderSizable = 2, BorderFixedDialog = 3,
    BorderFixedToolWindow = 4, BorderSizableToolWindow = 5,
};
int borderStyle(const QWidget* w);
void setBorderStyle(QWidget* w, int style);

// Colours of a control as 0x00BBGGRR numbers; system colours are negative
// (0x80000005 is -2147483643). A control that was never given a colour
// reports the system colour of its kind (window / window text for text
// boxes and lists, button face / button text for everything else).
constexpr int32_t SystemColor(int index) { return int32_t(0x80000000u | uint32_t(index)); }
int32_t foreColor(const QWidget* w);
int32_t backColor(const QWidget* w);
void setForeColor(QWidget* w, int32_t color);
void setBackColor(QWidget* w, int32_t color);

// Control arrays: the element Index of the array Name is the child widget
// named "Name_Index".
QString controlName(const QString& name, int index);

class ControlArray {
public:
    // The elements of the array among parent's descendants.
    ControlArray(const QWidget* parent, const QString& name);
    QString name() const { return name_; }
    bool isEmpty() const { return elements_.isEmpty(); }
    int count() const { return int(elements_.size()); }
    // Lowest and highest index; 0 and -1 for an empty array.
    int lbound() const;
    int ubound() const;
    // The element of that index, nullptr for a gap or an index out of range.
    QWidget* item(int index) const;
    template <class T> T* at(int index) const { return qobject_cast<T*>(item(index)); }
    QList<int> indices() const { return elements_.keys(); }

private:
    QString name_;
    QMap<int, QPointer<QWidget>> elements_;
};

// A new control of type T on parent, at its design place (twips) and under
// its design name (none when name is empty).
template <class T>
T* placeControl(QWidget* parent, const QString& name, double left, double top, double width,
                double height) {
    auto* control = new T(parent);
    if (!name.isEmpty()) control->setObjectName(name);
    setTwipsGeometry(control, left, top, width, height);
    return control;
}

}  // namespace platform
