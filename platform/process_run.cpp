/*
 * Starts other programs through QProcess, either detached, waited for in silence, or waited for
 * while events are handled. Each launch function first looks at g_recorder: while one is
 * installed, the call is noted there and answered without starting a process. Otherwise an empty
 * program name is refused before QProcess is set up.
 */
#include "platform/process_run.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace platform {
namespace {

LaunchRecorder* g_recorder = nullptr;

}  // namespace

// Recorders nest through previous_, so they must be destroyed in reverse order of creation, as
// scoped locals are. Otherwise g_recorder could end up pointing to a destroyed one.
LaunchRecorder::LaunchRecorder() : previous_(g_recorder) { g_recorder = this; }

LaunchRecorder::~LaunchRecorder() { g_recorder = previous_; }

bool startDetached(const QString& program, const QStringList& args, const QString& workDir) {
    if (g_recorder) {
        g_recorder->records.append(LaunchRecord{program, args, false});
        return true;
    }
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    // The started program must not read from this program's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

int runAndWait(const QString& program, const QStringList& args, const QString& workDir,
               int timeoutMs) {
    if (g_recorder) {
        g_recorder->records.append(LaunchRecord{program, args, true});
        return g_recorder->exitCode;
    }
    if (program.isEmpty()) return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its output goes where ours goes, so nothing piles up in a pipe.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1)) return -1;
    // Any negative timeout means no limit. After kill() the second wait collects the ended child
    // before process is destroyed. A normal Unix exit code lies in 0 to 255, so it cannot be
    // mistaken for -1.
    if (!process.waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

bool runAndWaitHandlingEvents(const QString& program, const QStringList& args, int sliceMs) {
    if (g_recorder) {
        g_recorder->records.append(LaunchRecord{program, args, true});
        return true;
    }
    if (program.isEmpty()) return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) return false;
    // Each round handles pending events, then waits up to sliceMs, returning sooner if the program
    // ends. Handlers can run inside this call, so the caller's state may have changed on return.
    // The exit code is dropped: true means only that the program started.
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        process.waitForFinished(sliceMs);
    }
    return true;
}

bool shellOpen(const QString& target) {
    const QString opener = QStringLiteral("xdg-open");
    // Recording comes before the lookup, so a recorded call does not depend on xdg-open being
    // installed.
    if (g_recorder) return startDetached(opener, {target});
    if (target.isEmpty() || QStandardPaths::findExecutable(opener).isEmpty()) return false;
    return startDetached(opener, {target});
}

}  // namespace platform
