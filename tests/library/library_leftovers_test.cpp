// Saving through symbolic links, and what the next open does with what a
// save cut short left beside the library.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "library/library_file.h"
#include "platform/staged_file.h"
#include "titles_fixture.h"

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class LibraryLeftovers : public TitlesFixture {
protected:
    void SetUp() override {
        TitlesFixture::SetUp();
        lib = home + QStringLiteral("lib.de5");
        key = home + QStringLiteral("lib.ky5");
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"), dataField({{1, QStringLiteral("秘密")}}));
    }
    int16_t load(const QString& libPath, const QString& keyPath, const QString& code) {
        library::TitleModel other;
        library::ResetTitles(other);
        return LoadLibraryFile(other, libPath, keyPath, code);
    }
    QStringList hidden() {
        return QDir(home).entryList({QStringLiteral(".lib*")}, QDir::Files | QDir::Hidden, QDir::Name);
    }
    QString lib, key;
};

TEST_F(LibraryLeftovers, SavingThroughLinksReplacesTheLinkedFilesAndKeepsTheLinks) {
    const QString synced = home + QStringLiteral("synced/");
    const QString bk = home + QStringLiteral("bk/"), kbk = home + QStringLiteral("kbk/");
    QDir().mkpath(bk);
    QDir().mkpath(kbk);
    const QString realLib = writeFile(synced + QStringLiteral("lib.de5"), "old library");
    const QString realKey = writeFile(synced + QStringLiteral("lib.ky5"), "old key");
    const QString realLibCopy = writeFile(synced + QStringLiteral("copy.de5"), "old copy");
    const QString realKeyCopy = writeFile(synced + QStringLiteral("copy.ky5"), "old key copy");
    // Relative and absolute links, as a user may make either.
    ASSERT_TRUE(QFile::link(QStringLiteral("synced/lib.de5"), lib));
    ASSERT_TRUE(QFile::link(realKey, key));
    ASSERT_TRUE(QFile::link(realLibCopy, bk + QStringLiteral("lib.de5")));
    ASSERT_TRUE(QFile::link(realKeyCopy, kbk + QStringLiteral("lib.ky5")));
    setFlag(library::OptionFlags::BackUpLibrary, 1);
    setFlag(library::OptionFlags::BackUpKeyFile, 1);
    addBackupTitle(bk, kbk);

    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    for (const QString& link : {lib, key, bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5")})
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << qPrintable(link);
    EXPECT_TRUE(readFile(realLib).startsWith("-DI8-"));
    EXPECT_TRUE(readFile(realKey).startsWith("-KY5-"));
    EXPECT_EQ(readFile(realLibCopy), readFile(realLib));
    EXPECT_EQ(readFile(realKeyCopy), readFile(realKey));
    EXPECT_EQ(load(realLib, realKey, QStringLiteral("abc")), 0);
    EXPECT_EQ(load(realLibCopy, realKeyCopy, QStringLiteral("abc")), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(LibraryLeftovers, AKeptPreviousKeyComesBackAndLeftoversGoOnceTheLibraryOpens) {
    // The state a crash between the key file's rename and the library's
    // leaves: the old library, the new key, the old key under its second
    // name, and staged files that never took their places.
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    const QByteArray oldLibrary = readFile(lib), oldKey = readFile(key);
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    ASSERT_NE(readFile(key), oldKey);
    writeFile(lib, oldLibrary);
    writeFile(home + QStringLiteral(".lib.ky5.~tsl-kept-0badc0de"), oldKey);
    writeFile(home + QStringLiteral(".lib.de5.~tsl-staged-Ab3xYz"), "staged library");
    writeFile(home + QStringLiteral(".lib.ky5.~tsl-staged-Qw9rTy"), readFile(key));
    // Files of the user's that look like staged or kept ones, and the kept
    // key of another library in the same folder (its own open puts it back).
    const QStringList others{QStringLiteral(".lib.de5.backup"),  QStringLiteral(".lib.ky5.backup"),
                             QStringLiteral(".lib.de5.copy01"),  QStringLiteral(".lib.de5.202612"),
                             QStringLiteral(".lib.ky5.keep-0badc0de"),
                             QStringLiteral(".lib.ky5.~tsl-kept-"),
                             QStringLiteral(".other.ky5.~tsl-kept-12345678")};
    for (const QString& name : others) writeFile(home + name, "the user's " + name.toUtf8());

    // A wrong access code opens nothing and touches nothing.
    EXPECT_EQ(load(lib, key, QStringLiteral("abd")), 3);
    EXPECT_EQ(hidden().size(), 3 + others.size() - 1);

    EXPECT_EQ(load(lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(key), oldKey);
    QStringList expected;
    for (const QString& name : others)
        if (name.startsWith(QStringLiteral(".lib"))) expected << name;
    expected.sort();
    EXPECT_EQ(hidden(), expected);
    for (const QString& name : others) EXPECT_EQ(readFile(home + name), "the user's " + name.toUtf8());
    EXPECT_EQ(load(lib, key, QStringLiteral("abc")), 0);
}

// A library and key whose names are so long that their staged files carry
// a shortened name: what a crash left of them still goes at the next open.
TEST_F(LibraryLeftovers, StagedFilesOfLongNamesGoToo) {
    const QString stem = home + QString(246, QLatin1Char('n'));
    const QString longLib = stem + QStringLiteral(".de5"), longKey = stem + QStringLiteral(".ky5");
    ASSERT_EQ(SaveLibraryFile(titles, longLib, longKey, true, QStringLiteral("abc")), 0);
    QStringList leftovers;
    for (const QString& target : {longLib, longKey}) {
        platform::StagedFile staged(target);
        ASSERT_TRUE(staged.create());
        const QString leftover = staged.tempPath().chopped(6) + QStringLiteral("Ab3xYz");
        writeFile(leftover, "staged");
        leftovers << leftover;
    }
    EXPECT_EQ(load(longLib, longKey, QStringLiteral("abc")), 0);
    for (const QString& leftover : leftovers) EXPECT_FALSE(QFileInfo::exists(leftover)) << qPrintable(leftover);
}

// Kept and staged files are a library's by their exact names: those of
// another library whose names differ only in case, or match this one's as
// a pattern, stay when this one opens, and a name with pattern characters
// finds its own.
TEST_F(LibraryLeftovers, LeftoversOfLookAlikeNamesStay) {
    const QString patterned = home + QStringLiteral("l[i]b.de5"), upper = home + QStringLiteral("LIB.de5");
    for (const QString& library : {lib, patterned, upper})
        ASSERT_EQ(SaveLibraryFile(titles, library, library.chopped(4) + QStringLiteral(".ky5"), true,
                                  QStringLiteral("abc")), 0);
    const struct { QString open; QStringList others; } cases[] = {
        {patterned, {QStringLiteral(".lib.ky5.~tsl-kept-12345678"), QStringLiteral(".lib.de5.~tsl-staged-Ab3xYz")}},
        {lib, {QStringLiteral(".LIB.ky5.~tsl-kept-0badc0de"), QStringLiteral(".LIB.de5.~tsl-staged-Cd4eFg")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open.toStdString());
        for (const QString& name : c.others) writeFile(home + name, "another library's");
        EXPECT_EQ(load(c.open, c.open.chopped(4) + QStringLiteral(".ky5"), QStringLiteral("abc")), 0);
        for (const QString& name : c.others) {
            EXPECT_EQ(readFile(home + name), "another library's") << qPrintable(name);
            QFile::remove(home + name);
        }
    }
    // Its own kept key, left by a save cut short, is found by its exact
    // name and goes back.
    const QString patternedKey = patterned.chopped(4) + QStringLiteral(".ky5");
    const QByteArray oldLibrary = readFile(patterned), oldKey = readFile(patternedKey);
    ASSERT_EQ(SaveLibraryFile(titles, patterned, patternedKey, true, QStringLiteral("abc")), 0);
    writeFile(patterned, oldLibrary);
    writeFile(home + QStringLiteral(".l[i]b.ky5.~tsl-kept-0badc0de"), oldKey);
    EXPECT_EQ(load(patterned, patternedKey, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(patternedKey), oldKey);
}

TEST_F(LibraryLeftovers, OpeningTheLibraryMendsABackupPairThatACrashCutShort) {
    const QString bk = home + QStringLiteral("bk/"), kbk = home + QStringLiteral("kbk/");
    QDir().mkpath(bk);
    QDir().mkpath(kbk);
    setFlag(library::OptionFlags::BackUpLibrary, 1);
    setFlag(library::OptionFlags::BackUpKeyFile, 1);
    addBackupTitle(bk, kbk);
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    const QByteArray oldCopy = readFile(bk + QStringLiteral("lib.de5"));
    const QByteArray oldKeyCopy = readFile(kbk + QStringLiteral("lib.ky5"));
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);

    // Killed during the backup step, between the key copy's rename and the
    // library copy's: the new key copy beside the old library copy, the old
    // key copy under its second name, a staged library copy.
    writeFile(bk + QStringLiteral("lib.de5"), oldCopy);
    writeFile(kbk + QStringLiteral(".lib.ky5.~tsl-kept-0badc0de"), oldKeyCopy);
    writeFile(bk + QStringLiteral(".lib.de5.~tsl-staged-Ab3xYz"), readFile(lib));
    writeFile(kbk + QStringLiteral(".lib.ky5.~tsl-staged-Qw9rTy"), readFile(key));
    writeFile(bk + QStringLiteral(".lib3.de5.~tsl-staged-Aa1Bb2"), readFile(lib));
    const QString own = writeFile(bk + QStringLiteral(".lib.de5.backup"), "the user's");
    // A file another program is writing beside the library or its copy.
    const QString running = writeFile(bk + QStringLiteral(".notes.txt.~tsl-staged-Cc3Dd4"), "in work");
    const QString runningHere = writeFile(home + QStringLiteral(".notes.txt.~tsl-staged-Ee5Ff6"), "in work");

    ASSERT_EQ(load(lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(kbk + QStringLiteral("lib.ky5")), oldKeyCopy);
    EXPECT_EQ(load(bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5"), QStringLiteral("abc")), 0);
    EXPECT_EQ(QDir(bk).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".lib.de5.backup"), QStringLiteral(".notes.txt.~tsl-staged-Cc3Dd4"),
                           QStringLiteral("lib.de5")}));
    EXPECT_TRUE(QFileInfo::exists(runningHere));
    EXPECT_EQ(readFile(running), "in work");
    EXPECT_EQ(QDir(kbk).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("lib.ky5")});
    EXPECT_EQ(readFile(own), "the user's");

    // A backup pair made under another access code does not open with this
    // one: a key kept beside its key copy may be the one that opens it.
    library::TitleModel earlier;
    library::ResetTitles(earlier);
    ASSERT_EQ(SaveLibraryFile(earlier, bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5"), false,
                              QStringLiteral("earlier")),
              0);
    const QString kept = writeFile(kbk + QStringLiteral(".lib.ky5.~tsl-kept-12345678"), oldKeyCopy);
    ASSERT_EQ(load(lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(kept), oldKeyCopy);
}

}  // namespace
