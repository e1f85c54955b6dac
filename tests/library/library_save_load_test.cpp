// Saving the open library through the cipher and loading it back.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "library/file_wipe.h"
#include "library/library_cipher.h"
#include "library/library_file.h"
#include "library/file_names.h"
#include "library/work_files.h"
#include "library/library_store_helpers.h"
#include "titles_fixture.h"

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Gives the tests below a small library that is open, marked as changed and not yet saved. The lib
// and key members only name paths; a test that needs the files on disk saves first. Two helpers
// wrap the real save and load, and snapshot() turns a library into plain strings, so that a test
// can load into a second model and compare it with titles.
class LibrarySaveLoad : public TitlesFixture {
protected:
    void SetUp() override {
        TitlesFixture::SetUp();
        lib = home + QStringLiteral("lib.de5");
        key = home + QStringLiteral("lib.ky5");
        addFolder(QStringLiteral("$System"));
        addFolder(QStringLiteral("ウェブ"));
        // One title sits in a subfolder with non-ASCII text, the other in the root with line
        // breaks inside its data, so a round trip has to keep both kinds of text. Later tests
        // count on exactly these two titles.
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\ウェブ"), dataField({{1, QStringLiteral("秘密")}}));
        addTitle(QStringLiteral("mail"), QStringLiteral("ROOT\\"), QStringLiteral("a\r\nb\r\n"));
        setFlag(library::OptionFlags::HidePassword, 1);
        // A successful save clears this mark and a failed or refused one leaves it, so tests set
        // it before the call they judge.
        titles.setChanged(true);
    }

    // The library of a state as plain values, for comparing two states.
    static QStringList snapshot(const library::TitleModel& f) {
        QStringList out;
        // A folder becomes "Key|Text" and a title "Text|field|field...", in stored order, so the
        // same titles in another order compare as different. Option flags, selection and the
        // changed mark are not part of it; tests that care about those check them separately.
        for (const auto& n : f.tree.nodes()) out << n.Key + QLatin1Char('|') + n.Text;
        for (const auto& r : f.master.rows()) out << r.Text + QLatin1Char('|') + QStringList(r.fields.begin(), r.fields.end()).join(QLatin1Char('|'));
        return out;
    }

    // Saves the fixture's own titles. An empty keyPath means a library without a key file, and
    // renew asks for a new key to be written instead of the one at keyPath being used. The result
    // is 0 on success.
    int16_t save(const QString& path, const QString& keyPath, bool renew, const QString& code) {
        return SaveLibraryFile(titles, path, keyPath, renew, code);
    }
    // The target is a parameter so that most tests can load into a separate model and still have
    // titles to compare with; the failure test passes titles itself.
    int16_t load(library::TitleModel& into, const QString& path, const QString& keyPath, const QString& code) {
        return LoadLibraryFile(into, path, keyPath, code);
    }

    QString lib, key;
};

TEST_F(LibrarySaveLoad, RoundTripWithoutKeyFile) {
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    EXPECT_FALSE(titles.changed());
    EXPECT_TRUE(QFileInfo::exists(lib));
    EXPECT_EQ(workFiles(), QStringList());

    const QStringList saved = snapshot(titles);
    const QString flags = library::programState().OptionFlags;
    // The option flags are global program state, not part of the model. Without this reset the
    // comparison after the load would pass even if the file did not carry them.
    library::programState().OptionFlags = library::OptionFlags::Default();

    library::TitleModel other;
    library::ResetTitles(other);
    // The extra folder and the changed mark are there to be lost: a load must replace what the
    // model holds, not add to it, and must leave it unchanged in the eyes of the program.
    other.addFolder(QStringLiteral("古い"));
    other.setChanged(true);
    ASSERT_EQ(load(other, lib, QString(), QStringLiteral("abc")), 0);
    EXPECT_EQ(snapshot(other), saved);
    EXPECT_EQ(library::programState().OptionFlags, flags);
    EXPECT_FALSE(other.changed());
    // A load also starts the view afresh: the selection in the tree and in the list is 1, and the
    // current folder is the root.
    EXPECT_EQ(other.tree.selected(), 1);
    EXPECT_EQ(other.RootDirVString, library::RootKey);
    EXPECT_EQ(other.visible.count(), 2);
    EXPECT_EQ(other.visible.selected(), 1);
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(LibrarySaveLoad, KeyFileIsWrittenReadAndRenewed) {
    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    ASSERT_EQ(QFileInfo(key).size(), library::HairetsuCHAOS::KeyFileSize);
    const QByteArray firstKey = readFile(key);

    library::TitleModel other;
    EXPECT_EQ(load(other, lib, key, QStringLiteral("abc")), 0);
    EXPECT_EQ(snapshot(other), snapshot(titles));
    library::TitleModel none;
    // A library saved with a key does not open by its access code alone. The same model is used
    // again for the last two loads, so it also shows that failed loads do not stop a later good
    // one.
    EXPECT_NE(load(none, lib, QString(), QStringLiteral("abc")), 0);

    // Saving with the key read keeps it; renewing replaces it, and the
    // old key no longer opens the library.
    ASSERT_EQ(save(lib, key, false, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(key), firstKey);
    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    EXPECT_NE(readFile(key), firstKey);
    // The old key goes back to disk under another name, so the renewed key stays in place for the
    // last load and the two can be tried against the same library.
    const QString oldKey = writeFile(home + QStringLiteral("old.ky5"), firstKey);
    EXPECT_NE(load(none, lib, oldKey, QStringLiteral("abc")), 0);
    EXPECT_EQ(load(none, lib, key, QStringLiteral("abc")), 0);
}

TEST_F(LibrarySaveLoad, FailedLoadsLeaveTheOpenLibraryAsItWas) {
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);

    // A library whose deciphered text is not a whole library: a valid
    // encipherment of a plaintext cut inside a title.
    const QString plain = home + QStringLiteral("cut.txt");
    // The text is cut after the first three bytes of a title. The hex escape ends before the z,
    // which is no hex digit, so these bytes are FF, z, z.
    QByteArray cut = "filler\t" + library::programState().OptionFlags.toLatin1() + "\t 1\troot\tname\tkind\t\xFFzz";
    writeFile(plain, cut);
    const QString damaged = home + QStringLiteral("cut.de5");
    // Enciphering with the real cipher and the right access code lets the load get past the code
    // check. The failure then comes from the text itself, which is why result 5 is expected and
    // not 3.
    ASSERT_EQ(library::HairetsuCHAOS::module().EncipherFile(plain, damaged, QString(), QString(), QStringLiteral("abc")), 0);
    const QString foreign = writeFile(home + QStringLiteral("foreign.de5"), QByteArray(5000, 'x'));

    // The save above cleared the mark, and a load that succeeds clears it too, so it must be set
    // for the loop to notice a failed load that touches it.
    titles.setChanged(true);
    const QStringList before = snapshot(titles);
    const QString flags = library::programState().OptionFlags;
    const struct {
        const char* what;
        QString path;
        QString code;
        int16_t expected;
    } cases[] = {
        {"wrong access code", lib, QStringLiteral("abd"), 3},
        {"missing library", home + QStringLiteral("none.de5"), QStringLiteral("abc"), 1},
        {"deciphered text cut short", damaged, QStringLiteral("abc"), 5},
        {"not a library at all", foreign, QStringLiteral("abc"), 5},
    };
    // All cases load into the same open library and compare with the one snapshot taken before the
    // loop, so damage done by one case would show in those after it as well.
    for (const auto& k : cases) {
        EXPECT_EQ(load(titles, k.path, QString(), k.code), k.expected) << k.what;
        EXPECT_EQ(snapshot(titles), before) << k.what;
        EXPECT_EQ(library::programState().OptionFlags, flags) << k.what;
        EXPECT_TRUE(titles.changed()) << k.what;
        EXPECT_EQ(workFiles(), QStringList()) << k.what;
    }
}

TEST_F(LibrarySaveLoad, RefusedSavesWriteNothing) {
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    const QByteArray onDisk = readFile(lib);
    titles.setChanged(true);

    EXPECT_EQ(save(lib, QString(), false, QString()), library::PassModule1::SaveRefused);
    // The requests are not cleared in this test, so the second refusal below is looked up at index
    // 1 and the expected size grows to 2.
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("プログラムエラー"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbCritical);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("アクセスコードが何も入力されていません。\r\n"
                             "処理中に何らかのエラーが発生した可能性があります。\r\n"
                             "[ファイル]-[名前を付けて保存]から、パスワードを再設定してください。"));

    // A character CP932 has no code for would come back as "?".
    addTitle(QStringLiteral("絵文字😀"), QStringLiteral("ROOT\\"), QString());
    EXPECT_EQ(save(lib, QString(), false, QStringLiteral("abc")), library::PassModule1::SaveRefused);
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[1].caption, QStringLiteral("処理の中止"));
    // The message names the title by its full path, so the user can find which one holds the
    // character that cannot be stored.
    EXPECT_TRUE(dialogs.requests[1].text.contains(QStringLiteral("タイトル:ROOT\\絵文字😀")));

    EXPECT_EQ(readFile(lib), onDisk);
    EXPECT_TRUE(titles.changed());
    EXPECT_EQ(workFiles(), QStringList());
}

TEST_F(LibrarySaveLoad, AKeyFileThatIsTheLibraryIsRefused) {
    // Names typed without an extension make this easy: the library would
    // replace its own new key, and nothing could open it again.
    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    const QByteArray libBefore = readFile(lib), keyBefore = readFile(key);
    // Both ways are tried because they misuse the file differently: with renewal a new key would
    // be written to the library's path, without it the library's own bytes would be taken as the
    // key.
    for (const bool renew : {true, false}) {
        dialogs.requests.clear();
        EXPECT_EQ(save(lib, lib, renew, QStringLiteral("abc")), library::PassModule1::SaveRefused) << renew;
        ASSERT_EQ(dialogs.requests.size(), 1) << renew;
        EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
        EXPECT_EQ(readFile(lib), libBefore) << renew;
    }
    // Nor may the recovery copy land on the key file.
    setFlag(library::OptionFlags::RecoveryCopy, 1);
    // Field 2 of this title is where the recovery copy goes, here the key file. The save still
    // returns 0, since only the copy is left out, and the unchanged key opens the library
    // afterwards.
    addTitle(QStringLiteral("Kelda System"), QStringLiteral("ROOT\\$System"),
             dataField({{1, QStringLiteral("rescue")}, {2, key}}), QStringLiteral("設定情報"));
    ASSERT_EQ(save(lib, key, false, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(key), keyBefore);
    library::TitleModel other;
    EXPECT_EQ(load(other, lib, key, QStringLiteral("abc")), 0);
    EXPECT_FALSE(titles.changed());
}

// Links and hard links that make the library and the key one file, also
// while that file does not exist yet: the save is refused and writes
// nothing.
TEST_F(LibrarySaveLoad, LinksThatMakeTheKeyTheLibraryAreRefused) {
    const QString real = home + QStringLiteral("real/");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, home + QStringLiteral("linked")));
    const QString l1 = home + QStringLiteral("l1.de5"), l2 = home + QStringLiteral("l2.ky5");
    // Both links lead to real/one, the first by an absolute path and the second by a relative one.
    // Nothing creates that file, so the names must be resolved without a file to look at.
    ASSERT_TRUE(QFile::link(real + QStringLiteral("one"), l1));
    ASSERT_TRUE(QFile::link(QStringLiteral("real/one"), l2));
    writeFile(home + QStringLiteral("a.de5"), "x");
    // Hard links have no target to follow: the two paths stay different however far they are
    // resolved, and only the identity of the file on disk tells that they are one.
    ASSERT_EQ(::link(QFile::encodeName(home + QStringLiteral("a.de5")).constData(),
                     QFile::encodeName(home + QStringLiteral("b.ky5")).constData()), 0);
    const struct { QString lib, key; } cases[] = {
        {l1, l2},                                       // two links to a file not there yet
        {real + QStringLiteral("one"), l2},             // the library named as the key's target
        {home + QStringLiteral("linked/one"), l1},      // through a linked folder
        {home + QStringLiteral("a.de5"), home + QStringLiteral("b.ky5")},  // hard links
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lib.toStdString() + " / " + c.key.toStdString());
        dialogs.requests.clear();
        EXPECT_EQ(save(c.lib, c.key, true, QStringLiteral("abc")), library::PassModule1::SaveRefused);
        EXPECT_EQ(dialogs.requests.size(), 1);
    }
    // The refusal has to come before anything is opened for writing, as writing through either
    // link would have created this file.
    EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral("one")));
    EXPECT_EQ(readFile(home + QStringLiteral("a.de5")), "x");
}

// A key file that another name (a hard-linked backup) still holds: the
// renewal removes only the key's own name, and says the old key could not
// be wiped; the backup keeps the old key.
TEST_F(LibrarySaveLoad, RenewingAHardLinkedKeyLeavesTheOtherName) {
    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    const QByteArray firstKey = readFile(key);
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("backup")));
    const QString copy = home + QStringLiteral("backup/lib.ky5");
    // Both names now share one content, so overwriting the old key in place would destroy the
    // backup too. That is why the renewal must put a new file under the key's name and leave the
    // old bytes alone.
    ASSERT_EQ(::link(QFile::encodeName(key).constData(), QFile::encodeName(copy).constData()), 0);
    dialogs.requests.clear();
    EXPECT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    EXPECT_EQ(readFile(copy), firstKey);
    EXPECT_NE(readFile(key), firstKey);
    // The save itself succeeded with 0; this one message is a warning that comes on top of it,
    // ending with the path of the key concerned.
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith(library::PassModule1::OldKeyNotWipedText));
    EXPECT_TRUE(dialogs.requests[0].text.endsWith(QStringLiteral("キーファイル:") + key));
    library::TitleModel other;
    EXPECT_EQ(load(other, lib, key, QStringLiteral("abc")), 0);
    EXPECT_FALSE(titles.changed());
}

TEST_F(LibrarySaveLoad, FailedEncipherKeepsTheChangedMarkAndWipesTheWorkFile) {
    // The folder does not exist, so the output cannot be created. The changed mark is still the
    // one from SetUp, and the work file must be gone although the save broke off.
    const int16_t code = save(home + QStringLiteral("no/such/folder/lib.de5"), QString(), false, QStringLiteral("abc"));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(titles.changed());
    EXPECT_EQ(workFiles(), QStringList());
}

// A tiny file system of its own under the test's folder; mounting needs
// root, so without it the test that uses one is skipped.
class SmallDrive {
public:
    // The folder must exist before something can be mounted on it. A failed mount is only
    // recorded, so the caller has to ask mounted() before using the drive; otherwise it would
    // write to the plain folder beneath.
    SmallDrive(const QString& path, bool readOnly) : path_(QFile::encodeName(path)) {
        QDir().mkpath(path);
        mounted_ = ::mount("tmpfs", path_.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k") == 0;
    }
    ~SmallDrive() {
        // The detaching form takes the drive out of the folder tree at once even if a file on it
        // is still open, so the next case can mount at the same path.
        if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    // Fills the drive until only about `room` bytes are left.
    void fill(qint64 room) {
        QFile filler(QFile::decodeName(path_) + QStringLiteral("/filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray page(4096, 'f');
        struct statvfs st;
        // The free space is asked again before each page, and the flush makes the page reach the
        // drive so that the count sees it. With 64 KB and a room of 8192 this stops after about 14
        // pages; with a room of 0 it goes on until nothing is free or a write fails.
        while (::statvfs(path_.constData(), &st) == 0 && qint64(st.f_bavail) * qint64(st.f_frsize) > room)
            if (filler.write(page) != page.size() || !filler.flush()) break;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
};

TEST_F(LibrarySaveLoad, AFullOrWriteProtectedDriveIsToldAsSuch) {
    // A library larger than the room left on the drive.
    for (int i = 0; i < 200; ++i) addTitle(QStringLiteral("t%1").arg(i), QStringLiteral("ROOT\\"), QString(200, QLatin1Char('x')));
    // This save goes to the ordinary folder and must succeed: it makes the key that the cases
    // without a new key read from outside the small drive, so that only writing the library can
    // fail there.
    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    titles.setChanged(true);
    struct Case {
        const char* name;
        bool readOnly;
        qint64 room;    // bytes left free on a writable drive
        bool newKey;    // a new key file is written first
    };
    // The 200 titles hold 200 characters each, at least 40000 bytes, far more than the 8192 left
    // in the first case. In the second nothing is left, so the key file, written first, already
    // fails. The room is not used for the read-only drive.
    const Case cases[] = {
        {"full while the library is written", false, 8192, false},
        {"full when the new key file is written", false, 0, true},
        {"write-protected", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString drive = home + QStringLiteral("drive/");
        SmallDrive small(drive, c.readOnly);
        // The skip leaves the whole test, not just this round, so the cases after it are not tried
        // either.
        if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
        if (!c.readOnly) small.fill(c.room);
        dialogs.requests.clear();
        const QString target = drive + QStringLiteral("lib.de5");
        const int16_t code = c.newKey ? save(target, drive + QStringLiteral("lib.ky5"), true, QStringLiteral("abc"))
                                      : save(target, key, false, QStringLiteral("abc"));
        EXPECT_EQ(code, library::HairetsuCHAOS::OutputNotWritable);
        ShowErrorMessage(0, code);
        // The save only returns the code and shows nothing itself; the single request comes from
        // the call just above.
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text,
                  QStringLiteral("ファイルが書き込めません。\r\nドライブの空き容量が無いか、ライトプロテクトされています。"
                                 "\r\nメディア状態をもう一度確認してください。"));
        EXPECT_TRUE(titles.changed());
        // Hidden files are listed too, because staged files have names that begin with a dot. Only
        // the filler may remain, and a read-only drive never got one.
        EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden),
                  c.readOnly ? QStringList() : QStringList{QStringLiteral("filler")});
        EXPECT_EQ(workFiles(), QStringList());
    }
}

TEST_F(LibrarySaveLoad, ProgressIsReportedAndASecondLoadMeanwhileIsRefused) {
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    // No result has this value, so it would show that the nested load never ran.
    int16_t nested = -1;
    library::TitleModel other;
    // Runs from the message loop the load lets run.
    QTimer::singleShot(0, [&] { nested = load(other, lib, QString(), QStringLiteral("abc")); });
    library::TitleModel into;
    QStringList steps;
    int value = -1;
    const LoadProgress progress = [&](const QString& text, int v) {
        // An empty text or a negative value means that this part of the progress stays as it was,
        // so only real steps and values are recorded.
        if (!text.isEmpty()) steps << text;
        if (v >= 0) value = v;
    };
    ASSERT_EQ(LoadLibraryFile(into, lib, QString(), QStringLiteral("abc"), progress), 0);
    // The second load goes to a different model and is still refused, so the guard covers loading
    // as a whole and not one model. It borrows the code for an output that cannot be written, and
    // its model stays empty.
    EXPECT_EQ(nested, library::HairetsuCHAOS::OutputNotWritable);
    EXPECT_EQ(other.master.count(), 0);
    EXPECT_EQ(into.master.count(), 2);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("暗号化データを復号化します..."), QStringLiteral("フォルダを構成しています..."),
                                  QStringLiteral("タイトルを復元しています...")}));
    EXPECT_EQ(value, 100);
    // Once done, loading works again.
    EXPECT_EQ(load(other, lib, QString(), QStringLiteral("abc")), 0);
}

class RecoveryCopy : public LibrarySaveLoad {
protected:
    // Adds the settings title that the save reads for the recovery copy: field 1 is the copy's own
    // access code and field 2 the place it goes to, a file or a folder. It does nothing unless the
    // RecoveryCopy flag is set as well.
    void addRecoveryTitle(const QString& path) {
        addTitle(QStringLiteral("Kelda System"), QStringLiteral("ROOT\\$System"),
                 dataField({{1, QStringLiteral("rescue")}, {2, path}}), QStringLiteral("設定情報"));
    }
};

TEST_F(RecoveryCopy, IsEncipheredWithItsOwnCodeWithTheDataFolder) {
    setFlag(library::OptionFlags::RecoveryCopy, 1);
    const QString rec = home + QStringLiteral("rec/lib.de5");
    QDir().mkpath(home + QStringLiteral("rec"));
    addRecoveryTitle(rec);
    writeFile(home + QStringLiteral("data/sub/a.bin"), "attached");

    ASSERT_EQ(save(lib, key, true, QStringLiteral("abc")), 0);
    library::TitleModel other;
    // The main library is saved with a key file, yet the copy opens with an empty key path: its
    // own code is enough, which is what makes it useful when the key is lost.
    EXPECT_EQ(load(other, rec, QString(), QStringLiteral("rescue")), 0);
    EXPECT_EQ(snapshot(other), snapshot(titles));
    EXPECT_EQ(load(other, rec, QString(), QStringLiteral("abc")), 3);
    EXPECT_EQ(readFile(home + QStringLiteral("rec/data/sub/a.bin")), QByteArray("attached"));
    // The main library still opens with its own code and key.
    EXPECT_EQ(load(other, lib, key, QStringLiteral("abc")), 0);
}

TEST_F(RecoveryCopy, OneCopyInTheNamedFolder) {
    // The key-recovery title and the settings window name a folder.
    setFlag(library::OptionFlags::RecoveryCopy, 1);
    QDir().mkpath(home + QStringLiteral("rec"));
    addRecoveryTitle(home + QStringLiteral("rec"));
    writeFile(home + QStringLiteral("data/a.bin"), "attached");

    // Two saves, so that the second must replace the first copy and its data folder; the exact
    // listing below would show a numbered or left-over second one.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
    EXPECT_FALSE(titles.changed());
    EXPECT_EQ(QDir(home + QStringLiteral("rec")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{QStringLiteral("data"), QStringLiteral("lib.de5")}));
    library::TitleModel other;
    EXPECT_EQ(load(other, home + QStringLiteral("rec/lib.de5"), QString(), QStringLiteral("rescue")), 0);
    EXPECT_EQ(readFile(home + QStringLiteral("rec/data/a.bin")), QByteArray("attached"));
}

TEST_F(RecoveryCopy, GenerationsAndNumberedDataFolders) {
    setFlag(library::OptionFlags::RecoveryCopy, 1);
    setFlag(library::OptionFlags::RecoveryGenerations, 1);
    setFlag(library::OptionFlags::RecoveryDataGenerations, 1);
    // The test does not create this folder; the save has to. Each save then takes the next number,
    // so two saves give lib1 and lib2, with Data1 and Data2 beside them.
    addRecoveryTitle(home + QStringLiteral("rec"));
    writeFile(home + QStringLiteral("data/a.bin"), "attached");

    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("rec/lib1.de5")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("rec/lib2.de5")));
    EXPECT_EQ(readFile(home + QStringLiteral("rec/Data1/a.bin")), QByteArray("attached"));
    EXPECT_EQ(readFile(home + QStringLiteral("rec/Data2/a.bin")), QByteArray("attached"));
}

TEST_F(RecoveryCopy, NeverHidesAFailedSaveNorReplacesTheLibrary) {
    setFlag(library::OptionFlags::RecoveryCopy, 1);
    // No recovery title: the library alone.
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    EXPECT_EQ(QDir(home).entryList({QStringLiteral("*.de5")}), QStringList{QStringLiteral("lib.de5")});

    // A recovery copy naming the library itself is not made.
    addRecoveryTitle(lib);
    ASSERT_EQ(save(lib, QString(), false, QStringLiteral("abc")), 0);
    library::TitleModel other;
    // Opening with "abc" and not "rescue" shows that the file is still the main library and was
    // not overwritten by a copy under the recovery code.
    EXPECT_EQ(load(other, lib, QString(), QStringLiteral("abc")), 0);

    // The main save fails, the recovery copy succeeds: the failure counts.
    titles.master.setField(titles.master.find(QStringLiteral("ROOT\\$System"), QStringLiteral("Kelda System")),
                                library::DataField,
                                dataField({{1, QStringLiteral("rescue")}, {2, home + QStringLiteral("rec.de5")}}));
    // The saves above cleared the mark. It must outlast the next one, because a recovery copy that
    // was written does not make up for a library that was not.
    titles.setChanged(true);
    EXPECT_NE(save(home + QStringLiteral("missing/deeper/lib.de5"), QString(), false, QStringLiteral("abc")), 0);
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("rec.de5")));
    EXPECT_TRUE(titles.changed());
}

}  // namespace
