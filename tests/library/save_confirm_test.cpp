// Whether an edit, a close or a receipt saves the library, asks, or not.
#include <QFileInfo>
#include <gtest/gtest.h>

#include "library/library_file.h"
#include "library/save_confirm.h"
#include "titles_fixture.h"

using namespace library::PassModule1;
using namespace libtest;
using testsupport::readFile;

namespace {

const QString kChanged = QStringLiteral("タイトルが更新されたので現在のライブラリを上書き保存しますか？");
const QString kClosing = QStringLiteral("ライブラリを閉じるときの確認です。\r\n現在開いているライブラリを上書き保存しますか？");
const QString kReceived = QStringLiteral("受信した項目を追加しました。現在のライブラリを上書き保存しますか？");

class SaveConfirm : public TitlesFixture {
protected:
    void SetUp() override {
        TitlesFixture::SetUp();
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = home + QStringLiteral("lib.de5");
        ps.LibraryAccessCode = QStringLiteral("abc");
        addTitle(QStringLiteral("t"), library::RootKey, QStringLiteral("x"));
        ASSERT_EQ(SaveLibraryFile(titles, ps.LibraryPath, QString(), false, ps.LibraryAccessCode), 0);
    }
};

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
        titles.setChanged(true);
        const QByteArray before = readFile(library::programState().LibraryPath);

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
        EXPECT_EQ(titles.changed(), !k.saved) << k.what;
        dialogs.answers.clear();
    }
}

TEST_F(SaveConfirm, NothingForALibraryNotOnDisk) {
    library::programState().LibraryPath = home + QStringLiteral("never-saved.de5");
    setFlag(library::OptionFlags::SaveOnTitleChange, 2);
    int16_t allowCancel = 1;
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 1), 0);
    EXPECT_FALSE(QFileInfo::exists(library::programState().LibraryPath));
}

TEST_F(SaveConfirm, KeyRenewalAndAFailedSave) {
    setFlag(library::OptionFlags::SaveOnClose, 2);
    setFlag(library::OptionFlags::KeyFileMode, 2);
    library::ProgramState& ps = library::programState();
    ps.KeyFilePath = home + QStringLiteral("lib.ky5");
    int16_t allowCancel = 0;
    ASSERT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), 0);
    const QByteArray firstKey = readFile(ps.KeyFilePath);
    EXPECT_EQ(firstKey.size(), 261);
    ASSERT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), 0);
    EXPECT_NE(readFile(ps.KeyFilePath), firstKey);

    // The new key file's folder is missing: the save fails and says so.
    ps.KeyFilePath = home + QStringLiteral("no/such/folder/lib.ky5");
    titles.setChanged(true);
    EXPECT_EQ(ConfirmSaveLibrary(titles, allowCancel, 2), -1);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("処理の中止"));
    EXPECT_EQ(dialogs.requests[0].text, QStringLiteral("保存先のフォルダが見つかりません。\r\n"
                                                       "もう一度、フォルダの存在を確認してください。\r\n\r\n"
                                                       "フォルダ:") +
                                            home + QStringLiteral("no/such/folder"));
    EXPECT_TRUE(titles.changed());
}

}  // namespace
