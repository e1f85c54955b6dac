#pragma once
// The title editor's data-field box: a plain text box that lets its window
// take part in what the clipboard, drops and undo carry, so that a masked
// password moved by the user keeps the value it stands for.
#include <QPlainTextEdit>
#include <functional>

class QMimeData;

namespace titleedit {

class DataFieldBox : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    // Called with what a copy, a cut or a drag of the selection puts on
    // the clipboard (or in the drag), before it leaves the box.
    std::function<void(QMimeData* data, int from, int to)> copying;
    // Called before and after the box inserts a paste or a drop.
    std::function<void(const QMimeData* data)> inserting;
    std::function<void()> inserted;
    // Called before and after an undo (redo false) or a redo.
    std::function<void(bool redo)> replaying;
    std::function<void(bool redo)> replayed;

    // Undo and redo through the hooks above.
    void undoStep();
    void redoStep();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool dropping_ = false;
};

}  // namespace titleedit
