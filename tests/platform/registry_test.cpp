/*
 * Checks a registry of keys and typed values that is stored as one JSON file in the config folder.
 * Values are written through one Registry object and read back through the same one, a new one or
 * a child process, which share nothing but that file. The later tests put broken, linked or
 * write-protected stores in its place and compare raw bytes, to show what is still readable, what
 * a write or repair() sets aside and what is left alone. Tests count on starting without a store;
 * loops that need several fresh ones remove the config folder themselves.
 */
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child_process.h"
#include "platform/paths.h"
#include "temp_home.h"

using platform::Registry;
using platform::RegistryValue;
using platform::RootKey;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

const RootKey LM = RootKey::LocalMachine;
const QString kSystem = QStringLiteral("Software\\Varnholt\\Tessaline\\System");

RegistryValue text(const QString& s) {
    RegistryValue v;
    v.type = RegistryValue::String;
    v.text = s;
    return v;
}

RegistryValue dword(uint32_t d) {
    RegistryValue v;
    v.type = RegistryValue::Dword;
    v.dword = d;
    return v;
}

QString textOf(const Registry& r, const QString& key, const QString& name) {
    const auto v = r.value(LM, key, name);
    return v && v->type == RegistryValue::String ? v->text : QStringLiteral("<none>");
}

// Copies are searched by the start of their name, because the ending differs from copy to copy.
// The result holds bare file names, so callers put configFolder() in front to read one.
QStringList damagedCopies() {
    return QDir(platform::configFolder())
        .entryList({QStringLiteral("registry.json.damaged-*")}, QDir::Files);
}

}  // namespace

TEST(Registry, StoresInConfigFolder) {
    Registry r;
    EXPECT_EQ(r.filePath(), tempHome() + "/config/registry.json");
    ASSERT_TRUE(r.setValue(LM, kSystem, "Msg", dword(2)));
    EXPECT_TRUE(QFileInfo::exists(r.filePath()));
}

TEST(Registry, ValuesRoundTrip) {
    Registry r;
    // The cases sit at the edges of what can be stored: 0xFFFFFFFF is the largest dword and must
    // not turn negative, an empty text must still count as a value, and a backslash, which
    // separates levels in a key path, is an ordinary character in a value name. The empty name is
    // a valid name too.
    const struct {
        QString name;
        RegistryValue value;
    } cases[] = {
        {"Msg", dword(2)},
        {"Max", dword(0xFFFFFFFFu)},
        {"Zero", dword(0)},
        {"Path", text(QString::fromUtf8("C:\\データ\\lib.de5"))},
        {"Empty", text(QString())},
        {"a\\b", text("value name holding a backslash")},
        {"", text("default value")},
    };
    for (const auto& c : cases) ASSERT_TRUE(r.setValue(LM, kSystem, c.name, c.value)) << c.name.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A new object does the reading, so the values must come from the file and not from
        // anything r holds in memory.
        const auto v = Registry().value(LM, kSystem, c.name);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->type, c.value.type);
        if (c.value.type == RegistryValue::Dword)
            EXPECT_EQ(v->dword, c.value.dword);
        else
            EXPECT_EQ(v->text, c.value.text);
    }
    // Overwriting changes the type as well.
    ASSERT_TRUE(r.setValue(LM, kSystem, "Msg", text("two")));
    EXPECT_EQ(textOf(r, kSystem, "Msg"), "two");
}

TEST(Registry, MissingKeyAndMissingValueDiffer) {
    Registry r;
    const QString user = "Software\\Varnholt\\Tessaline\\user\\alice";
    EXPECT_TRUE(r.keyExists(LM, "")) << "a root key always exists";
    EXPECT_FALSE(r.keyExists(LM, user));
    // value() gives an empty optional for a missing key as well as for a missing value, so
    // keyExists() is needed to tell the two apart.
    EXPECT_FALSE(r.value(LM, user, "user"));

    ASSERT_TRUE(r.createKey(LM, user));
    EXPECT_TRUE(r.keyExists(LM, user));
    EXPECT_TRUE(r.keyExists(LM, "Software\\Varnholt")) << "levels above are created";
    EXPECT_FALSE(r.value(LM, user, "user")) << "key exists, value missing";
    EXPECT_TRUE(r.createKey(LM, user)) << "existing key";

    // Deleting reports false when there was nothing to delete, whether only the value or the whole
    // key is missing.
    EXPECT_FALSE(r.deleteValue(LM, user, "user"));
    EXPECT_FALSE(r.deleteValue(LM, user + "\\nobody", "user"));
    ASSERT_TRUE(r.setValue(LM, user, "user", dword(1)));
    // Value names ignore case in deletion as well: USER removes the value written as user.
    ASSERT_TRUE(r.deleteValue(LM, user, "USER"));
    EXPECT_FALSE(r.value(LM, user, "user"));
    EXPECT_TRUE(r.keyExists(LM, user)) << "deleting a value keeps its key";
}

TEST(Registry, DeleteKeyOnlyWithoutSubkeys) {
    Registry r;
    ASSERT_TRUE(r.setValue(LM, "Software\\A\\B", "v", dword(1)));
    EXPECT_FALSE(r.deleteKey(LM, "Software\\A")) << "has a subkey";
    EXPECT_FALSE(r.deleteKey(LM, "Software\\A\\Missing"));
    // An empty path and a path made only of separators both name the root key itself, which cannot
    // be deleted.
    EXPECT_FALSE(r.deleteKey(LM, "")) << "root key";
    EXPECT_FALSE(r.deleteKey(LM, "\\"));
    EXPECT_TRUE(r.deleteKey(LM, "software\\a\\b")) << "values go with the key";
    EXPECT_FALSE(r.keyExists(LM, "Software\\A\\B"));
    // Keys have to be deleted from the leaf upwards. Software\A was refused while B existed and
    // goes now that B is gone; its own parent stays, although it is left without subkeys.
    EXPECT_TRUE(r.deleteKey(LM, "Software\\A"));
    EXPECT_TRUE(r.keyExists(LM, "Software"));
}

TEST(Registry, PathsAndNamesIgnoreCaseAndEmptyLevels) {
    Registry r;
    ASSERT_TRUE(r.setValue(LM, "Software\\Varnholt\\users\\system", "LastUser", text("alice")));
    // Each spelling must lead to the one key written above. Some differ in case; others have a
    // backslash in front, at the end or doubled, which splits off empty levels that are skipped.
    for (const QString key : {"Software\\Varnholt\\users\\system", "Software\\Varnholt\\Users\\System",
                              "SOFTWARE\\varnholt\\users\\System", "Software\\Varnholt\\users\\system\\",
                              "\\Software\\Varnholt\\users\\system", "Software\\\\Varnholt\\users\\system\\\\"}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(r.keyExists(LM, key));
        EXPECT_EQ(textOf(r, key, "lastuser"), "alice");
        EXPECT_EQ(textOf(r, key, "LASTUSER"), "alice");
    }
    // Writing through another spelling updates the same key and value and
    // keeps the names as first written.
    ASSERT_TRUE(r.setValue(LM, "software\\VARNHOLT\\Users\\System\\", "LASTUSER", text("bob")));
    EXPECT_EQ(textOf(r, "Software\\Varnholt\\users\\system", "LastUser"), "bob");
    // Lookups ignore case and so cannot show which spelling was stored. The raw bytes of the file
    // can: the first spelling has to be there and the later one must not.
    const QByteArray file = readFile(r.filePath());
    EXPECT_TRUE(file.contains("\"users\"") && file.contains("\"LastUser\"")) << file.constData();
    EXPECT_FALSE(file.contains("\"Users\"") || file.contains("\"LASTUSER\"")) << file.constData();
}

TEST(Registry, RootKeysAreSeparateTrees) {
    Registry r;
    ASSERT_TRUE(r.setValue(RootKey::LocalMachine, "Software", "v", dword(1)));
    ASSERT_TRUE(r.setValue(RootKey::CurrentUser, "Software", "v", dword(2)));
    EXPECT_EQ(r.value(RootKey::LocalMachine, "Software", "v")->dword, 1u);
    EXPECT_EQ(r.value(RootKey::CurrentUser, "Software", "v")->dword, 2u);
    EXPECT_FALSE(r.keyExists(RootKey::Users, "Software"));

    // A number that is none of the known root keys. Writes are refused and reads find nothing, and
    // even the empty path, which exists for a known root, is reported as missing.
    const auto unknown = static_cast<RootKey>(0x80000005u);
    EXPECT_FALSE(r.setValue(unknown, "Software", "v", dword(1)));
    EXPECT_FALSE(r.createKey(unknown, "Software"));
    EXPECT_FALSE(r.keyExists(unknown, ""));
    EXPECT_FALSE(r.value(unknown, "Software", "v"));
}

TEST(Registry, SecondProgramSeesWritesBothWays) {
    Registry first;
    ASSERT_TRUE(first.setValue(LM, kSystem, "Stand", dword(1)));
    Registry second;
    EXPECT_EQ(second.value(LM, kSystem, "Stand")->dword, 1u);
    ASSERT_TRUE(second.setValue(LM, kSystem, "Stand", dword(0)));
    EXPECT_EQ(first.value(LM, kSystem, "Stand")->dword, 0u) << "every read re-reads the file";

    // The child's write comes from another process, while first was created well before it.
    // Reading the new value through first shows that it does not hold on to older contents. The
    // lambda's 0 or 1 comes back as rc.
    const int rc = testsupport::runInChild([] {
        return Registry().setValue(LM, kSystem, "FromChild", text("x")) ? 0 : 1;
    });
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(textOf(first, kSystem, "FromChild"), "x");
}

// Four processes write 30 values each to the same key at the same time. If one loaded the store
// and saved it after another had saved in between, the other's value would vanish, so loading and
// saving must act as one step across processes. Each value carries its writer and index: c2v7 must
// hold 2 * 1000 + 7 = 2007.
TEST(Registry, ConcurrentWritersLoseNothing) {
    constexpr int kChildren = 4;
    constexpr int kValues = 30;
    ASSERT_TRUE(Registry().createKey(LM, kSystem));
    std::vector<pid_t> pids;
    for (int c = 0; c < kChildren; ++c)
        pids.push_back(testsupport::startChild([c] {
            Registry r;
            for (int i = 0; i < kValues; ++i)
                if (!r.setValue(LM, kSystem, QString("c%1v%2").arg(c).arg(i), dword(c * 1000 + i)))
                    return 1;
            return 0;
        }));
    // The values are read only after every child has ended; a nonzero status means that one of its
    // writes was refused.
    for (pid_t pid : pids) EXPECT_EQ(testsupport::waitChild(pid), 0);
    Registry r;
    for (int c = 0; c < kChildren; ++c)
        for (int i = 0; i < kValues; ++i) {
            const auto v = r.value(LM, kSystem, QString("c%1v%2").arg(c).arg(i));
            ASSERT_TRUE(v) << c << "/" << i;
            EXPECT_EQ(v->dword, uint32_t(c * 1000 + i));
        }
}

TEST(Registry, DamagedFileIsKeptAsideBeforeWriting) {
    // The last text is well-formed JSON, but -1 lies outside the unsigned range of a dword, so the
    // store counts as damaged all the same and v is not readable.
    const QByteArray contents[] = {
        "{\"HKEY_LOCAL_MACHINE\": {\"keys\": ",       // cut off
        "not json at all \xff\xfe",                    //
        "[1, 2, 3]",                                   // not an object
        "{\"HKEY_LOCAL_MACHINE\": 5}",                 // wrong shape
        "{\"HKEY_LOCAL_MACHINE\": {\"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": -1}}}}",
    };
    for (const QByteArray& bad : contents) {
        SCOPED_TRACE(bad.constData());
        Registry r;
        // Each round starts without a store and without older copies, so the single copy counted
        // below can only come from this text.
        QDir(platform::configFolder()).removeRecursively();
        writeFile(r.filePath(), bad);

        EXPECT_FALSE(r.keyExists(LM, "Software"));
        EXPECT_FALSE(r.value(LM, "", "v"));
        EXPECT_FALSE(r.deleteValue(LM, "", "v")) << "nothing to delete in an empty store";
        EXPECT_TRUE(damagedCopies().isEmpty()) << "reads and refused changes keep the file";
        EXPECT_EQ(readFile(r.filePath()), bad);

        // The first change that is really carried out sets the damaged bytes aside and leaves a
        // usable store behind. The copy must equal the damaged text byte for byte, so that nothing
        // in it is lost to later recovery.
        ASSERT_TRUE(r.setValue(LM, kSystem, "Msg", dword(1)));
        EXPECT_EQ(r.value(LM, kSystem, "Msg")->dword, 1u);
        const QStringList copies = damagedCopies();
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(platform::configFolder() + "/" + copies[0]), bad);
    }
}

// A store holding two user registrations, then damaged in one place: what
// could be read stays readable, is kept through the next write, and the
// damage is reported.
TEST(Registry, DamageLosesOnlyWhatWasDamaged) {
    // head holds a complete entry for alice and leaves the list of keys under Software open, so
    // that each case can go on with bob and its own kind of damage.
    const QByteArray head =
        "{\"HKEY_LOCAL_MACHINE\": {\"keys\": {\"Software\": {\"keys\": {"
        "\"alice\": {\"values\": {\"libfile\": {\"type\": \"REG_SZ\", \"data\": \"/l/a.de5\"},"
        " \"user\": {\"type\": \"REG_DWORD\", \"data\": 4}}}";
    struct Case {
        const char* name;
        QByteArray text;
        bool bobKept;  // the second registration lies before the damage
    };
    // bobStart stops inside bob's values, after a complete libfile, so the damage that follows
    // hits only what comes next.
    const QByteArray bobStart = ", \"bob\": {\"values\": {\"libfile\": {\"type\": \"REG_SZ\", \"data\": \"/l/b.de5\"}";
    // 4294967296 is 2 to the power of 32, one more than a dword can hold. The last two cases break
    // the entry for bob itself, so nothing of it can be kept.
    const Case cases[] = {
        {"Truncated", head + bobStart + ", \"user\": {\"type\": \"REG_DW", true},
        {"NumberTooLarge",
         head + bobStart + ", \"user\": {\"type\": \"REG_DWORD\", \"data\": 4294967296}}}}}}}", true},
        {"UnexpectedType",
         head + bobStart + ", \"user\": {\"type\": \"REG_BINARY\", \"data\": \"00\"}}}}}}}", true},
        {"KeyOfWrongKind", head + ", \"bob\": 7}}}}}", false},
        {"StrayByte", head + ", \"bob\": \xff}}}}}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(platform::configFolder()).removeRecursively();
        Registry r;
        writeFile(r.filePath(), c.text);

        // The health is asked before the write below, which would already replace the damaged
        // store by a sound one.
        EXPECT_EQ(r.health(), platform::StoreHealth::Damaged);
        EXPECT_EQ(textOf(r, "Software\\alice", "libfile"), "/l/a.de5");
        EXPECT_EQ(r.value(LM, "Software\\alice", "user")->dword, 4u);
        EXPECT_EQ(textOf(r, "Software\\bob", "libfile"), c.bobKept ? "/l/b.de5" : "<none>");
        // In all five cases bob's user value is either damaged or absent, so it must read as
        // missing and not as a number made up from half-read data.
        EXPECT_FALSE(r.value(LM, "Software\\bob", "user"));

        // The write saves the new value together with everything that could be read before. The
        // store is sound from then on, while the copy still holds the original bytes, damage
        // included.
        ASSERT_TRUE(r.setValue(LM, kSystem, "Msg", dword(1)));
        EXPECT_EQ(r.health(), platform::StoreHealth::Sound);
        EXPECT_EQ(textOf(r, "Software\\alice", "libfile"), "/l/a.de5");
        EXPECT_EQ(textOf(r, "Software\\bob", "libfile"), c.bobKept ? "/l/b.de5" : "<none>");
        ASSERT_EQ(damagedCopies().size(), 1);
        EXPECT_EQ(readFile(platform::configFolder() + "/" + damagedCopies()[0]), c.text);
    }
}

TEST(Registry, RepairKeepsTheOldStoreAside) {
    Registry r;
    // b holds -1, which no dword can be, so the store needs repair although a is readable and has
    // to survive it.
    const QByteArray bad =
        "{\"HKEY_LOCAL_MACHINE\": {\"values\": {\"a\": {\"type\": \"REG_SZ\", \"data\": \"x\"},"
        " \"b\": {\"type\": \"REG_DWORD\", \"data\": -1}}}}";
    writeFile(r.filePath(), bad);
    // repair() gives the path under which the old store was kept, or an empty string when there
    // was nothing to set aside.
    const QString aside = r.repair();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(readFile(aside), bad);
    EXPECT_EQ(r.health(), platform::StoreHealth::Sound);
    EXPECT_EQ(textOf(r, "", "a"), "x");
    EXPECT_TRUE(r.repair().isEmpty()) << "a sound store needs no repair";

    // A folder in the store's place is moved aside whole; the store starts
    // afresh.
    QDir(platform::configFolder()).removeRecursively();
    // Making child also creates a folder under the store's own file name. Finding child again
    // below the returned path shows that the folder was moved with its contents.
    ASSERT_TRUE(QDir().mkpath(r.filePath() + "/child"));
    EXPECT_EQ(r.health(), platform::StoreHealth::NotAFile);
    const QString folder = r.repair();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo(folder + "/child").isDir());
    EXPECT_EQ(r.health(), platform::StoreHealth::Sound);
    EXPECT_TRUE(r.setValue(LM, "", "v", dword(1)));
}

TEST(Registry, RepairOfALinkedStoreKeepsTheOriginal) {
    // The store is a link to a file elsewhere (a shared or synced config):
    // the repair replaces the file it names, and the damaged original stays
    // under the name the repair hands back, beside it. Both ways of
    // repairing: asked for, and by a write over a damaged store.
    const QByteArray bad = "{\"HKEY_LOCAL_MACHINE\": {\"values\": {\"a\": {\"type\": \"REG_SZ\", \"data\": \"x\"}}} junk";
    for (const bool byWrite : {false, true}) {
        SCOPED_TRACE(byWrite ? "a write" : "the repair");
        Registry r;
        QDir(platform::configFolder()).removeRecursively();
        QDir().mkpath(platform::configFolder());
        // Each round uses its own outside folder. Clearing the config folder does not touch it, so
        // a copy left there by the first round would spoil the count of one in the second.
        const QString real = tempHome() + (byWrite ? "/elsewhere-w/registry.json" : "/elsewhere/registry.json");
        writeFile(real, bad);
        ASSERT_TRUE(QFile::link(real, r.filePath()));
        QString aside;
        if (byWrite) {
            ASSERT_TRUE(r.setValue(LM, "", "b", text("y")));
            // setValue() reports only success, not where the old bytes went, so the copy is looked
            // up beside the file that the link names.
            const QStringList kept = QDir(QFileInfo(real).absolutePath())
                                         .entryList({QStringLiteral("registry.json.damaged-*")}, QDir::Files);
            ASSERT_EQ(kept.size(), 1);
            aside = QFileInfo(real).absolutePath() + "/" + kept[0];
        } else {
            aside = r.repair();
            ASSERT_FALSE(aside.isEmpty());
        }
        EXPECT_EQ(readFile(aside), bad);
        // If the link itself were replaced by a plain file, the config folder would be cut off
        // from the file kept elsewhere, and later changes would no longer reach it.
        EXPECT_TRUE(QFileInfo(r.filePath()).isSymLink()) << "the link stays";
        EXPECT_EQ(r.health(), platform::StoreHealth::Sound);
        EXPECT_EQ(textOf(r, "", "a"), "x");
    }
}

// Two damages follow each other almost at once. The second copy must get a name of its own, as
// reusing the first name would destroy the first original.
TEST(Registry, SecondDamageGetsItsOwnCopy) {
    Registry r;
    writeFile(r.filePath(), "{bad 1");
    ASSERT_TRUE(r.setValue(LM, "", "v", dword(1)));
    writeFile(r.filePath(), "{bad 2");
    ASSERT_TRUE(r.setValue(LM, "", "v", dword(2)));
    QStringList contents;
    for (const QString& name : damagedCopies())
        contents << QString::fromLatin1(readFile(platform::configFolder() + "/" + name));
    // The listing follows the names of the copies, which say nothing certain about their order
    // here, so the contents are sorted before they are compared.
    contents.sort();
    EXPECT_EQ(contents, QStringList({"{bad 1", "{bad 2"}));
}

TEST(Registry, UnreadableStoreIsNeverOverwritten) {
    // The store's name is taken by a folder: nothing can be read or written.
    Registry r;
    ASSERT_TRUE(QDir().mkpath(r.filePath() + "/child"));
    EXPECT_FALSE(r.keyExists(LM, "Software"));
    EXPECT_FALSE(r.setValue(LM, "Software", "v", dword(1)));
    EXPECT_FALSE(r.createKey(LM, "Software"));
    // Unlike repair(), which moves such a folder aside, a refused write must leave it and its
    // contents where they are.
    EXPECT_TRUE(QFileInfo(r.filePath() + "/child").isDir());
    EXPECT_TRUE(damagedCopies().isEmpty());
}

TEST(Registry, ReadOnlyStoreReadsButRefusesWrites) {
    Registry r;
    ASSERT_TRUE(r.setValue(LM, kSystem, "Msg", dword(2)));
    const QByteArray before = readFile(r.filePath());
    const QByteArray folder = QFile::encodeName(platform::configFolder());
    ::chmod(QFile::encodeName(tempHome()).constData(), 0755);
    ::chmod(QFile::encodeName(r.filePath()).constData(), 0644);
    ::chmod(folder.constData(), 0555);
    // The checks run without root rights, because root is not held back by permission bits. The
    // modes set above let another user reach and read the store, but not create or replace files
    // in its folder.
    const int rc = testsupport::runWithoutRoot([&] {
        Registry ro(r.filePath());
        // The child can hand back only one number, so each failed check sets its own bit: 5 would
        // mean that keyExists() failed (1) and setValue() got through (4). The largest sum is 63,
        // which cannot be mistaken for the 99 that marks root rights that could not be dropped.
        int fails = 0;
        if (!ro.keyExists(LM, kSystem)) fails |= 1;
        const auto v = ro.value(LM, kSystem, "msg");
        if (!v || v->dword != 2) fails |= 2;
        if (ro.setValue(LM, kSystem, "Msg", dword(3))) fails |= 4;
        if (ro.createKey(LM, kSystem + "\\New")) fails |= 8;
        if (ro.deleteValue(LM, kSystem, "Msg")) fails |= 16;
        if (ro.deleteKey(LM, kSystem)) fails |= 32;
        return fails;
    });
    ::chmod(folder.constData(), 0700);
    if (rc == 99) GTEST_SKIP() << "cannot drop root rights";
    EXPECT_EQ(rc, 0) << "bitmask of failed checks";
    EXPECT_EQ(readFile(r.filePath()), before);

    // A store file made read-only in a writable folder is not replaced
    // either (whoever runs the program).
    ::chmod(QFile::encodeName(r.filePath()).constData(), 0444);
    // The folder is writable again, so putting a new file in place by renaming would work in spite
    // of mode 0444. The write is refused only if the mode of the file itself is respected.
    EXPECT_FALSE(r.setValue(LM, kSystem, "Msg", dword(3)));
    EXPECT_EQ(readFile(r.filePath()), before);
    ::chmod(QFile::encodeName(r.filePath()).constData(), 0600);
}
