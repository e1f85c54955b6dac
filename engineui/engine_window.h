#pragma once
// A window of the engine that lives from its first use until it unloads:
// shown modeless or modal (the modal show returns when the window unloads,
// not when it hides, so a window may hide itself during a run and come
// back), unloaded once by its close box or its own code, then deleted so
// that the next use gets a fresh one. It belongs to the window it is opened
// from (its owner, else the window the user works in), which it stays
// above. Escape closes it, asking first when closing would lose what the
// user has entered.
#include <QStringList>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QShowEvent;

namespace engineui {

class EngineWindow : public QWidget {
    Q_OBJECT
public:
    explicit EngineWindow(QWidget* owner = nullptr);

    // Shows the window application-modal and returns when it unloads.
    void showModal();
    // Shows the window modeless.
    void showModeless();
    // Saves what the window keeps and releases it. Runs once.
    void unload();
    bool isUnloaded() const { return unloaded_; }
    // Escape, and the close box alike: unloads the window, after the
    // question of lossQuestion() when that is not empty; only Yes closes.
    void escapePressed();

signals:
    void unloaded();

protected:
    // The window's own unload steps (place, settings, flags).
    virtual void onUnload() {}
    // The question Escape asks before it closes the window; empty for none.
    // By default: for a window that keeps what is entered only on its OK
    // (askAboutEdits set), once a field differs from what it first showed.
    virtual QString lossQuestion() const;
    bool askAboutEdits = false;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool editedSinceShown() const;
    // Asks lossQuestion() when there is one; true when the window may go.
    bool mayClose();
    bool unloaded_ = false;
    bool shownOnce_ = false;
    QStringList shownFields_;
};

}  // namespace engineui
