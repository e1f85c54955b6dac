// The progress window: its clock texts, a real engine job filling it, the
// stop button and the close box during a run, and its saved place.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/batch_jobs.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engineui/progress.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "temp_home.h"

using namespace engineui;

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        engine::MainModule::StopRequested = 0;
        engine::setProgressWindow(&progressHost());
    }
    void TearDown() override {
        progressHost().unload();
        QCoreApplication::processEvents();
        engine::MainClass::setTimerOverride({});
        engine::MainModule::StopRequested = 0;
        engine::MainModule::batchKeyState().flag = 0;
        engine::MainModule::batchKeyState().erase();
    }
    int16_t encrypt(const QString& target, const QString& save, const QString& strEx = {}) {
        QString op = QStringLiteral("0");
        return engine::InterFace().EncodeForFile(target, save, QStringLiteral("pw"), false, 0,
                                                 "0", op, {}, {}, {}, strEx);
    }
    QString home;
    platform::FakeDialogs dialogs;
};

QStringList lines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

}  // namespace

TEST(ProgressClock, ElapsedAndRemainingTexts) {
    struct Case {
        int elapsed, percent;
        QString elapsedText, remainingText;
    };
    // The estimate follows the measured rate; with nothing measured there
    // is none (shown as an empty label).
    const Case cases[] = {
        {0, 0, " 0分 0秒", ""},
        {3, 0, " 0分 3秒", ""},                // no progress yet: no guess
        {0, 40, " 0分 0秒", ""},               // progress within the first second
        {75, 50, " 1分 15秒", " 1分 15秒"},   // half done: as long again
        {10, 3, " 0分 10秒", " 5分 23秒"},     // Int(10 x 97 / 3) = 323
        {600, 100, " 10分 0秒", " 0分 0秒"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Progress::TimeText(c.elapsed), c.elapsedText);
        const int32_t remaining = Progress::RemainingSeconds(c.elapsed, c.percent);
        EXPECT_EQ(remaining < 0 ? QString() : Progress::TimeText(remaining), c.remainingText)
            << c.elapsed << " " << c.percent;
    }
}

TEST_F(ProgressTest, EngineJobShowsTheWindowAndUnloadsItAtTheEnd) {
    testsupport::writeFile(home + "/in/a.txt", QByteArray(300000, 'a'));
    testsupport::writeFile(home + "/in/sub/b.txt", "bravo");

    // Watch the window while the job runs: the engine yields often.
    QStringList seenTitles;
    bool wasVisible = false, timerRan = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (Progress* w = progressHost().window()) {
            seenTitles << w->Label9->text();
            wasVisible = wasVisible || w->isVisible();
            timerRan = timerRan || w->Timer1->isActive();
        }
    });
    watch.start(0);
    ASSERT_EQ(encrypt(home + "/in", home + "/enc/"), 0);
    watch.stop();
    EXPECT_TRUE(seenTitles.contains("暗号化処理"));
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(timerRan);
    // Outside a batch the engine hides and unloads the window itself.
    EXPECT_EQ(progressHost().window(), nullptr);

    // In a batch the window stays for the next row and shows the job.
    ASSERT_EQ(encrypt(home + "/in/a.txt", home + "/enc2/a.txt.an9", "BATCH"), 0);
    Progress* w = progressHost().window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "進行状態パネル");
    EXPECT_EQ(w->Label9->text(), "暗号化処理");
    EXPECT_FALSE(lines(w->List2).filter("a.txt").isEmpty());
    EXPECT_EQ(lines(w->List3), QStringList{"処理経過省略（小容量ファイル）"});
    EXPECT_EQ(w->List3->currentRow(), w->List3->count() - 1);
    EXPECT_EQ(w->ProgressBar2->value(), 100);
    EXPECT_NE(w->Label2->text(), "------");
    w->grab().save("/tmp/engineui_progress.png");
}

TEST_F(ProgressTest, UnreadableStoredPlaceDoesNotFailTheJob) {
    platform::SettingsStore().save("BREVANE", "V800\\FORM", "PROGRESST", "1e999");
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    EXPECT_EQ(encrypt(home + "/in/a.txt", home + "/enc/a.txt.an9", "BATCH"), 0);
    ASSERT_NE(progressHost().window(), nullptr);
    EXPECT_TRUE(progressHost().window()->isVisible());
}

TEST_F(ProgressTest, ClockTicksFromTheStartTime) {
    double now = 1000;
    engine::MainClass::setTimerOverride([&] { return now; });
    progressHost().load();
    Progress* w = progressHost().window();
    EXPECT_EQ(w->startTime(), 1000);
    QLabel* remaining = w->findChild<QLabel*>("Label10_0");
    EXPECT_TRUE(remaining->text().isEmpty());
    // A short job that has shown no progress yet gets no estimate.
    now = 1003;
    w->Tick();
    EXPECT_EQ(w->Label8->text(), " 0分 3秒");
    EXPECT_TRUE(remaining->text().isEmpty());
    progressHost().setRunBar(50);
    now = 1075.6;
    w->Tick();
    EXPECT_EQ(w->Label8->text(), " 1分 15秒");
    EXPECT_EQ(remaining->text(), " 1分 15秒");
}

TEST_F(ProgressTest, StopButtonStopsTheRunningJob) {
    testsupport::writeFile(home + "/in/big.bin", QByteArray(3 * 1024 * 1024, 'z'));
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        Progress* w = progressHost().window();
        if (w && w->ProgressBar1->value() > 0) w->Command1->click();
    });
    press.start(0);
    const int16_t status = encrypt(home + "/in/big.bin", home + "/enc/big.bin.an9");
    press.stop();
    EXPECT_NE(status, 0);
    EXPECT_EQ(engine::MainModule::StopRequested, 0);
}

TEST_F(ProgressTest, CloseBoxAsksToStopAndHidesUnloadClearsTheRequest) {
    progressHost().load();
    progressHost().setVisible(true);
    progressHost().setTimerEnabled(true);
    progressHost().addFolderLine("/data");
    Progress* w = progressHost().window();
    platform::setTwipsPos(w, 1500, 3000);

    // The close box during a run: a stop request; hidden but still loaded.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(engine::MainModule::StopRequested, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(progressHost().window(), w);

    // Unloading the hidden window clears the leftover request.
    progressHost().unload();
    EXPECT_EQ(engine::MainModule::StopRequested, 0);
    EXPECT_EQ(progressHost().window(), nullptr);
    QCoreApplication::processEvents();

    // The next window is fresh and comes back at the saved place.
    progressHost().load();
    Progress* next = progressHost().window();
    EXPECT_EQ(next->List1->count(), 0);
    EXPECT_EQ(platform::twipsLeft(next), 1500);
    EXPECT_EQ(platform::twipsTop(next), 3000);
}
