// Files and folders whose names are bytes that do not form UTF-8: the
// program cannot spell them, and must never work on another file instead.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "library/library_backups.h"
#include "library/library_file.h"
#include "library/library_lock.h"
#include "titles_fixture.h"

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

QByteArray readNative(const QByteArray& path) {
    const std::filesystem::path p(path.toStdString());
    std::ifstream in(p, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
}

bool existsNative(const QByteArray& path) {
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

class ByteNamedFiles : public TitlesFixture {
protected:
    void SetUp() override {
        TitlesFixture::SetUp();
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"), QStringLiteral("秘密"));
        // A folder named in the bytes of an older system's code page.
        realFolder = native(home) + "\x83p\x83X";
        ASSERT_EQ(::mkdir(realFolder.constData(), 0700), 0);
    }
    // The test home goes with Qt's means, which do not see these names:
    // what holds them goes here.
    void TearDown() override {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(native(home).toStdString(), ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        TitlesFixture::TearDown();
    }
    // Entries of the home whose names came back as look-alikes.
    QStringList lookAlikes() const {
        QStringList found;
        for (const QString& name : QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (name.contains(QChar(0xFFFD))) found << name;
        return found;
    }
    int16_t save(const QString& lib, const QString& key, bool renew) {
        return SaveLibraryFile(titles, lib, key, renew, QStringLiteral("abc"));
    }
    QByteArray realFolder;
};

// The library's folder is reached through a link of a plain name: the save
// writes the library in that very folder, where the next open finds it.
TEST_F(ByteNamedFiles, SaveThroughALinkedFolderWritesTheLinkedFile) {
    const QString linked = home + QStringLiteral("linked");
    ASSERT_EQ(::symlink(realFolder.constData(), native(linked).constData()), 0);
    const QString lib = linked + QStringLiteral("/lib.de5"), key = linked + QStringLiteral("/lib.ky5");
    ASSERT_EQ(save(lib, key, true), 0);
    EXPECT_TRUE(existsNative(realFolder + "/lib.de5"));
    EXPECT_TRUE(existsNative(realFolder + "/lib.ky5"));
    // Nothing went to a folder of a look-alike name.
    EXPECT_EQ(lookAlikes(), QStringList());

    addTitle(QStringLiteral("二つ目"), QStringLiteral("ROOT\\"), QString());
    ASSERT_EQ(save(lib, key, false), 0);
    library::TitleModel other;
    library::ResetTitles(other);
    ASSERT_EQ(LoadLibraryFile(other, lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(other.master.count(), 2);
}

// A library or new key file that is a link to a name the program cannot
// spell: the save is refused with a message naming the link; the link and
// the file it names stay as they were, and no look-alike file is made.
TEST_F(ByteNamedFiles, ALinkToANameThatCannotBeSpelledIsRefused) {
    const QByteArray realLib = realFolder + "/\x83\x89.de5";
    const QString lib = home + QStringLiteral("lib.de5"), key = home + QStringLiteral("lib.ky5");
    ASSERT_EQ(save(lib, key, true), 0);
    const QByteArray savedLib = readFile(lib), savedKey = readFile(key);
    ASSERT_EQ(::rename(native(lib).constData(), realLib.constData()), 0);
    ASSERT_EQ(::symlink(realLib.constData(), native(lib).constData()), 0);
    const QString linkedKey = home + QStringLiteral("linked.ky5");
    ASSERT_EQ(::symlink(realFolder.constData(), native(home + QStringLiteral("folder")).constData()), 0);
    ASSERT_EQ(::symlink((realFolder + "/\x83\x89.ky5").constData(), native(linkedKey).constData()), 0);

    const struct { QString lib, key; bool renew; } cases[] = {
        {lib, key, false},                                        // the library a link
        {home + QStringLiteral("folder/new.de5"), linkedKey, true},  // a new key file a link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lib.toStdString());
        dialogs.requests.clear();
        EXPECT_EQ(save(c.lib, c.key, c.renew), SaveRefused);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_TRUE(dialogs.requests[0].text.contains(c.renew ? c.key : c.lib));
    }
    // Two links to such a folder name one file in it: it cannot be both the
    // library and its key.
    ASSERT_EQ(::symlink(realFolder.constData(), native(home + QStringLiteral("again")).constData()), 0);
    dialogs.requests.clear();
    EXPECT_EQ(save(home + QStringLiteral("folder/one.de5"), home + QStringLiteral("again/one.de5"), true),
              SaveRefused);
    EXPECT_EQ(dialogs.requests.size(), 1);
    EXPECT_FALSE(existsNative(realFolder + "/one.de5"));

    EXPECT_TRUE(QFileInfo(lib).isSymLink());
    EXPECT_EQ(readFile(lib), savedLib);
    EXPECT_EQ(readFile(key), savedKey);
    EXPECT_FALSE(existsNative(realFolder + "/new.de5"));
    EXPECT_EQ(lookAlikes(), QStringList());
}

// The library's "data" folder holds a file and a folder named in such
// bytes: its backup copies them too, under the same names, rather than
// leaving them out and reporting success.
TEST_F(ByteNamedFiles, TheDataFolderBackupCopiesEveryName) {
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = writeFile(home + QStringLiteral("lib/lib.de5"), "library bytes");
    const QByteArray data = native(home) + "lib/data";
    ASSERT_EQ(::mkdir(data.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((data + "/\x83t").constData(), 0700), 0);
    writeFile(QFile::decodeName(data) + QStringLiteral("/plain.txt"), "plain");
    ASSERT_EQ(::rename(native(writeFile(home + QStringLiteral("x"), "coded")).constData(),
                       (data + "/\x83t/\x83p.txt").constData()), 0);
    setFlag(library::OptionFlags::BackUpLibrary, 1);
    const QString bk = home + QStringLiteral("bk/");
    addBackupTitle(bk, QString());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(BackupLibraryFiles(titles), 0);
        EXPECT_EQ(readFile(bk + QStringLiteral("Data/plain.txt")), "plain");
        EXPECT_EQ(readNative(native(bk) + "Data/\x83t/\x83p.txt"), "coded");
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// The library's folder and the backup folder are two folders whose names
// differ only in bytes that are no UTF-8 (their texts look alike): the
// backup still copies the data folder into the backup folder.
TEST_F(ByteNamedFiles, FoldersOfLookAlikeNamesAreTwoFolders) {
    const QByteArray other = native(home) + "\x84p\x83X";
    ASSERT_EQ(::mkdir(other.constData(), 0700), 0);
    ASSERT_EQ(::symlink(realFolder.constData(), native(home + QStringLiteral("lib")).constData()), 0);
    ASSERT_EQ(::symlink(other.constData(), native(home + QStringLiteral("bk")).constData()), 0);
    library::ProgramState& ps = library::programState();
    ps.LibraryPath = writeFile(home + QStringLiteral("lib/lib.de5"), "library bytes");
    writeFile(home + QStringLiteral("lib/data/a.txt"), "attached");
    setFlag(library::OptionFlags::BackUpLibrary, 1);
    addBackupTitle(home + QStringLiteral("bk/"), QString());
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(readNative(other + "/lib.de5"), "library bytes");
    EXPECT_EQ(readNative(other + "/Data/a.txt"), "attached");
}

// Two libraries in such folders are two libraries: the one this copy of
// the program holds open does not make the other one count as held, and
// a save of the other one asks nothing.
TEST_F(ByteNamedFiles, LibrariesInLookAlikeFoldersAreTwoLibraries) {
    const QByteArray other = native(home) + "\x84p\x83X";
    ASSERT_EQ(::mkdir(other.constData(), 0700), 0);
    ASSERT_EQ(::symlink(realFolder.constData(), native(home + QStringLiteral("one")).constData()), 0);
    ASSERT_EQ(::symlink(other.constData(), native(home + QStringLiteral("two")).constData()), 0);
    const QString first = home + QStringLiteral("one/lib.de5"), second = home + QStringLiteral("two/lib.de5");
    ASSERT_EQ(save(first, QString(), false), 0);
    ASSERT_TRUE(LibraryClaim::take(first));
    EXPECT_FALSE(LibraryClaim::heldHere(second));
    dialogs.requests.clear();
    EXPECT_EQ(save(second, QString(), false), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_FALSE(readNative(other + "/lib.de5").isEmpty());
    LibraryClaim::release();
}

}  // namespace
