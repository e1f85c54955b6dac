/*
 * Records the state of a window's input fields as a flat list of "objectName=value" strings, so
 * that two lists taken at different times can be compared as a whole. The entries follow the order
 * of the child search, so such a comparison means something only while the window keeps the same
 * widgets.
 */
#include "platform/edit_snapshot.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace platform {

QStringList editSnapshot(const QWidget* window) {
    QStringList fields;
    if (!window) return fields;
    // The search is recursive, so parts of compound widgets count too: a spin box gives its own
    // entry and another for its inner line edit.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName() + QLatin1Char('=');
        if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
            fields << name + e->text();
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && b->isCheckable()) {
            fields << name + (b->isChecked() ? QLatin1Char('1') : QLatin1Char('0'));
        } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
            // An editable box holds its text in its line edit, seen above.
            fields << name + QString::number(c->currentIndex());
        } else if (const auto* s = qobject_cast<const QAbstractSpinBox*>(w)) {
            fields << name + s->text();
        } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(w)) {
            fields << name + p->toPlainText();
        } else if (const auto* t = qobject_cast<const QTextEdit*>(w)) {
            fields << name + t->toPlainText();
        } else if (const auto* l = qobject_cast<const QListWidget*>(w)) {
            QStringList items;
            for (int i = 0; i < l->count(); ++i) items << l->item(i)->text();
            fields << name + items.join(QLatin1Char('\n'));
        }
    }
    return fields;
}

}  // namespace platform
