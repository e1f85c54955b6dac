// Backups of the library, its key file and its data folder after a save.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library/library_backups.h"
#include "library/library_file.h"
#include "library/library_lock.h"
#include "platform/file_identity.h"
#include "titles_fixture.h"

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// A library, its key file and a data folder with one attached file, all in home/lib, with both
// kinds of backup switched on. The folders to back up to are not set here: a test names them with
// addBackupTitle, and without that title no backup is made.
class LibraryBackups : public TitlesFixture {
protected:
    void SetUp() override {
        TitlesFixture::SetUp();
        // BackupLibraryFiles is given only the titles, so the files it copies come from these two
        // paths. The data folder has no setting of its own; it is the one beside the library.
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = writeFile(home + QStringLiteral("lib/lib.de5"), "library bytes");
        ps.KeyFilePath = writeFile(home + QStringLiteral("lib/lib.ky5"), "key bytes");
        writeFile(home + QStringLiteral("lib/data/sub/a.bin"), "attached");
        bk = home + QStringLiteral("bk/");
        kbk = home + QStringLiteral("kbk/");
        // Only the key backup folder is made beforehand. The backup makes a missing library folder
        // itself, but reports a missing key folder as a failure when a key file is to be copied.
        QDir().mkpath(kbk);
        setFlag(library::OptionFlags::BackUpLibrary, 1);
        setFlag(library::OptionFlags::BackUpKeyFile, 1);
    }
    // Hidden names are left out, so a lock file such as ".lib.de5.lock" would not show in the
    // lists compared below. A folder that does not exist also gives an empty list.
    QStringList entries(const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    QString bk, kbk;
};

TEST_F(LibraryBackups, NothingWithoutTheSettingsTitle) {
    EXPECT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_FALSE(QFileInfo::exists(bk));
    EXPECT_EQ(entries(kbk), QStringList());
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// Without generations the second run writes over the first: the names stay the same and the
// contents are the newer ones, down to the file in the data folder's subfolder.
TEST_F(LibraryBackups, OneCopyIsReplacedEachTime) {
    addBackupTitle(bk, kbk);
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    writeFile(library::programState().LibraryPath, "newer library");
    writeFile(home + QStringLiteral("lib/data/sub/a.bin"), "newer data");
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(entries(bk), (QStringList{QStringLiteral("Data"), QStringLiteral("lib.de5")}));
    EXPECT_EQ(readFile(bk + QStringLiteral("lib.de5")), QByteArray("newer library"));
    EXPECT_EQ(readFile(bk + QStringLiteral("Data/sub/a.bin")), QByteArray("newer data"));
    EXPECT_EQ(entries(kbk), QStringList{QStringLiteral("lib.ky5")});
    EXPECT_EQ(readFile(kbk + QStringLiteral("lib.ky5")), QByteArray("key bytes"));
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// The copy of the data folder is normally called "Data". Where names differ by case, that would
// put a second folder beside the library's own "data", so the list must hold "data" alone even
// after two runs.
TEST_F(LibraryBackups, OneCopyIntoTheLibrarysOwnFolderMakesNoSecondDataFolder) {
    const QString own = home + QStringLiteral("lib/");
    addBackupTitle(own, kbk);
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(entries(own), (QStringList{QStringLiteral("data"), QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}));
    EXPECT_EQ(readFile(own + QStringLiteral("data/sub/a.bin")), QByteArray("attached"));
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(LibraryBackups, BackupsIntoTheOwnFolderLeaveLaterSavesUnasked) {
    // The library and key file back up into their own folders, one copy
    // each: the copy is the file itself. Three saves of a library this
    // copy has open ask nothing, and the last holds every title.
    const QString lib = home + QStringLiteral("own/lib.de5"), key = home + QStringLiteral("own/lib.ky5");
    QDir().mkpath(home + QStringLiteral("own"));
    addBackupTitle(home + QStringLiteral("own/"), home + QStringLiteral("own/"));
    // The claim is taken before the library file exists; from here on this copy of the program
    // counts as the one that holds it, as it would with a library open on screen.
    ASSERT_TRUE(LibraryClaim::take(lib));
    // The first save makes the key file (renew is true); the saves in the loop keep using it.
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    for (int i = 1; i <= 3; ++i) {
        const platform::FileIdentity before = platform::identityOf(lib);
        addTitle(QStringLiteral("後%1").arg(i), library::RootKey, {});
        ASSERT_EQ(SaveLibraryFile(titles, lib, key, false, QStringLiteral("abc")), 0) << i;
        // A save puts a new file in the library's place, so its identity changes. What the program
        // remembers of the file has to follow each time, or the next save would take its own work
        // for a change made elsewhere and ask.
        EXPECT_NE(platform::identityOf(lib), before) << i;
    }
    EXPECT_TRUE(dialogs.requests.isEmpty());
    library::TitleModel back;
    library::ResetTitles(back);
    ASSERT_EQ(LoadLibraryFile(back, lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(back.master.count(), titles.master.count());
    // After the last save and its backup, the file on disk is still the one the program knows.
    EXPECT_FALSE(ChangedSinceKnown(lib));
    EXPECT_EQ(entries(home + QStringLiteral("own")), (QStringList{QStringLiteral("data"), QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}));
    // The claim is not part of the fixture, so it has to be given back before another test takes
    // one.
    LibraryClaim::release();
}

// Each run takes the next number: three runs give lib1 to lib3 and Data1 to Data3. The key copies
// are numbered along with the library, under the same setting.
TEST_F(LibraryBackups, NumberedGenerations) {
    setFlag(library::OptionFlags::LibraryGenerations, 1);
    setFlag(library::OptionFlags::DataFolderGenerations, 1);
    addBackupTitle(bk, kbk);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(entries(bk), (QStringList{QStringLiteral("Data1"), QStringLiteral("Data2"), QStringLiteral("Data3"),
                                        QStringLiteral("lib1.de5"), QStringLiteral("lib2.de5"),
                                        QStringLiteral("lib3.de5")}));
    EXPECT_EQ(readFile(bk + QStringLiteral("Data3/sub/a.bin")), QByteArray("attached"));
    EXPECT_EQ(entries(kbk), (QStringList{QStringLiteral("lib1.ky5"), QStringLiteral("lib2.ky5"),
                                         QStringLiteral("lib3.ky5")}));

    // Without numbered data folders every generation shares "Data".
    setFlag(library::OptionFlags::DataFolderGenerations, 0);
    // The fourth run still counts on from the files that are there, giving lib4.de5, while its
    // data goes to the plain "Data" folder.
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_TRUE(QFileInfo::exists(bk + QStringLiteral("lib4.de5")));
    EXPECT_EQ(readFile(bk + QStringLiteral("Data/sub/a.bin")), QByteArray("attached"));
}

// With both backups switched off the library's folder and an empty "Data" in it are made all the
// same. The key folder does not exist here either, but as no key is to be copied that is no
// failure.
TEST_F(LibraryBackups, FoldersAreMadeEvenWhenNothingIsCopied) {
    setFlag(library::OptionFlags::BackUpLibrary, 0);
    setFlag(library::OptionFlags::BackUpKeyFile, 0);
    addBackupTitle(bk, home + QStringLiteral("nokey/"));
    EXPECT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(entries(bk), QStringList{QStringLiteral("Data")});
    EXPECT_EQ(entries(bk + QStringLiteral("Data")), QStringList());
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST_F(LibraryBackups, FoldersNotInUseNameNoPlace) {
    // The settings window stores "未使用" for a folder not chosen; it must
    // never become a folder beside wherever the program runs.
    const QString before = QDir::currentPath();
    // A relative folder name would be looked up from the working folder, so the test moves to an
    // empty one, where a folder made by mistake shows at once.
    const QString cwd = home + QStringLiteral("cwd/");
    QDir().mkpath(cwd);
    QDir::setCurrent(cwd);
    setFlag(library::OptionFlags::BackUpLibrary, 0);
    setFlag(library::OptionFlags::BackUpKeyFile, 0);
    addBackupTitle(QStringLiteral("未使用"), QStringLiteral("未使用"));
    EXPECT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_EQ(entries(cwd), QStringList());
    // The working folder belongs to the whole process and lies inside the test home, so it is put
    // back for the tests that follow.
    QDir::setCurrent(before);
}

// Each case breaks one step and expects exactly one message, with its caption, text and style.
// Three of them end the backup with -1; an empty library folder is reported too, but the result
// stays 0.
TEST_F(LibraryBackups, FailuresShowTheirMessages) {
    const QString missingText = QStringLiteral("バックアップ先のフォルダが見つかりません。\r\n"
                                               "バックアップ先に他のドライブを指定した場合は、"
                                               "メディアが差し込まれているかなど確認してください。");
    // A plain file cannot hold a folder, so making "plainfile/bk/" fails.
    writeFile(home + QStringLiteral("plainfile"), "x");
    QDir().mkpath(home + QStringLiteral("blocked/lib.de5"));  // a folder where the copy should go
    const struct {
        const char* what;
        QString libFolder, keyFolder;
        int16_t result;
        QString caption, text;
        int style;
    } cases[] = {
        {"key backup folder missing", bk, home + QStringLiteral("nokey/"), -1,
         QStringLiteral("キーファイルのバックアップ失敗"), missingText, platform::vbExclamation},
        {"library backup folder cannot be made", home + QStringLiteral("plainfile/bk/"), kbk, -1,
         QStringLiteral("処理の中止"),
         QStringLiteral("バックアップフォルダが作成できませんでした。\r\n"
                        "指定したバックアップフォルダのあるドライブが存在しない可能性があります。"),
         platform::vbExclamation},
        {"library copy cannot be written", home + QStringLiteral("blocked/"), kbk, -1,
         QStringLiteral("バックアップ失敗"), QStringLiteral("ライブラリファイルのバックアップ先が書き込めませんでした。"),
         platform::vbCritical},
        // No library folder named: the library is not backed up, the key is.
        {"library backup folder empty", QString(), kbk, 0, QStringLiteral("ライブラリファイルのバックアップ失敗"),
         missingText, platform::vbExclamation},
    };
    for (const auto& k : cases) {
        // The settings title of the case before must go first, so that the folders named by this
        // case are the ones in use.
        titles.master.clear();
        dialogs.requests.clear();
        addBackupTitle(k.libFolder, k.keyFolder);
        EXPECT_EQ(BackupLibraryFiles(titles), k.result) << k.what;
        ASSERT_EQ(dialogs.requests.size(), 1) << k.what;
        EXPECT_EQ(dialogs.requests[0].caption, k.caption) << k.what;
        EXPECT_EQ(dialogs.requests[0].text, k.text) << k.what;
        EXPECT_EQ(dialogs.requests[0].style, k.style) << k.what;
    }
    EXPECT_EQ(readFile(kbk + QStringLiteral("lib.ky5")), QByteArray("key bytes"));
}

// The library and its key open only as a pair, so a backup must replace both copies or neither.
// The key's place is blocked here, and the older library copy has to survive with its bytes
// unchanged.
TEST_F(LibraryBackups, ABackupFailingAfterAGoodSaveLeavesTheOldPairAndTheSaveStands) {
    // The key copy cannot take its place (a folder has its name): the
    // library copy beside it stays the old one, so the backup pair still
    // opens; the library itself is saved, and only the backup says so.
    addBackupTitle(bk, kbk);
    const QString lib = home + QStringLiteral("real.de5");
    const QString key = home + QStringLiteral("real.ky5");
    writeFile(bk + QStringLiteral("real.de5"), "old library backup");
    QDir().mkpath(kbk + QStringLiteral("real.ky5"));
    // Marked as changed beforehand, so that the unchanged state checked below can only come from
    // the save.
    titles.setChanged(true);
    EXPECT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    EXPECT_FALSE(titles.changed());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("バックアップ失敗"));
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("キーファイルのバックアップ先がが書き込めませんでした。"));
    EXPECT_EQ(readFile(bk + QStringLiteral("real.de5")), QByteArray("old library backup"));
    // The new library copy must not be left behind under another visible name.
    EXPECT_EQ(entries(bk), (QStringList{QStringLiteral("Data"), QStringLiteral("real.de5")}));

    // The failed backup has not touched the library itself: it opens with its new key file.
    library::TitleModel other;
    library::ResetTitles(other);
    EXPECT_EQ(LoadLibraryFile(other, lib, key, QStringLiteral("abc")), 0);
}

TEST_F(LibraryBackups, ASaveBacksUpTheFilesItWrote) {
    // Saving under a new name: the program still names the library that
    // was open until the save has succeeded.
    addBackupTitle(bk, kbk);
    // These paths differ from LibraryPath and KeyFilePath, which still name lib.de5 and lib.ky5. A
    // backup that took its files from there would copy the wrong library, and the names in the
    // lists would show it.
    const QString lib = home + QStringLiteral("new/fresh.de5");
    const QString key = home + QStringLiteral("new/fresh.ky5");
    ASSERT_EQ(SaveLibraryFile(titles, lib, key, true, QStringLiteral("abc")), 0);
    EXPECT_EQ(entries(bk), (QStringList{QStringLiteral("Data"), QStringLiteral("fresh.de5")}));
    EXPECT_EQ(readFile(bk + QStringLiteral("fresh.de5")), readFile(lib));
    EXPECT_EQ(entries(kbk), QStringList{QStringLiteral("fresh.ky5")});
    EXPECT_EQ(readFile(kbk + QStringLiteral("fresh.ky5")), readFile(key));
    // The save itself does not switch the program to the new library; that is left to its caller.
    EXPECT_EQ(library::programState().LibraryPath, home + QStringLiteral("lib/lib.de5"));
}

TEST_F(LibraryBackups, GenerationsWithoutAKeyBackupFolderStillSave) {
    // A library with a key file whose settings name no key backup folder.
    setFlag(library::OptionFlags::LibraryGenerations, 1);
    setFlag(library::OptionFlags::BackUpKeyFile, 0);
    // The key folder holds the word for "not in use", as in FoldersNotInUseNameNoPlace. Numbering
    // the library's copy must work without a key folder, so the run gives lib1.de5 and no message.
    addBackupTitle(bk, QStringLiteral("未使用"));
    EXPECT_EQ(BackupLibraryFiles(titles), 0);
    EXPECT_TRUE(QFileInfo::exists(bk + QStringLiteral("lib1.de5")));
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

// The backup pair has its own lock: something planted at its name keeps
// the backup from being written unguarded, and the message names it.
TEST_F(LibraryBackups, ABackupWhoseLockCannotBeTakenIsNotWritten) {
    addBackupTitle(bk, kbk);
    // A first good run leaves a copy whose bytes can be compared after the refused one.
    ASSERT_EQ(BackupLibraryFiles(titles), 0);
    const QByteArray before = readFile(bk + QStringLiteral("lib.de5"));
    const QString planted = bk + QStringLiteral(".lib.de5.lock");
    // mkfifo fails on a name that is in use, so this line also needs the first run to have left no
    // lock file behind. A plain open of a FIFO can wait for the other end without limit; the
    // backup has to refuse it instead of hanging.
    ASSERT_EQ(::mkfifo(qPrintable(planted), 0666), 0);
    // The library now differs from its copy, so a backup written in spite of the lock would show
    // in the last check.
    writeFile(library::programState().LibraryPath, "newer library");
    EXPECT_EQ(BackupLibraryFiles(titles), -1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("ライブラリファイルのバックアップ失敗"));
    EXPECT_TRUE(dialogs.requests[0].text.contains(QStringLiteral("FIFO")));
    // The message ends with the full path of the lock file, so that the user can find what stands
    // in the way.
    EXPECT_TRUE(dialogs.requests[0].text.endsWith(QStringLiteral("ファイル:") + planted));
    EXPECT_EQ(readFile(bk + QStringLiteral("lib.de5")), before);
}

}  // namespace
