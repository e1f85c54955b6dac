#pragma once
// Placing controls of the engine's windows at their design places (twips)
// under their design names.
#include <QString>
#include <QWidget>

#include "platform/window_adapter.h"

namespace engineui {

template <class T>
T* place(QWidget* parent, const QString& name, double left, double top, double width,
         double height) {
    return platform::placeControl<T>(parent, name, left, top, width, height);
}

// The same with a caption (labels, buttons, check boxes, option buttons).
template <class T>
T* place(QWidget* parent, const QString& name, const QString& text, double left, double top,
         double width, double height) {
    T* control = place<T>(parent, name, left, top, width, height);
    control->setText(text);
    return control;
}

// Element index of a control array.
inline QString item(const char* name, int index) {
    return platform::controlName(QString::fromLatin1(name), index);
}

}  // namespace engineui
