// Saving through symbolic links, and what the next open does with what a
// save cut short left beside the library.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "library/library_file.h"
#include "titles_fixture.h"

using namespace PassModule1;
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
        mainwin::TitleModel other;
        mainwin::ResetTitles(other);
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
    setFlag(OptionFlags::BackUpLibrary, 1);
    setFlag(OptionFlags::BackUpKeyFile, 1);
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
    writeFile(home + QStringLiteral(".lib.ky5.keep-0badc0de"), oldKey);
    writeFile(home + QStringLiteral(".lib.de5.Ab3xYz"), "staged library");
    writeFile(home + QStringLiteral(".lib.ky5.Qw9rTy"), readFile(key));
    const QString unrelated = writeFile(home + QStringLiteral(".lib.de5.notours"), "someone else's");

    // A wrong access code opens nothing and touches nothing.
    EXPECT_EQ(load(lib, key, QStringLiteral("abd")), 3);
    EXPECT_EQ(hidden().size(), 4);

    EXPECT_EQ(load(lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(key), oldKey);
    EXPECT_EQ(hidden(), QStringList{QStringLiteral(".lib.de5.notours")});
    EXPECT_EQ(load(lib, key, QStringLiteral("abc")), 0);
}

}  // namespace
