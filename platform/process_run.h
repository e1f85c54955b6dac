#pragma once
// Starting other programs: always a program and an argument list, never a
// shell command line.
#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {

// Starts the program and returns at once; false when it cannot start.
bool startDetached(const QString& program, const QStringList& args,
                   const QString& workDir = QString());
// Starts the program and waits for it to end, pumping nothing; returns its
// exit code, or -1 when it could not start or crashed. A program still
// running after timeoutMs (when not -1) is killed and gives -1.
int runAndWait(const QString& program, const QStringList& args,
               const QString& workDir = QString(), int timeoutMs = -1);
// Starts the program and waits for it to end while this program's events
// are handled between slices of sliceMs, so that its windows stay
// responsive; the program reads and writes this program's terminal. False
// when it could not start.
bool runAndWaitHandlingEvents(const QString& program, const QStringList& args, int sliceMs = 20);
// Opens a file, folder or URL with the desktop's default handler
// (xdg-open). False when no handler could be started.
bool shellOpen(const QString& target);

// Tests record launches instead of starting anything: while a recorder
// exists, every call above (and every sound) is recorded and nothing runs;
// startDetached, shellOpen and runAndWaitHandlingEvents return true, runAndWait
// returns exitCode.
struct LaunchRecord { QString program; QStringList args; bool waited; };
class LaunchRecorder {
public:
    LaunchRecorder();   // installs itself
    ~LaunchRecorder();  // uninstalls, giving back the one it replaced
    LaunchRecorder(const LaunchRecorder&) = delete;
    LaunchRecorder& operator=(const LaunchRecorder&) = delete;
    QVector<LaunchRecord> records;
    int exitCode = 0;   // answer for runAndWait

private:
    LaunchRecorder* previous_ = nullptr;
};

}  // namespace platform
