#pragma once
// What the engine drives of its progress window. The window itself belongs
// to the engine's user interface; the engine sees it through this interface
// so that jobs run, and are tested, without it.
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace engine {

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;

    // The job's timer, running while a job runs.
    virtual void setTimerEnabled(bool on) = 0;
    // The job's title (Label9).
    virtual void setJobTitle(const QString& text) = 0;
    // Folder lines (List1): append and select.
    virtual void addFolderLine(const QString& text) = 0;
    // File lines (List2): clear; append and select.
    virtual void clearFileLines() = 0;
    virtual void addFileLine(const QString& text) = 0;
    // The log (List3): its first line ("" when empty), clearing it, and
    // appending a line that is then selected (the list scrolls to it).
    virtual QString firstLogLine() const = 0;
    virtual void clearLog() = 0;
    virtual void addListItem(const QString& text) = 0;
    // Clears the folder and file lines, adds "--------" to each, clears the log.
    virtual void resetListItem() = 0;
    // Peak (Label5) and average (Label2) speed texts, KB/s.
    virtual void setPeakSpeed(const QString& text) = 0;
    virtual void setAverageSpeed(const QString& text) = 0;
    // The current file's bar and the whole job's bar, 0 to 100.
    virtual void setRecordBar(int percent) = 0;
    virtual void setRunBar(int percent) = 0;
    // Shown modeless while a job runs; unloaded at its end.
    virtual void setVisible(bool visible) = 0;
    virtual void unload() = 0;
    virtual bool isLoaded() const = 0;
    // Loads the window when it is not loaded.
    virtual void load() = 0;
};

// The engine's progress window: the one installed by the user interface,
// else a window that shows nothing.
ProgressWindow& progressWindow();
// Installs a window (not owned); nullptr restores the silent one.
void setProgressWindow(ProgressWindow* window);

// Test double: keeps every line and value, and lets a test act when a bar
// moves (for example press the stop button half-way through a file).
class RecordingProgressWindow : public ProgressWindow {
public:
    RecordingProgressWindow();   // installs itself
    ~RecordingProgressWindow() override;  // restores the previous window

    bool timerEnabled = false;
    QString jobTitle;
    QStringList folderLines, fileLines, log;
    QString peakSpeed, averageSpeed;
    QVector<int> recordBar, runBar;
    bool visible = false;
    bool loaded = false;
    int unloads = 0;
    // Called after each record bar update with the new value.
    std::function<void(int)> onRecordBar;

    void setTimerEnabled(bool on) override { timerEnabled = on; }
    void setJobTitle(const QString& text) override { jobTitle = text; }
    void addFolderLine(const QString& text) override { load(); folderLines << text; }
    void clearFileLines() override { fileLines.clear(); }
    void addFileLine(const QString& text) override { load(); fileLines << text; }
    QString firstLogLine() const override { return log.isEmpty() ? QString() : log.first(); }
    void clearLog() override { log.clear(); }
    void addListItem(const QString& text) override { load(); log << text; }
    void resetListItem() override;
    void setPeakSpeed(const QString& text) override { peakSpeed = text; }
    void setAverageSpeed(const QString& text) override { averageSpeed = text; }
    void setRecordBar(int percent) override;
    void setRunBar(int percent) override { runBar << percent; }
    void setVisible(bool v) override { visible = v; if (v) loaded = true; }
    void unload() override { loaded = false; visible = false; ++unloads; }
    bool isLoaded() const override { return loaded; }
    void load() override { loaded = true; }

private:
    ProgressWindow* previous_ = nullptr;
};

}  // namespace engine
