#pragma once
// The start procedure of the main program: the single-instance switch, the
// user's authority level in multi-user mode, the cipher's self-test, the
// program-wide tables and defaults, the settings version, and then exactly
// one first window.
#include <QString>
#include <cstdint>

#include "signin/first_windows.h"

namespace app {

// What the start asks of the machine beyond the registry and the settings.
class StartupChecks {
public:
    virtual ~StartupChecks() = default;
    // True when another instance of the program runs for this user. Asked
    // more than once; the answer must not change while the start runs.
    virtual bool anotherInstanceRunning() = 0;
    virtual QString loginUserName() = 0;
    // The cipher's arithmetic self-test: 0 passed.
    virtual int16_t selfTest() = 0;
};

// The machine's answers: the instance lock of this process, the log-on
// name and the cipher's own self-test.
class SystemStartupChecks : public StartupChecks {
public:
    bool anotherInstanceRunning() override;
    QString loginUserName() override;
    int16_t selfTest() override;
};

// Tells running instances of the program apart: every instance holds a
// shared lock on one file of the private work folder for as long as it
// runs; a new instance that cannot take the lock exclusively for a moment
// knows that another one runs. The lock goes with the process, also when
// it crashes.
class InstanceLock {
public:
    explicit InstanceLock(const QString& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool othersRunning() const { return others_; }

    // "orlamo.lock" in the private work folder.
    static QString defaultPath();

private:
    int fd_ = -1;
    bool others_ = false;
};

enum class StartOutcome {
    WindowShown,  // the program runs while the window is loaded
    Ended,        // no window: the program ends
};

// The start procedure. Shows its own refusals through the dialog seam.
StartOutcome Main(signin::FirstWindows& windows, StartupChecks& checks);

}  // namespace app
