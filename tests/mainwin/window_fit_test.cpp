// The main window and its small windows as a new user first sees them:
// every text whole at the default font, the list's columns visible, and
// one accelerator letter per menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTreeView>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "label_fit.h"
#include "mainwin/main_window.h"
#include "small_windows/received_data_chooser.h"
#include "small_windows/version_window.h"
#include "small_windows/choice_prompt.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "small_windows/macro_wait_window.h"
#include "platform/dialogs.h"
#include "platform/window_adapter.h"

using namespace mainwin;
using namespace small_windows;
using namespace library;

namespace {

class MainWindowFit : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
    }
    void TearDown() override {
        delete Form2::loaded();
        InfoWindow::unload();
        WaitingForm::unload();
        IfType::unload();
        Form6::unload();
        frmAbout::unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        neighbours() = Form2Neighbours{};
    }
    static void expectFits(QWidget* w, const char* what) {
        w->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::clippedTexts(w), QStringList()) << what;
    }
    platform::FakeDialogs dialogs;
};

}  // namespace

TEST_F(MainWindowFit, FirstOpenShowsEveryColumnAndText) {
    // A first start: the settings written by the reset, then the main
    // window at its first size with its columns.
    small_windows::TQClass1().ResetTQRegstry();
    Form2* w = Form2::instance();
    w->show();
    // The first size as the reset stores it (890 x 500 pixels): a stored
    // size is cut to the screen, and the test screen is only 800 wide.
    platform::setTwipsSize(w, 13350, 7500);
    w->Timer2Tick();
    w->Addlistitem("銀行のサイト", "Web ページ", "2024/03/15", "３ヶ月更新", "", "ROOT\\");
    w->SelectTree("ROOT\\");
    w->TreeSettinga();
    QCoreApplication::processEvents();
    const QHeaderView* header = w->ListView1->header();
    int total = 0;
    for (int c = 0; c < 5; ++c) {
        const QModelIndex cell = w->ListView1->model()->index(0, c);
        const QString text = cell.data().toString();
        const int need = w->ListView1->fontMetrics().horizontalAdvance(text);
        EXPECT_GT(header->sectionSize(c), need) << "column " << c << " " << text.toStdString();
        total += header->sectionSize(c);
    }
    EXPECT_LE(total, w->ListView1->viewport()->width()) << "the last column is cut off";
    EXPECT_EQ(testsupport::clippedTexts(w), QStringList());

    EXPECT_EQ(testsupport::repeatedAccelerators(w), QStringList());

    // One width of bracket per menu text.
    for (const QAction* a : w->findChildren<QAction*>()) {
        const QString t = a->text();
        const bool half = t.contains(u'(') || t.contains(u')');
        const bool full = t.contains(u'（') || t.contains(u'）');
        EXPECT_FALSE(half && full) << t.toStdString();
    }
}

TEST_F(MainWindowFit, SmallWindows) {
    WaitingForm* wait = WaitingForm::instance();
    for (int panel = 0; panel < 3; ++panel) {
        wait->ShowType(panel);
        wait->Label6->setText("99.99");
        wait->Label11->setText("ログオン");
        expectFits(wait, qPrintable(QStringLiteral("waiting window, panel %1").arg(panel)));
    }
    expectFits(IfType::instance(), "choice of two");
    expectFits(Form6::instance(), "received data");
    expectFits(frmAbout::instance(), "version window");
}
