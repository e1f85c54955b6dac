// Closing the main window when the library was changed by another program
// since it was opened, with the library set to save on close: the other
// program's change stands, and the window closes all the same.
#include <QFile>
#include <gtest/gtest.h>

#include "../signin/sign_in_fixture.h"
#include "app/program_wiring.h"
#include "library/library_file.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "platform/dialogs.h"
#include "signin/sign_in.h"

using namespace libtest;
using mainwin::Form2;
using testsupport::readFile;

namespace {

class CloseAfterOtherSave : public SignInFixture {
protected:
    void SetUp() override {
        SignInFixture::SetUp();
        app::InstallProgramNeighbours();
        ASSERT_EQ(signin::SignIn().run(QStringLiteral("alice"), kCode, nullptr, nullptr),
                  signin::SignIn::Outcome::SignedIn);
        w = Form2::loaded();
        ASSERT_NE(w, nullptr);
        library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::SaveOnClose, 2);
        // Another program puts a library of three titles in its place.
        addTitle(QStringLiteral("他"), QStringLiteral("ROOT\\"), {});
        const QString elsewhere = home + QStringLiteral("elsewhere.de5");
        ASSERT_EQ(library::PassModule1::SaveLibraryFile(form.titles, elsewhere, key, false, kCode), 0);
        ASSERT_EQ(::rename(qPrintable(elsewhere), qPrintable(lib)), 0);
        other = readFile(lib);
        dialogs.requests.clear();
    }
    QStringList texts() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.text;
        return out;
    }

    Form2* w = nullptr;
    QByteArray other;
};

const QString kNotSaved = QStringLiteral("このプログラムで加えた変更は保存されていません。");
const QString kUnsaved = QStringLiteral("ライブラリの内容が更新されています。");

TEST_F(CloseAfterOtherSave, NoKeepsTheOtherChangeAndTheWindowCloses) {
    // Nothing changed here: No (the default) closes without a word more.
    ASSERT_TRUE(w->close());
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, library::PassModule1::ChangedElsewhereText);
    EXPECT_EQ(readFile(lib), other);
}

TEST_F(CloseAfterOtherSave, ChangesOfThisCopyAreSaidToBeUnsavedAndCanBeLeft) {
    w->SetLibChange(true);
    // No to overwriting; told that this copy's changes are not saved; No
    // to saving them elsewhere closes the window.
    dialogs.answerButton(platform::vbNo);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerButton(platform::vbNo);
    ASSERT_TRUE(w->close());
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), 3) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown[0], library::PassModule1::ChangedElsewhereText);
    EXPECT_TRUE(shown[1].contains(kNotSaved));
    EXPECT_TRUE(shown[2].startsWith(kUnsaved));
    EXPECT_EQ(readFile(lib), other);
}

TEST_F(CloseAfterOtherSave, ChangesOfThisCopyAreOfferedANewName) {
    w->SetLibChange(true);
    // Yes to saving them asks for a new library file, not the changed one;
    // cancelling that keeps the window open with its changes.
    dialogs.answerButton(platform::vbNo);
    dialogs.answerButton(platform::vbOK);
    dialogs.answerButton(platform::vbYes);
    dialogs.answerCancel();
    EXPECT_FALSE(w->close());
    ASSERT_EQ(dialogs.requests.size(), 4);
    EXPECT_EQ(dialogs.requests[3].kind, platform::FakeDialogs::Request::SaveFile);
    EXPECT_EQ(readFile(lib), other);
    EXPECT_TRUE(w->state().titles.changed());
}

}  // namespace
