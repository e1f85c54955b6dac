// Whether an edit, a close or a receipt saves the library, asks, or not.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "library/library_file.h"
#include "library/save_confirm.h"
#include "titles_fixture.h"
#include "../platform/child_process.h"

#include <sys/stat.h>

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;

namespace {

const QString kChanged = QStringLiteral("タイトルが更新されたので現在のライブラリを上書き保存しますか？");
const QString kClosing = QStringLiteral("ライブラリを閉じるときの確認です。\r\n現在開いているライブラリを上書き保存しますか？");
const QString kReceived = QStringLiteral("受信した項目を追加しました。現在のライブラリを上書き保存しますか？");

// Each test starts with one title already saved to disk, because ConfirmSaveLibrary does nothing
// for a library whose file does not exist.
class SaveConfirm : public TitlesFixture {
protected:
    void SetUp() override {
        // Must run first: it resets the program state and the titles, and would wipe the path, the
        // code and the title set below.
        TitlesFixture::SetUp();
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = home + QStringLiteral("lib.de5");
        ps.LibraryAccessCode = QStringLiteral("abc");
        addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
        ASSERT_EQ(SaveLibraryFile(titles, ps.LibraryPath, QString(), false, ps.LibraryAccessCode), 0);
    }
};

// As the cases show, reason 1 is an edit, 2 a close and 3 received items; another number does
// nothing. Reasons 1 and 3 follow titleFlag, 2 follows closeFlag, with 0 for never, 1 for ask and
// 2 for save without asking. A set forbidden flag overrides them all.
TEST_F(SaveConfirm, DecisionTable) {
    enum { NoBox = 0 };
    const struct {
        const char* what;
        int16_t reason;
        int titleFlag, closeFlag, forbidden;
        int16_t allowCancel;
        int answer;  // button pressed; NoBox: no box expected
        QString text;
        int style;
        // 0 lets the caller go on, whether the library was saved or not; -1 means the user pressed
        // Cancel.
        int16_t result;
        bool saved;
    } cases[] = {
        {"changed, ask, Yes", 1, 1, 0, 0, 0, platform::vbYes, kChanged, platform::vbYesNo | platform::vbQuestion, 0, true},
        {"changed, ask with Cancel, Cancel", 1, 1, 0, 0, 1, platform::vbCancel, kChanged,
         platform::vbYesNoCancel | platform::vbQuestion, -1, false},
        {"closing, ask with Cancel, No", 2, 0, 1, 0, 1, platform::vbNo, kClosing,
         platform::vbYesNoCancel | platform::vbQuestion, 0, false},
        {"closing reads its own flag", 2, 1, 0, 0, 1, NoBox, {}, 0, 0, false},
        {"closing, save without asking", 2, 0, 2, 0, 1, NoBox, {}, 0, 0, true},
        {"changed, never", 1, 0, 2, 0, 1, NoBox, {}, 0, 0, false},
        {"received follows the changed flag", 3, 1, 0, 0, 0, platform::vbYes, kReceived,
         platform::vbYesNo | platform::vbQuestion, 0, true},
        {"overwriting forbidden", 1, 2, 2, 1, 1, NoBox, {}, 0, 0, false},
        {"unknown reason", 4, 2, 2, 0, 1, NoBox, {}, 0, 0, false},
    };
    for (const auto& k : cases) {
        setFlag(library::OptionFlags::SaveOnTitleChange, k.titleFlag);
        setFlag(library::OptionFlags::SaveOnClose, k.closeFlag);
        setFlag(library::OptionFlags::OverwriteForbidden, k.forbidden);
        dialogs.requests.clear();
        if (k.answer != NoBox) dialogs.answerButton(k.answer);
        // A case that saved has cleared the mark, so it is set again; otherwise the check on it
        // after the call would prove nothing.
        titles.setChanged(true);
        const QByteArray before = readFile(library::programState().LibraryPath);

        // The table is const, so the call gets a writable copy.
        int16_t allowCancel = k.allowCancel;
        EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, k.reason), k.result) << k.what;
        if (k.answer == NoBox) {
            EXPECT_TRUE(dialogs.requests.isEmpty()) << k.what;
        } else {
            ASSERT_EQ(dialogs.requests.size(), 1) << k.what;
            EXPECT_EQ(dialogs.requests[0].text, k.text) << k.what;
            EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("確認の要求")) << k.what;
            EXPECT_EQ(dialogs.requests[0].style, k.style) << k.what;
        }
        // Every save draws new fillers, so a saved file never stays the same.
        EXPECT_EQ(readFile(library::programState().LibraryPath) != before, k.saved) << k.what;
        // The mark goes only with a save. After No or Cancel the edit still counts as unsaved.
        EXPECT_EQ(titles.changed(), !k.saved) << k.what;
        // An answer left unused by a failed case would otherwise press the button in the next one.
        dialogs.answers.clear();
    }
}

TEST_F(SaveConfirm, NothingForALibraryNotOnDisk) {
    library::programState().LibraryPath = home + QStringLiteral("never-saved.de5");
    // The flag asks for a save without a question, so it is only the missing file that stops it.
    // The call must not create the file either.
    setFlag(library::OptionFlags::SaveOnTitleChange, 2);
    int16_t allowCancel = 1;
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(library::programState().LibraryPath));
}

TEST_F(SaveConfirm, KeyRenewalAndAFailedSave) {
    setFlag(library::OptionFlags::SaveOnClose, 2);
    // In this mode each save writes a new key file: the first call creates it and the second must
    // replace it with different bytes.
    setFlag(library::OptionFlags::KeyFileMode, 2);
    library::ProgramState& ps = library::programState();
    ps.KeyFilePath = home + QStringLiteral("lib.ky5");
    int16_t allowCancel = 0;
    ASSERT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), 0);
    const QByteArray firstKey = readFile(ps.KeyFilePath);
    EXPECT_EQ(firstKey.size(), 261);
    ASSERT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), 0);
    EXPECT_NE(readFile(ps.KeyFilePath), firstKey);

    // The new key file's folder is missing: the save fails and says so. On
    // an edit the caller hears of the failure; on a close, what was not
    // saved is said and the library may close.
    ps.KeyFilePath = home + QStringLiteral("no/such/folder/lib.ky5");
    const QString missing = QStringLiteral("保存先のフォルダが見つかりません。\r\n"
                                           "もう一度、フォルダの存在を確認してください。\r\n\r\n"
                                           "フォルダ:") +
                            home + QStringLiteral("no/such/folder");
    // Saving without asking keeps the question box away, so the one box counted below is the error
    // itself.
    setFlag(library::OptionFlags::SaveOnTitleChange, 2);
    titles.setChanged(true);
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 1), -1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
    EXPECT_EQ(dialogs.requests[0].text, missing);
    EXPECT_TRUE(titles.changed());

    dialogs.requests.clear();
    // The close flag is still 2 from the start of the test. The same failure now gives two boxes
    // in order, the cause and then the report of what was lost, and a result other than -1 so that
    // the caller can tell it from a stop.
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), NotSavedOnClose);
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].text, missing);
    EXPECT_EQ(dialogs.requests[1].caption, QStringLiteral("報告"));
    EXPECT_TRUE(dialogs.requests[1].text.startsWith(QStringLiteral("ライブラリを閉じるときの上書き保存ができませんでした。\r\n"
                                                                   "このプログラムで加えた変更は保存されていません。")));
    // Neither failure clears the mark, as nothing reached the disk.
    EXPECT_TRUE(titles.changed());
}

// A save on close that cannot run lets the library close after saying so:
// a library made read-only is not replaced, and one in a folder this user
// cannot write is not either.
TEST_F(SaveConfirm, ACloseWhoseSaveCannotRunSaysWhatWasNotSaved) {
    setFlag(library::OptionFlags::SaveOnClose, 2);
    library::ProgramState& ps = library::programState();
    // With no edits the save on close is tried all the same, and the report must then say that
    // there are no changes to lose.
    titles.setChanged(false);
    const QByteArray before = readFile(ps.LibraryPath);
    ::chmod(qPrintable(ps.LibraryPath), 0444);
    int16_t allowCancel = 1;
    // Root can write to a file of mode 0444, so when the test runs as root the refusal has to come
    // from looking at the mode, not from a failed write.
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), NotSavedOnClose);
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("ライブラリファイルは読み取り専用のため、上書き保存できません。\r\n"
                                                       "[ファイル]-[名前を付けて保存]から、別のファイルに保存してください。\r\n\r\n"
                                                       "ファイル:") +
                                            ps.LibraryPath);
    EXPECT_TRUE(dialogs.requests[1].text.contains(QStringLiteral("このプログラムで加えた変更はありません。")));
    EXPECT_EQ(readFile(ps.LibraryPath), before);

    // The read-only half above has already run for any user. From here the file is writable again
    // and the folder is not, for anyone but its owner, so the failure moves from the file to the
    // folder.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as a user who cannot write the folder";
    ::chmod(qPrintable(ps.LibraryPath), 0644);
    ::chmod(qPrintable(home), 0755);
    dialogs.requests.clear();
    // The outcome comes back as a number that tells which check failed: 1 for the result, 2 for
    // the count of boxes, 3 for their texts, 0 when all is right.
    EXPECT_EQ(testsupport::runWithoutRoot([&] {
                  titles.setChanged(true);
                  int16_t cancel = 1;
                  if (ConfirmSaveLibrary(titles, cancel, 2) != NotSavedOnClose) return 1;
                  if (dialogs.requests.size() != 2) return 2;
                  return dialogs.requests[0].text.startsWith(QStringLiteral("ファイルが書き込めません。")) &&
                                 dialogs.requests[1].text.contains(QStringLiteral("保存されていません"))
                             ? 0
                             : 3;
              }),
              0);
    EXPECT_EQ(readFile(ps.LibraryPath), before);
}

}  // namespace
