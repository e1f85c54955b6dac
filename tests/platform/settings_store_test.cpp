/*
 * Checks what SettingsStore promises about the JSON files it keeps, one per application, in the
 * settings folder under platform::configFolder(). Values go in through save() and come back
 * through get() and keys(), and where the file itself matters a test reads or plants it directly
 * by the path from storeFile(). There is no flush or close step: once save() has returned, another
 * store object or another process is expected to see the value. Several tests list whole folders
 * or count copies, so they depend on starting from an empty home.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child_process.h"
#include "platform/paths.h"
#include "temp_home.h"

using platform::SettingsStore;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

// Takes the name in lower case, because that is how the store names its files: what is saved for
// "TESSALINE" is found at tessaline.json. The name is pasted in as it stands, so this works for
// plain names and not for one such as "a/b".
QString storeFile(const QString& app) { return platform::configFolder() + "/settings/" + app + ".json"; }

// Gives bare file names, so a caller has to put the folder in front to read one. A settings folder
// that does not exist yields an empty list.
QStringList damagedCopies() {
    return QDir(platform::configFolder() + "/settings")
        .entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
}

}  // namespace

TEST(SettingsStore, OneFilePerApplication) {
    SettingsStore s;
    ASSERT_TRUE(s.save("TESSALINE", "V500", "Ver", "5"));
    ASSERT_TRUE(s.save("BREVANE", "V800\\SETTING", "COMPRESS", "1"));
    EXPECT_TRUE(QFileInfo::exists(storeFile("tessaline")));
    EXPECT_TRUE(QFileInfo::exists(storeFile("brevane")));
    // BREVANE has a file of its own by now, but no V500 section in it, so the read falls back to
    // the empty default.
    EXPECT_EQ(s.get("BREVANE", "V500", "Ver"), "") << "applications do not share settings";
}

TEST(SettingsStore, ApplicationNameCannotLeaveTheFolder) {
    SettingsStore s;
    ASSERT_TRUE(s.save("../../Escape", "S", "k", "v"));
    ASSERT_TRUE(s.save("a/b", "S", "k", "w"));
    // Saved as "Escape" and read as "ESCAPE": letter case is ignored for names that cannot serve
    // as file names directly, too.
    EXPECT_EQ(s.get("../../ESCAPE", "S", "k"), "v");
    EXPECT_EQ(s.get("a/b", "S", "k"), "w");
    // Had the "../../" been followed out of the settings folder, or "a/b" made a subfolder beside
    // it, an extra entry would show up in one of these two listings.
    EXPECT_EQ(QDir(tempHome()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"config"}));
    EXPECT_EQ(QDir(platform::configFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"settings"}));
}

TEST(SettingsStore, MissingReadsAsDefault) {
    SettingsStore s;
    // Without a fourth argument the default is the empty string, even when the application has no
    // file yet.
    EXPECT_EQ(s.get("TESSALINE", "V500\\FORM", "7Top"), "");
    EXPECT_EQ(s.get("TESSALINE", "V500\\FORM", "7Top", "1200"), "1200");
    // From here on the file and the section exist, so the next read misses nothing but the key.
    ASSERT_TRUE(s.save("TESSALINE", "V500\\FORM", "7Left", "30"));
    EXPECT_EQ(s.get("TESSALINE", "V500\\FORM", "7Top", "1200"), "1200");
    EXPECT_EQ(s.get("TESSALINE", "V500", "7Left", "x"), "x") << "sections are not nested";
    ASSERT_TRUE(s.save("TESSALINE", "V500\\FORM", "Empty", ""));
    EXPECT_EQ(s.get("TESSALINE", "V500\\FORM", "Empty", "d"), "") << "an empty value is a value";
}

TEST(SettingsStore, NamesIgnoreCaseAndKeepFirstSpelling) {
    SettingsStore s;
    ASSERT_TRUE(s.save("Tessaline", "V500\\Form", "MainTop", "1"));
    // The rows vary the letter case, then add a backslash at the end, at the start and doubled in
    // the middle. All of them must lead to the one key saved above.
    for (const auto& [app, section, key] : std::initializer_list<std::tuple<QString, QString, QString>>{
             {"TESSALINE", "V500\\FORM", "MAINTOP"},
             {"tessaline", "v500\\form", "maintop"},
             {"Tessaline", "V500\\FORM\\", "mainTop"},
             {"Tessaline", "\\V500\\\\FORM", "MainTop"}}) {
        SCOPED_TRACE((section + "/" + key).toStdString());
        EXPECT_EQ(s.get(app, section, key), "1");
    }
    // Saving under another spelling replaces the value in place. A second entry, or a changed
    // spelling, would show in keys() below.
    ASSERT_TRUE(s.save("TESSALINE", "v500\\FORM\\", "MAINTOP", "2"));
    EXPECT_EQ(s.get("tessaline", "V500\\Form", "maintop"), "2");
    EXPECT_EQ(s.keys("TESSALINE", "V500\\FORM"), QStringList({"MainTop"}));
}

TEST(SettingsStore, KeysKeepFirstWrittenOrder) {
    SettingsStore s;
    // "ALPHA" is the same key as "alpha", so five saves leave four keys, and the repeat neither
    // moves the key nor respells it.
    for (const char* k : {"Zeta", "alpha", "Mid", "ALPHA", "beta"}) ASSERT_TRUE(s.save("APP", "S", k, "v"));
    EXPECT_EQ(s.keys("app", "s"), QStringList({"Zeta", "alpha", "Mid", "beta"}));
    ASSERT_TRUE(s.remove("APP", "S", "alpha"));
    // Removing a key forgets its place and its spelling, so it returns at the end of the list as
    // "Alpha".
    ASSERT_TRUE(s.save("APP", "S", "Alpha", "v"));
    EXPECT_EQ(s.keys("APP", "S"), QStringList({"Zeta", "Mid", "beta", "Alpha"}));
    EXPECT_TRUE(s.keys("APP", "Other").isEmpty());
    EXPECT_TRUE(s.keys("NOAPP", "S").isEmpty());
}

TEST(SettingsStore, RemoveKeyOrSection) {
    SettingsStore s;
    ASSERT_TRUE(s.save("APP", "V800", "a", "1"));
    ASSERT_TRUE(s.save("APP", "V800", "b", "2"));
    ASSERT_TRUE(s.save("APP", "V800\\SOUND", "c", "3"));
    // remove() answers false when there was nothing to take away, whether the key, the section or
    // the whole application is missing.
    EXPECT_FALSE(s.remove("APP", "V800", "missing"));
    EXPECT_FALSE(s.remove("APP", "Missing"));
    EXPECT_FALSE(s.remove("NOAPP", "V800", "a"));
    EXPECT_TRUE(s.remove("app", "v800", "A"));
    EXPECT_EQ(s.get("APP", "V800", "a", "gone"), "gone");
    EXPECT_EQ(s.get("APP", "V800", "b"), "2");
    // Without a key the whole section goes, here together with "b", which it still holds.
    EXPECT_TRUE(s.remove("APP", "V800"));
    EXPECT_TRUE(s.keys("APP", "V800").isEmpty());
    EXPECT_EQ(s.get("APP", "V800\\SOUND", "c"), "3") << "only that section goes";
}

TEST(SettingsStore, EmptyNamesNameNothing) {
    SettingsStore s;
    EXPECT_FALSE(s.save("", "S", "k", "v"));
    EXPECT_FALSE(s.save("APP", "", "k", "v"));
    // Backslashes at the ends of a section name do not count, so a lone one leaves an empty name,
    // which is refused like "".
    EXPECT_FALSE(s.save("APP", "\\", "k", "v"));
    EXPECT_FALSE(s.save("APP", "S", "", "v"));
    EXPECT_EQ(s.get("", "S", "k", "d"), "d");
    EXPECT_FALSE(s.remove("APP", ""));
}

TEST(SettingsStore, SecondProgramSeesWrites) {
    SettingsStore first;
    ASSERT_TRUE(first.save("BREVANE", "V800\\SETTING", "DELETE", "1"));
    // A fresh store has no values in memory, so this answer has to come from the file.
    EXPECT_EQ(SettingsStore().get("brevane", "v800\\setting", "delete"), "1");
    const int rc = testsupport::runInChild([] {
        return SettingsStore().save("BREVANE", "V800\\SETTING", "DELETE", "2") ? 0 : 1;
    });
    ASSERT_EQ(rc, 0);
    // This object saved "1" itself before the child wrote "2". It must look at the file again
    // instead of answering from what it last wrote.
    EXPECT_EQ(first.get("BREVANE", "V800\\SETTING", "DELETE"), "2");
}

TEST(SettingsStore, ConcurrentWritersLoseNothing) {
    constexpr int kChildren = 4;
    constexpr int kValues = 30;
    std::vector<pid_t> pids;
    // The children write different keys, c0k0 to c3k29, but into one section of one file. If two
    // of them read the file, each added a key and both wrote it back, the later write would drop
    // the other's key.
    for (int c = 0; c < kChildren; ++c)
        pids.push_back(testsupport::startChild([c] {
            SettingsStore s;
            for (int i = 0; i < kValues; ++i)
                if (!s.save("TESSALINE", "V500", QString("c%1k%2").arg(c).arg(i), QString::number(i)))
                    return 1;
            return 0;
        }));
    // All children must have ended before the count. A status other than 0 means that a save() was
    // refused, which is a different failure from a lost value.
    for (pid_t pid : pids) EXPECT_EQ(testsupport::waitChild(pid), 0);
    SettingsStore s;
    // 4 children with 30 values each make 120 keys.
    EXPECT_EQ(s.keys("TESSALINE", "V500").size(), kChildren * kValues);
    for (int c = 0; c < kChildren; ++c)
        for (int i = 0; i < kValues; ++i)
            EXPECT_EQ(s.get("TESSALINE", "V500", QString("c%1k%2").arg(c).arg(i)), QString::number(i));
}

TEST(SettingsStore, DamagedFileIsKeptAsideBeforeWriting) {
    // Three sorts of damage: text that is not complete JSON, valid JSON whose "sections" is an
    // object instead of an array, and a value that is a number instead of a string.
    const QByteArray contents[] = {
        "{\"sections\": [",
        "{\"sections\": {}}",
        "{\"sections\": [{\"name\": \"S\", \"keys\": [{\"name\": \"k\", \"value\": 5}]}]}",
    };
    for (const QByteArray& bad : contents) {
        SCOPED_TRACE(bad.constData());
        // Clears the copy left by the round before, otherwise the count of exactly one copy below
        // would fail from the second round on.
        QDir(platform::configFolder() + "/settings").removeRecursively();
        const QString path = writeFile(storeFile("app"), bad);
        SettingsStore s;
        EXPECT_EQ(s.get("APP", "S", "k", "d"), "d");
        EXPECT_TRUE(s.keys("APP", "S").isEmpty());
        EXPECT_FALSE(s.remove("APP", "S", "k")) << "the damaged key is not there";
        // Reads and a remove() that finds nothing leave the damaged bytes as they are and put no
        // copy aside. The first successful write does that.
        EXPECT_EQ(readFile(path), bad);
        EXPECT_TRUE(damagedCopies().isEmpty());

        ASSERT_TRUE(s.save("APP", "S", "k", "new"));
        EXPECT_EQ(s.get("APP", "S", "k"), "new");
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_TRUE(copies[0].startsWith("app.json.damaged-"));
        EXPECT_EQ(readFile(platform::configFolder() + "/settings/" + copies[0]), bad);
    }
}

TEST(SettingsStore, DamageLosesOnlyWhatWasDamaged) {
    const QByteArray head =
        "{\"application\": \"APP\", \"sections\": [{\"name\": \"S\", \"keys\": ["
        "{\"name\": \"ver\", \"value\": \"5.00\"}, ";
    // In each case "ver" and "k" stand before the damage, which is a text that breaks off, a value
    // of the wrong type, or a bare 7 among the keys followed by a section without keys.
    const QByteArray cases[] = {
        head + "{\"name\": \"k\", \"value\": \"v\"}, {\"name\": \"bad\", \"val",  // cut off
        head + "{\"name\": \"k\", \"value\": \"v\"}, {\"name\": \"bad\", \"value\": 5}]}]}",
        head + "{\"name\": \"k\", \"value\": \"v\"}, 7]}, {\"name\": \"T\"}]}",
    };
    for (const QByteArray& bad : cases) {
        SCOPED_TRACE(bad.constData());
        QDir(platform::configFolder() + "/settings").removeRecursively();
        writeFile(storeFile("app"), bad);
        SettingsStore s;
        // Asked before the save, since saving writes a well-formed file and the answer changes to
        // Sound.
        EXPECT_EQ(s.health("APP"), platform::StoreHealth::Damaged);
        EXPECT_EQ(s.get("APP", "S", "ver"), "5.00");
        EXPECT_EQ(s.get("APP", "S", "k"), "v");
        EXPECT_EQ(s.get("APP", "S", "bad", "d"), "d");

        ASSERT_TRUE(s.save("APP", "S", "new", "n"));
        EXPECT_EQ(s.health("APP"), platform::StoreHealth::Sound);
        // The save carries over the keys that could still be read, in their order, and adds the
        // new one. The unreadable entry survives in the copy put aside.
        EXPECT_EQ(s.keys("APP", "S"), QStringList({"ver", "k", "new"}));
        ASSERT_EQ(damagedCopies().size(), 1);
    }
}

TEST(SettingsStore, ReadOnlyStoreReadsButRefusesWrites) {
    SettingsStore s;
    ASSERT_TRUE(s.save("APP", "S", "k", "v"));
    const QString folder = platform::configFolder() + "/settings";
    const QByteArray before = readFile(storeFile("app"));
    ::chmod(QFile::encodeName(tempHome()).constData(), 0755);
    ::chmod(QFile::encodeName(platform::configFolder()).constData(), 0755);
    ::chmod(QFile::encodeName(storeFile("app")).constData(), 0644);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    // Root may write whatever the mode bits say, so the checks run without root rights. That is
    // why the modes above let other users reach and read the file while the folder refuses new
    // entries.
    const int rc = testsupport::runWithoutRoot([&] {
        SettingsStore ro(folder);
        // Each check has its own bit, so one number names all that failed: a save to APP and a
        // remove that both went through give 4 + 16 = 20. The largest sum is 31 and cannot be
        // mistaken for the 99 tested below.
        int fails = 0;
        if (ro.get("APP", "S", "k") != "v") fails |= 1;
        if (ro.keys("APP", "S") != QStringList({"k"})) fails |= 2;
        if (ro.save("APP", "S", "k", "w")) fails |= 4;
        // APP would need its file replaced, OTHER a new one created, and a read-only folder must
        // stop both.
        if (ro.save("OTHER", "S", "k", "w")) fails |= 8;
        if (ro.remove("APP", "S")) fails |= 16;
        return fails;
    });
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // Stands after the chmod above, so that the folder is writable again even when the test is
    // skipped.
    if (rc == 99) GTEST_SKIP() << "cannot drop root rights";
    EXPECT_EQ(rc, 0) << "bitmask of failed checks";
    EXPECT_EQ(readFile(storeFile("app")), before);
}

TEST(SettingsStore, UnreadableStoreIsNeverOverwritten) {
    SettingsStore s;
    // A folder in the file's place cannot be read as a file by anyone, root included, which mode
    // bits alone would not ensure.
    ASSERT_TRUE(QDir().mkpath(storeFile("app")));
    EXPECT_EQ(s.get("APP", "S", "k", "d"), "d");
    EXPECT_FALSE(s.save("APP", "S", "k", "v"));
    // The folder was neither replaced nor moved aside as a damaged file would be.
    EXPECT_TRUE(QFileInfo(storeFile("app")).isDir());
}
