// The renewal search (which title is due, with a fixed clock) and the
// title-name search window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/title_search_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"

using namespace mainwin;
using namespace library;

namespace {

TEST(RenewalDue, ByPeriodAndDate) {
    const struct {
        const char* updated;
        const char* setting;
        const char* today;
        bool due;
    } cases[] = {
        {"2024/01/31", "１ヶ月更新", "2024/02/28", false},
        {"2024/01/31", "１ヶ月更新", "2024/02/29", true},  // last day of February
        {"2023/01/31", "１ヶ月更新", "2023/02/28", true},
        {"2024/03/15", "３ヶ月更新", "2024/06/14", false},
        {"2024/03/15", "３ヶ月更新", "2024/06/15", true},  // the due date itself
        {"2024/03/15", "２ヶ月更新", "2024/05/15", true},
        {"2024/03/15", "２週間更新", "2024/03/15", false},  // the week settings count weeks
        {"2024/03/15", "２週間更新", "2024/03/17", false},
        {"2024/03/15", "２週間更新", "2024/03/28", false},
        {"2024/03/15", "２週間更新", "2024/03/29", true},
        {"2024/03/15", "１週間更新", "2024/03/16", false},
        {"2024/03/15", "１週間更新", "2024/03/21", false},
        {"2024/03/15", "１週間更新", "2024/03/22", true},
        {"2000/01/01", "更新しない", "2024/03/16", false},
        {"2000/01/01", "変更しない", "2024/03/16", false},
        {"2024-1-5", "１ヶ月更新", "2024/02/05", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.updated) + " " + c.setting + " " + c.today);
        EXPECT_EQ(TQ5Form2BV::RenewalDue(c.updated, c.setting, TQ5Form2BV::TitleDate(c.today)), c.due);
    }
    // A date that cannot be read fails for a title with a period; without
    // one the title is never due, whatever its date.
    for (const char* bad : {"", "2024/13/01", "2024/02/30", "昨日"}) {
        EXPECT_THROW(TQ5Form2BV::RenewalDue(bad, "１ヶ月更新", QDate(2024, 1, 1)), platform::vb::Error) << bad;
        EXPECT_FALSE(TQ5Form2BV::RenewalDue(bad, "更新しない", QDate(2024, 1, 1))) << bad;
    }
}

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        ResetLibrary(form);
        platform::setFixedNow(QDateTime(QDate(2024, 6, 20), QTime(9, 0)));
    }
    void TearDown() override {
        platform::clearFixedNow();
        delete SerchWindow::loaded();
    }
    void add(const QString& name, const QString& folder, const QString& date, const QString& renewal) {
        bv.MakeFolderLib(folder.mid(5));
        bv.AddlistitemEx(name, "一般", date, renewal, "data " + name, "", "", "", folder);
    }
    // The selected title as "name@folder" ("" when none).
    QString selected() const {
        const int m = form.titles.masterIndexOf(form.titles.visible.selected());
        if (m == 0) return {};
        const TitleRecord& r = form.titles.master.at(m);
        return r.Text + "@" + r.SubItems(FolderKey) + " " + r.SubItems(UpdateDate);
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << QStringLiteral("%1 %2: %3").arg(r.style).arg(r.caption, r.text);
        return out;
    }

    platform::FakeDialogs dialogs;
    Form2State form;
    TQ5Form2BV bv{form};
};

const QString kNone = QStringLiteral("48 処理の中止: 検索するタイトルがありません。");
const QString kNotFound = QStringLiteral("64 処理結果報告: 期限切れのタイトルは見つかりませんでした。");
const QString kFoundAtStart = QStringLiteral(
    "64 処理結果報告: 古いパスワードが見つかりました。\r\n他にも古いパスワードがあるかもしれません。"
    "このタイトルを編集後、再度検索を行ってください。");

TEST_F(SearchTest, EmptyLibraryIsReportedForEveryIndex) {
    for (int16_t index : {1, 2, 3}) bv.SerchTitle(index);
    EXPECT_EQ(messages(), QStringList({kNone, kNone, kNone}));
    EXPECT_EQ(SerchWindow::loaded(), nullptr);
}

TEST_F(SearchTest, RenewalSearchSelectsTheFirstDueTitle) {
    add("never", "ROOT\\Web", "2000/01/01", "更新しない");
    add("fresh", "ROOT\\Web", "2024/06/01", "１ヶ月更新");
    add("Bank", "ROOT\\Money", "2024/01/01", "更新しない");   // the same name, never due
    add("bank", "ROOT\\Money", "2024/05/01", "３ヶ月更新");   // not due
    add("bank", "ROOT\\Money", "2024/03/20", "３ヶ月更新");   // due today
    // At start-up: the first due title and the advice.
    bv.SerchTitle(3);
    EXPECT_EQ(messages(), QStringList({kFoundAtStart}));
    // The due "bank" is selected, not the first title of that name.
    EXPECT_EQ(selected(), "bank@ROOT\\Money 2024/03/20");
    EXPECT_EQ(form.titles.tree.selectedKey(), "ROOT\\Money");

    // From the menu nothing is said about a hit; nothing due is reported.
    dialogs.requests.clear();
    bv.SerchTitle(1);
    EXPECT_TRUE(messages().isEmpty());
    form.titles.master.setField(5, RenewalPeriod, "更新しない");
    bv.SerchTitle(1);
    bv.SerchTitle(3);
    EXPECT_EQ(messages(), QStringList({kNotFound}));
}

TEST_F(SearchTest, UnreadableDatesDoNotStopTheSearch) {
    add("odd", "ROOT\\Web", "someday", "更新しない");
    add("damaged", "ROOT\\Web", "2024/02/30", "１ヶ月更新");
    add("due", "ROOT\\Web", "2020/01/01", "１ヶ月更新");
    bv.SerchTitle(1);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(selected(), "due@ROOT\\Web 2020/01/01");

    // Nothing due: the titles that could not be judged are named; a title
    // without a renewal period needs no date and is not.
    form.titles.master.setField(form.titles.master.find("ROOT\\Web", "due"), RenewalPeriod, "更新しない");
    add("blank", "ROOT\\Mail", "", "２週間更新");
    bv.SerchTitle(1);
    EXPECT_EQ(messages(), QStringList({"48 処理結果報告: 期限切れのタイトルは見つかりませんでした。\r\n\r\n"
                                       "次のタイトルは更新日が読み取れないため、判定できませんでした。\r\n"
                                       "・damaged (ROOT\\Web)\r\n・blank (ROOT\\Mail)"}));
    // At start-up nothing is said when nothing is due.
    dialogs.requests.clear();
    bv.SerchTitle(3);
    EXPECT_TRUE(messages().isEmpty());
}

TEST_F(SearchTest, NameSearchFindsExactNamesOneAfterTheOther) {
    add("mail", "ROOT\\Web", "2024/01/01", "更新しない");
    add("Mail", "ROOT\\Web", "2024/01/01", "更新しない");
    add("mail ", "ROOT\\Web", "2024/01/01", "更新しない");
    add("mail", "ROOT\\Post", "2024/01/02", "更新しない");
    bv.SerchTitle(2);
    SerchWindow* w = SerchWindow::loaded();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "タイトル検索");

    w->Command1Click();  // empty text
    EXPECT_EQ(messages(), QStringList({"48 処理の中止: 検索するタイトル名を設定してください。"}));

    dialogs.requests.clear();
    w->Text1->setText("mail");
    w->Command1Click();
    EXPECT_EQ(selected(), "mail@ROOT\\Web 2024/01/01");
    EXPECT_EQ(w->Command1->text(), "次を検索");
    w->Command1Click();
    EXPECT_EQ(selected(), "mail@ROOT\\Post 2024/01/02");
    w->Command1Click();
    EXPECT_EQ(messages(), QStringList({"48 結果報告: タイトルが見つかりませんでした。"}));
    EXPECT_TRUE(w->searchingAfresh());
    w->Command1Click();  // starts again at the top
    EXPECT_EQ(selected(), "mail@ROOT\\Web 2024/01/01");

    // Changing the text restarts; case and trailing blanks must match.
    w->Command1Click();
    w->Text1->setText("MAIL");
    EXPECT_TRUE(w->searchingAfresh());
    dialogs.requests.clear();
    w->Command1Click();
    EXPECT_EQ(messages().size(), 1);
}

TEST_F(SearchTest, NameSearchGoesOnFromTheFoundTitleAfterTheListChanges) {
    for (const char* folder : {"ROOT\\A", "ROOT\\B", "ROOT\\C", "ROOT\\D"})
        add("mail", folder, "2024/01/01", "更新しない");
    bv.SerchTitle(2);
    SerchWindow* w = SerchWindow::loaded();
    w->Text1->setText("mail");
    w->Command1Click();
    ASSERT_EQ(selected(), "mail@ROOT\\A 2024/01/01");
    // The found title is deleted: the next one is B, not C.
    form.titles.master.removeAt(form.titles.master.find("ROOT\\A", "mail"));
    w->Command1Click();
    EXPECT_EQ(selected(), "mail@ROOT\\B 2024/01/01");
    w->Command1Click();
    EXPECT_EQ(selected(), "mail@ROOT\\C 2024/01/01");
    w->Command1Click();
    EXPECT_EQ(selected(), "mail@ROOT\\D 2024/01/01");
    w->Command1Click();
    EXPECT_EQ(messages(), QStringList({"48 結果報告: タイトルが見つかりませんでした。"}));
}

}  // namespace
