#pragma once
// Building a window the way its design lays it out: controls at fixed
// places given in twips, each named after its design name.
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "platform/window_adapter.h"

namespace small_windows {

// Where the main program keeps its window places.
inline const QString AppName = QStringLiteral("TESSALINE");
inline const QString Section = QStringLiteral("V500");

using platform::placeControl;

inline QLabel* placeLabel(QWidget* parent, const QString& name, const QString& text,
                          double left, double top, double width, double height) {
    auto* label = placeControl<QLabel>(parent, name, left, top, width, height);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

inline QPushButton* placeButton(QWidget* parent, const QString& name, const QString& text,
                                double left, double top, double width, double height) {
    auto* button = placeControl<QPushButton>(parent, name, left, top, width, height);
    button->setText(text);
    return button;
}

// Widens every control below root (places and widths times factor, the
// heights kept): for designs whose widths fit a narrower font than the
// desktop's.
inline void widenLayout(QWidget* root, double factor) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QRect g = w->geometry();
        w->setGeometry(int(g.x() * factor + 0.5), g.y(), int(g.width() * factor + 0.5), g.height());
    }
}

// A window's one-shot timer (Timer1 of the forms that finish loading
// shortly after they appear), not started.
inline QTimer* oneShotTimer(QObject* parent, const QString& name, int milliseconds) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setSingleShot(true);
    timer->setInterval(milliseconds);
    return timer;
}

}  // namespace small_windows
