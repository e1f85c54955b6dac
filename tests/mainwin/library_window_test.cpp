// The main window's library loaded: its progress bar and label, and the
// window itself once the library is in.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include "library/library_cipher.h"
#include "mainwin/main_window.h"
#include "mainwin/library_window.h"
#include "../library/library_fixture.h"

using namespace mainwin::PassModule1;
using namespace libtest;

namespace {

class LibraryWindow : public LibraryFixture {
protected:
    void SetUp() override {
        // Has to come first: home, form and the helpers that add folders and titles belong to the
        // base fixture.
        LibraryFixture::SetUp();
        lib = home + QStringLiteral("lib.de5");
        addFolder(QStringLiteral("ウェブ"));
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\ウェブ"), dataField({{1, QStringLiteral("秘密")}}));
        addTitle(QStringLiteral("mail"), QStringLiteral("ROOT\\"), QStringLiteral("a\r\nb\r\n"));
        // Both tests load this file with the same pass phrase, so nothing after a failed save
        // would be worth checking.
        ASSERT_EQ(SaveLibraryFile(form, lib, QString(), false, QStringLiteral("abc")), 0);
    }

    // Turns the folders and the titles with all their fields into lines of text, so that comparing
    // two states also compares their order.
    static QStringList snapshot(const mainwin::Form2State& f) {
        QStringList out;
        for (const auto& n : f.titles.tree.nodes()) out << n.Key + QLatin1Char('|') + n.Text;
        for (const auto& r : f.titles.master.rows())
            out << r.Text + QLatin1Char('|') + QStringList(r.fields.begin(), r.fields.end()).join(QLatin1Char('|'));
        return out;
    }

    QString lib;
};

TEST_F(LibraryWindow, ProgressIsShownAndASecondLoadMeanwhileIsRefused) {
    QLabel label;
    QProgressBar bar;
    // Neither success nor the expected refusal, so it would show that the nested load never ran.
    int16_t nested = -1;
    mainwin::Form2State other;
    // Runs from the message loop the load lets run.
    QTimer::singleShot(0, [&] {
        // Uses a state of its own and is refused all the same: the lock covers loading as such,
        // not one target. The state must stay empty.
        nested = LoadLibraryFile(other, lib, QString(), QStringLiteral("abc"), nullptr, nullptr, 0);
    });
    mainwin::Form2State into;
    // The nested load can only start while this call is at work, because no other message loop
    // runs in the test.
    ASSERT_EQ(LoadLibraryFile(into, lib, QString(), QStringLiteral("abc"), &bar, &label, 1), 0);
    EXPECT_EQ(nested, library::HairetsuCHAOS::OutputNotWritable);
    EXPECT_EQ(other.titles.master.count(), 0);
    EXPECT_EQ(into.titles.master.count(), 2);
    EXPECT_FALSE(into.titles.changed());
    EXPECT_EQ(label.text(), QStringLiteral("タイトルを復元しています..."));
    EXPECT_EQ(bar.value(), 100);
}

TEST_F(LibraryWindow, LoadsIntoTheMainWindow) {
    mainwin::Form2* w = mainwin::Form2::instance();
    // This overload takes no state and fills the main window's own, which is why the window is
    // created first.
    ASSERT_EQ(LoadLibraryFile(lib, QString(), QStringLiteral("abc"), nullptr, nullptr, 0), 0);
    EXPECT_EQ(snapshot(w->state()), snapshot(form));
    EXPECT_EQ(w->state().titles.visible.count(), 2);
    EXPECT_FALSE(w->state().titles.changed());
    EXPECT_FALSE(w->TreeView1->isHidden());
    // The start-up completion runs once the library is in.
    EXPECT_TRUE(w->Timer2->isActive());
    mainwin::Form2::unload();
    EXPECT_EQ(mainwin::Form2::loaded(), nullptr);
}

}  // namespace
