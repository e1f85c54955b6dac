/*
 * Checks process flags, program launches and sound playing. Flags are compared with the real
 * environment of the test process, which outlives a test, so the variable is cleared before and
 * after use. Launches are checked in two ways: while a LaunchRecorder lives, they are noted in its
 * records and nothing runs; without one, small system programs really run and their exit codes are
 * compared. The sound test uses a recorder together with a PATH that holds only fake players.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include "platform/process_env.h"
#include "platform/process_run.h"
#include "platform/sound.h"
#include "temp_home.h"

using namespace platform;

TEST(ProcessFlags, SetReadAndLower) {
    const QString name = QStringLiteral("TESSALINE_TEST_FLAG");
    qunsetenv("TESSALINE_TEST_FLAG");
    EXPECT_EQ(getProcessFlag(name), "");

    setProcessFlag(name, QStringLiteral("1"));
    EXPECT_EQ(getProcessFlag(name), "1");
    // A real variable of the process, seen by anything loaded into it.
    EXPECT_EQ(qgetenv("TESSALINE_TEST_FLAG"), "1");

    // An empty value leaves the variable defined but empty. getProcessFlag() gives the same empty
    // text as for an unset flag, so only qEnvironmentVariableIsSet() can tell the two apart.
    setProcessFlag(name, QString());
    EXPECT_EQ(getProcessFlag(name), "");
    EXPECT_TRUE(qEnvironmentVariableIsSet("TESSALINE_TEST_FLAG"));

    setProcessFlag(QString(), QStringLiteral("1"));  // ignored
    EXPECT_EQ(getProcessFlag(QString()), "");
    qunsetenv("TESSALINE_TEST_FLAG");
}

TEST(ProcessFlags, LoginUserName) {
    const passwd* pw = getpwuid(geteuid());
    // With no password entry for the effective user and neither USER nor LOGNAME set, there is no
    // name to expect. Where an entry exists, its name must match exactly.
    if (!pw && qEnvironmentVariableIsEmpty("USER") && qEnvironmentVariableIsEmpty("LOGNAME"))
        GTEST_SKIP() << "this user has no name";
    EXPECT_FALSE(loginUserName().isEmpty());
    if (pw) {
        EXPECT_EQ(loginUserName(), QString::fromLocal8Bit(pw->pw_name));
    }
}

TEST(LaunchRecorder, RecordsEveryLaunchInsteadOfRunning) {
    LaunchRecorder recorder;
    recorder.exitCode = 7;
    EXPECT_TRUE(startDetached(QStringLiteral("lfmigrate"), {QStringLiteral("a b"), QStringLiteral("-x")}));
    EXPECT_EQ(runAndWait(QStringLiteral("false"), {QStringLiteral("/tmp/x y")}), 7);
    EXPECT_TRUE(shellOpen(QStringLiteral("/home/u/My Folder")));
    {
        // Recorders nest: the newest one takes the launches and answers with its own exit code, 0
        // unless set. The outer one misses this launch, so it ends with 5 records: three from
        // before the block and two from after it.
        LaunchRecorder inner;
        EXPECT_EQ(runAndWait(QStringLiteral("true"), {}), 0);
        EXPECT_EQ(inner.records.size(), 1);
    }
    EXPECT_EQ(runAndWait(QStringLiteral("true"), {}), 7);  // outer one again
    // A program that does not exist would fail to start: none is started.
    EXPECT_TRUE(runAndWaitHandlingEvents(QStringLiteral("/nonexistent/editor"), {QStringLiteral("t.txt")}));

    ASSERT_EQ(recorder.records.size(), 5);
    EXPECT_EQ(recorder.records[0].program, "lfmigrate");
    EXPECT_EQ(recorder.records[0].args, (QStringList{"a b", "-x"}));
    EXPECT_FALSE(recorder.records[0].waited);
    EXPECT_EQ(recorder.records[1].program, "false");
    EXPECT_EQ(recorder.records[1].args, QStringList{"/tmp/x y"});
    EXPECT_TRUE(recorder.records[1].waited);
    EXPECT_EQ(recorder.records[2].program, "xdg-open");
    EXPECT_EQ(recorder.records[2].args, QStringList{"/home/u/My Folder"});
    EXPECT_FALSE(recorder.records[2].waited);
    EXPECT_EQ(recorder.records[4].program, "/nonexistent/editor");
    EXPECT_TRUE(recorder.records[4].waited);
}

TEST(RunAndWait, ExitCodesOfRealPrograms) {
    // code is the program's own exit status, or -1 if it could not be started. The program test
    // exits with 0 when its comparison holds and with 1 when it does not.
    struct Case { const char* program; QStringList args; int code; };
    const Case cases[] = {
        {"true", {}, 0},
        {"false", {}, 1},
        // Arguments reach the program whole: no shell splits "a b".
        {"test", {"a b", "=", "a b"}, 0},
        {"test", {"a;b", "=", "a"}, 1},
        {"no-such-program-tessaline", {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runAndWait(QString::fromLatin1(c.program), c.args), c.code) << c.program;
}

TEST(RunAndWait, WorkFolderAndTimeout) {
    const QString dir = testsupport::tempHome();
    testsupport::writeFile(dir + "/marker", "x");
    // The relative name marker is found only if the program runs in dir.
    EXPECT_EQ(runAndWait(QStringLiteral("test"), {"-f", "marker"}, dir), 0);
    // The limit of 200 ms ends the wait long before the 10 seconds are over, and gives the same -1
    // as a failed start.
    EXPECT_EQ(runAndWait(QStringLiteral("sleep"), {"10"}, QString(), 200), -1);
}

TEST(Sound, FirstAvailablePlayerIsStartedDetached) {
    const QString bin = testsupport::tempHome() + "/bin";
    QDir().mkpath(bin);
    auto addPlayer = [&](const QString& name) {
        const QString path = testsupport::writeFile(bin + "/" + name, "#!/bin/sh\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString wav = testsupport::writeFile(testsupport::tempHome() + "/ding.wav", "RIFF");
    const QByteArray oldPath = qgetenv("PATH");
    // Players installed on the machine must not be found. PATH belongs to the whole process, so it
    // is put back before the ASSERT below, which could leave the test early.
    qputenv("PATH", bin.toLocal8Bit());

    LaunchRecorder recorder;
    playSoundAsync(wav);  // no player at all: silent
    EXPECT_TRUE(recorder.records.isEmpty());

    // Players are added from the least to the most preferred. Each call must pick the newcomer,
    // which proves the order paplay, pw-play, aplay.
    addPlayer("aplay");
    playSoundAsync(wav);
    addPlayer("pw-play");
    playSoundAsync(wav);
    addPlayer("paplay");
    playSoundAsync(wav);
    // A missing file and an empty name launch nothing, so the count stays at three.
    playSoundAsync(testsupport::tempHome() + "/missing.wav");
    playSoundAsync(QString());
    qputenv("PATH", oldPath);

    ASSERT_EQ(recorder.records.size(), 3);
    EXPECT_EQ(recorder.records[0].program, "aplay");
    EXPECT_EQ(recorder.records[0].args, (QStringList{"-q", wav}));
    EXPECT_EQ(recorder.records[1].program, "pw-play");
    EXPECT_EQ(recorder.records[1].args, QStringList{wav});
    EXPECT_EQ(recorder.records[2].program, "paplay");
    EXPECT_FALSE(recorder.records[2].waited);
}
