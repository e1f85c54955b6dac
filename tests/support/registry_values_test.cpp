/*
 * Exercises the toolbox's registry calls against a store kept in a file: missing keys and values,
 * name matching, long and non-ASCII texts, failed writes, raw type conversion and deletion. Most
 * tests write a value and read it back through the same toolbox object, with an error flag passed
 * by reference. One test writes from a forked child to show that the data is shared between
 * processes. The last two cover flags held in the process environment, the version text and the
 * login name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "platform/process_env.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"

using support::HKEY_LOCAL_MACHINE;
using support::SupportClass1;

namespace {
const QString Sys = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
}

TEST(RegistryValues, MissingKeyVersusMissingValue) {
    SupportClass1 s;
    bool err = false;
    // This test needs the key to be absent when it starts, and its own write below creates it.
    EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Msg", err), "");
    EXPECT_TRUE(err) << "a missing key sets Err";
    // The flag is lowered by hand before the next call, since a read does not lower it; otherwise
    // the second check would pass on the first call's result.
    err = false;
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", err), 0);
    EXPECT_TRUE(err);

    ASSERT_TRUE(s.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", 2));
    err = false;
    EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Other", err), "");
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Other", err), 0);
    EXPECT_FALSE(err) << "a missing value of an existing key leaves Err alone";

    // Err is only ever set, never cleared.
    err = true;
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", err), 2);
    EXPECT_TRUE(err);
}

TEST(RegistryValues, KeyPathsIgnoreCaseAndOneTrailingBackslash) {
    SupportClass1 s;
    // The value name is written in small letters and read in capitals, so case is ignored for
    // values as well as keys. The closing tab is part of the text and has to survive.
    ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, "Software\\Varnholt\\users\\system",
                                      "names", "taro\t"));
    const char* variants[] = {"Software\\Varnholt\\users\\system", "Software\\Varnholt\\Users\\System",
                              "software\\varnholt\\users\\System\\", "SOFTWARE\\VARNHOLT\\USERS\\SYSTEM"};
    for (const char* key : variants) {
        bool err = false;
        EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, key, "NAMES", err), "taro\t") << key;
        EXPECT_FALSE(err) << key;
    }
}

TEST(RegistryValues, LongTextsReadBackWhole) {
    SupportClass1 s;
    // A user list, a library path of kanji: however many CP932 bytes they
    // take, they read back as written (a list read as empty would be
    // written back as the new name alone).
    const QString cases[] = {
        QString(),
        QString(1023, QLatin1Char('x')),
        QString(1024, QLatin1Char('x')),
        QString(5000, QLatin1Char('x')),
        QString(512, QChar(0x6F22)),
        QStringLiteral("/home/u/") + QString(600, QChar(0x6F22)) + QStringLiteral("/lib.de5"),
    };
    // Each later write replaces a text of another length under the same name. With a terminator,
    // 1023 letters take 1024 bytes and 1024 letters one more, while 512 kanji already take 1024
    // bytes in CP932.
    for (const QString& text : cases) {
        ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Long", text));
        bool err = false;
        // A null QString compares equal to an empty one, so the first case accepts either.
        EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Long", err), text) << text.size();
        EXPECT_FALSE(err);
    }
}

TEST(RegistryValues, TextIsStoredAsWritten) {
    SupportClass1 s;
    const QString texts[] = {
        QStringLiteral("/home/u/Données/lib.de5"), QStringLiteral("太郎ü"), QStringLiteral("ключ €"),
        QStringLiteral("漢字\tかな"), QStringLiteral("😀"),
    };
    // Characters such as é, ü, € and the emoji have no CP932 code, so a detour through that code
    // page would lose them. The emoji also takes two UTF-16 units.
    for (const QString& text : texts) {
        ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "T", text));
        bool err = false;
        EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "T", err), text);
    }
}

TEST(RegistryValues, WritesThatFailAreReported) {
    SupportClass1 s;
    ASSERT_TRUE(s.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", 1));
    // A store the program may not replace.
    const QByteArray file = QFile::encodeName(platform::Registry().filePath());
    ASSERT_EQ(::chmod(file.constData(), 0400), 0);
    EXPECT_FALSE(s.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", 2));
    EXPECT_FALSE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "T", "x"));
    ::chmod(file.constData(), 0600);
    bool err = false;
    // The old 1 must still be there: a refused write may leave the 2 neither in the file nor in
    // what later reads return.
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Msg", err), 1);
}

TEST(RegistryValues, TypesAreNotExamined) {
    SupportClass1 s;
    bool err = false;
    // Stored low byte first, this number is the bytes 41 42 43 00, which read as text give "ABC"
    // and a terminator.
    ASSERT_TRUE(s.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Dw", 0x00434241));
    EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Dw", err), "ABC");
    ASSERT_TRUE(s.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Neg", -1));
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Neg", err), -1);
    ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Short", "1"));
    // The text "1" is the byte 0x31 followed by zeros, so read as a number it gives 0x31 and not
    // 1.
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Short", err), 0x31);
    ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Text", "12345"));
    // Five characters do not fit the four bytes of a number. The read gives 0 and leaves the error
    // flag alone, so a caller cannot tell this from a stored 0.
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Text", err), 0);
    EXPECT_FALSE(err);
}

TEST(RegistryValues, DeletingValuesAndKeys) {
    SupportClass1 s;
    const QString key = QStringLiteral("Software\\Varnholt\\user\\System\\");
    // Deleting a value of a missing key creates the key and reports False.
    EXPECT_FALSE(s.DeleteRegistValue(HKEY_LOCAL_MACHINE, key, "x"));
    bool err = false;
    s.GetRegistDataValue(HKEY_LOCAL_MACHINE, key, "x", err);
    EXPECT_FALSE(err) << "the key now exists";

    ASSERT_TRUE(s.SetRegistDataString(HKEY_LOCAL_MACHINE, key, "v", "1"));
    // The value written as "v" is deleted through "V". The result is False here as well as for the
    // missing value above, so only the read that follows shows that it is gone.
    EXPECT_FALSE(s.DeleteRegistValue(HKEY_LOCAL_MACHINE, key, "V"));
    EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, key, "v", err), "");

    EXPECT_FALSE(s.DeleteRegistKey(HKEY_LOCAL_MACHINE, key)) << "False when deleted";
    EXPECT_TRUE(s.DeleteRegistKey(HKEY_LOCAL_MACHINE, key)) << "True when deletion failed";
    s.GetRegistDataValue(HKEY_LOCAL_MACHINE, key, "x", err);
    EXPECT_TRUE(err);
}

TEST(RegistryValues, SecondProcessSeesRegistryAndSettings) {
    SupportClass1 s;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SupportClass1 child;
        platform::SettingsStore settings;
        const bool ok = child.SetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "Login", 7) &&
                        child.SetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "Name", "花子") &&
                        settings.save("TESSALINE", "V500\\FORM", "2H", "6000");
        // _exit ends the child without running the exit handlers and buffer flushes it inherited
        // from the test runner. The result travels back as the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    bool err = false;
    // The parent's object was made before the fork and still sees the child's values, so reads
    // must not rely on a copy taken earlier.
    EXPECT_EQ(s.GetRegistDataValue(HKEY_LOCAL_MACHINE, Sys, "login", err), 7);
    EXPECT_EQ(s.GetRegistDataString(HKEY_LOCAL_MACHINE, Sys, "NAME", err), "花子");
    EXPECT_FALSE(err);
    EXPECT_EQ(platform::SettingsStore().get("tessaline", "v500\\form", "2h"), "6000");
}

TEST(ProcessFlags, SetReadAndLower) {
    SupportClass1 s;
    EXPECT_EQ(s.LoadSystemValue("TESSALINE_NEVER_SET_FLAG"), "");
    s.SaveSystemValue("SYSTEMUNLOADEND", "1");
    EXPECT_EQ(s.LoadSystemValue("SYSTEMUNLOADEND"), "1");
    EXPECT_EQ(qgetenv("SYSTEMUNLOADEND"), "1") << "a real environment variable";
    s.SaveSystemValue("SYSTEMUNLOADEND", "");
    EXPECT_EQ(s.LoadSystemValue("SYSTEMUNLOADEND"), "");
    // Values that do not fit the 256-character buffer read as empty.
    s.SaveSystemValue("SHOWFORMING", QString(256, 'x'));
    EXPECT_EQ(s.LoadSystemValue("SHOWFORMING"), "");
    s.SaveSystemValue("SHOWFORMING", QString(255, 'x'));
    EXPECT_EQ(s.LoadSystemValue("SHOWFORMING").size(), 255);
    // The environment outlives this test, so the flag is lowered for whatever runs next in the
    // process.
    s.SaveSystemValue("SHOWFORMING", "");
}

TEST(SupportClass, VersionAndLoginName) {
    SupportClass1 s;
    EXPECT_EQ(s.GetThisVersion(), "0.99.111");
    // The name depends on the machine, so only its presence can be checked.
    EXPECT_FALSE(s.GetLoginUserNAME().isEmpty());
}
