/*
 * Routes the engine's progress calls to the installed window, or to a silent one when g_window is
 * null, so callers need no null test. Recording windows install themselves and remember the window
 * before them, forming a stack.
 */
#include "engine/progress_window.h"

namespace engine {
namespace {

class SilentProgressWindow : public ProgressWindow {
public:
    void setTimerEnabled(bool) override {}
    void setJobTitle(const QString&) override {}
    void addFolderLine(const QString&) override {}
    void clearFileLines() override {}
    void addFileLine(const QString&) override {}
    QString firstLogLine() const override { return QString(); }
    void clearLog() override {}
    void addListItem(const QString&) override {}
    void resetListItem() override {}
    void setPeakSpeed(const QString&) override {}
    void setAverageSpeed(const QString&) override {}
    void setRecordBar(int) override {}
    void setRunBar(int) override {}
    void setVisible(bool) override {}
    void unload() override {}
    // Stays false even after load().
    bool isLoaded() const override { return false; }
    void load() override {}
};

SilentProgressWindow g_silent;
ProgressWindow* g_window = nullptr;

}  // namespace

ProgressWindow& progressWindow() { return g_window ? *g_window : g_silent; }

void setProgressWindow(ProgressWindow* window) { g_window = window; }

// previous_ is initialised before the body overwrites g_window; the other order would make it
// point to itself.
RecordingProgressWindow::RecordingProgressWindow() : previous_(g_window) { g_window = this; }

RecordingProgressWindow::~RecordingProgressWindow() {
    // A window installed later stays in place. With A, then B, destroying B brings back A.
    if (g_window == this) g_window = previous_;
}

void RecordingProgressWindow::resetListItem() {
    load();
    folderLines = QStringList{QStringLiteral("--------")};
    fileLines = QStringList{QStringLiteral("--------")};
    log.clear();
}

void RecordingProgressWindow::setRecordBar(int percent) {
    // Stored before the callback runs, so a test acting there already finds percent last in
    // recordBar.
    recordBar << percent;
    if (onRecordBar) onRecordBar(percent);
}

}  // namespace engine
