/*
 * Routes the clipboard, drop and undo traffic of a QPlainTextEdit past optional callbacks; an
 * unset one is skipped. Pastes and drops meet in insertFromMimeData, where dropping_ tells them
 * apart. The undo and redo keys and the context menu entries end in undoStep and redoStep, which
 * wrap the document's own step.
 */
#include "titleedit/data_field_box.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <memory>

namespace titleedit {

QMimeData* DataFieldBox::createMimeDataFromSelection() const {
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    const QTextCursor c = textCursor();
    // The cursor's start is never greater than its end, whichever way the user selected.
    if (data && copying) copying(data, c.selectionStart(), c.selectionEnd());
    return data;
}

void DataFieldBox::insertFromMimeData(const QMimeData* source) {
    if (inserting) inserting(source);
    QPlainTextEdit::insertFromMimeData(source);
    // A drop reports its change only when it ends (dropEvent).
    if (inserted && !dropping_) inserted();
}

void DataFieldBox::dropEvent(QDropEvent* event) {
    // The base handler inserts through insertFromMimeData; the flag holds back inserted there, so
    // a drop reports once.
    dropping_ = true;
    QPlainTextEdit::dropEvent(event);
    dropping_ = false;
    if (inserted) inserted();
}

void DataFieldBox::undoStep() {
    if (replaying) replaying(false);
    document()->undo();
    if (replayed) replayed(false);
}

void DataFieldBox::redoStep() {
    if (replaying) replaying(true);
    document()->redo();
    if (replayed) replayed(true);
}

void DataFieldBox::keyPressEvent(QKeyEvent* event) {
    if (!isReadOnly() && event == QKeySequence::Undo) {
        undoStep();
        event->accept();
        return;
    }
    if (!isReadOnly() && event == QKeySequence::Redo) {
        redoStep();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DataFieldBox::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu(event->pos()));
    if (!menu) return;
    // Undo and redo of the menu go through the hooks as the keys do.
    for (QAction* a : menu->actions()) {
        if (a->objectName() == QLatin1String("edit-undo")) {
            // Without this the standard action would still undo by itself, and one click would
            // take two steps back.
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { undoStep(); });
        } else if (a->objectName() == QLatin1String("edit-redo")) {
            QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
            connect(a, &QAction::triggered, this, [this] { redoStep(); });
        }
    }
    // Blocks until the menu closes, so the menu outlives its actions' use.
    menu->exec(event->globalPos());
}

}  // namespace titleedit
