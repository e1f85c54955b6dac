#pragma once
// A window of the engine that lives from its first use until it unloads:
// shown modeless or modal (the modal show returns when the window unloads,
// not when it hides, so a window may hide itself during a run and come
// back), unloaded once by its close box or its own code, then deleted so
// that the next use gets a fresh one.
#include <QWidget>

class QCloseEvent;

namespace engineui {

class EngineWindow : public QWidget {
    Q_OBJECT
public:
    explicit EngineWindow(QWidget* owner = nullptr);

    // Shows the window application-modal and returns when it unloads.
    void showModal();
    // Saves what the window keeps and releases it. Runs once.
    void unload();
    bool isUnloaded() const { return unloaded_; }

signals:
    void unloaded();

protected:
    // The window's own unload steps (place, settings, flags).
    virtual void onUnload() {}
    void closeEvent(QCloseEvent* event) override;

private:
    bool unloaded_ = false;
};

}  // namespace engineui
