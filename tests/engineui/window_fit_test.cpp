// Every window of the engine, opened as a user first sees it (each page of
// the wizards and of the settings dialog), shows its texts whole: no label,
// check box, button or caption narrower than its text at the default font.
#include <QCoreApplication>
#include <QTabBar>
#include <functional>
#include <gtest/gtest.h>

#include "engineui/decrypt_item_editor.h"
#include "engineui/encrypt_item_editor.h"
#include "engineui/drop_password_window.h"
#include "engineui/progress.h"
#include "engineui/engine_settings_dialog.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/decrypt_wizard.h"
#include "label_fit.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using namespace engineui;

namespace {

// Gives each test its own home and fake dialogs, and closes the windows afterwards. The wizards,
// the settings dialog and the progress window are reached through static accessors and outlive the
// test body, so without TearDown() the next test would meet windows already filled.
class EngineWindowFit : public ::testing::Test {
protected:
    void SetUp() override { testsupport::tempHome(); }
    void TearDown() override {
        // loaded() gives null for a window the test never opened, so one teardown serves both
        // tests.
        if (PassFrm* p = PassFrm::loaded()) p->unload();
        if (Wizard01* w = Wizard01::loaded()) w->unload();
        if (Wizard03* w = Wizard03::loaded()) w->unload();
        SetFrm::release();
        progressHost().unload();
        // Handles events still queued by the closing windows while the fixture's dialogs member
        // exists; members are destroyed only after TearDown().
        QCoreApplication::processEvents();
    }
    // The window is shown and its events handled first, so that the layout has its final sizes
    // when the texts are measured. It also checks that no accelerator is used twice. EXPECT lets
    // the later windows be checked after a failure.
    static void expectFits(QWidget* w, const char* what) {
        w->show();
        QCoreApplication::processEvents();
        const QStringList clipped = testsupport::clippedTexts(w);
        EXPECT_TRUE(clipped.isEmpty()) << what << ": " << clipped.join("\n").toStdString();
        const QStringList repeated = testsupport::repeatedAccelerators(w);
        EXPECT_TRUE(repeated.isEmpty()) << what << ": " << repeated.join("\n").toStdString();
    }
    platform::FakeDialogs dialogs;
};

}  // namespace

TEST_F(EngineWindowFit, WizardsAndTheirEditors) {
    Wizard01* e = Wizard01::instance();
    expectFits(e, "encryption wizard, list");
    EXPECT_TRUE(testsupport::repeatedAccelerators(e).isEmpty())
        << testsupport::repeatedAccelerators(e).join("\n").toStdString();
    // Added after the list page was measured, so that page is checked empty and the password page
    // with one row in the wizard.
    e->appendRow({"/in/a.txt", "/enc/a.txt.AN9", "", "", "000010000000000000"});
    e->nextClicked();
    expectFits(e, "encryption wizard, password");
    auto* e2 = new Wizard02(e);
    // Called by hand on the new editor before measuring, so the check sees it in its loaded state.
    e2->Form_Load();
    expectFits(e2, "encryption item editor");
    e2->unload();

    Wizard03* d = Wizard03::instance();
    expectFits(d, "decryption wizard, list");
    EXPECT_TRUE(testsupport::repeatedAccelerators(d).isEmpty())
        << testsupport::repeatedAccelerators(d).join("\n").toStdString();
    d->appendRow({"/enc/a.txt.AN9", "/out/a.txt"});
    d->nextClicked();
    expectFits(d, "decryption wizard, password");
    auto* d2 = new Wizard04(d);
    d2->Form_Load();
    expectFits(d2, "decryption item editor");
    d2->unload();

    // Left open here; TearDown() unloads it.
    PassFrm* p = PassFrm::instance();
    expectFits(p, "password window");
}

TEST_F(EngineWindowFit, SettingsPagesAndProgress) {
    SetFrm* s = SetFrm::instance();
    // The count comes from the tab strip itself, so a page added later is checked too. Each page
    // must be made current before it is measured.
    for (int i = 0; i < s->TabStrip1->count(); ++i) {
        s->TabStrip1->setCurrentIndex(i);
        expectFits(s, qPrintable(QStringLiteral("settings page %1").arg(i)));
    }
    // The host has to load before its window() is asked for.
    progressHost().load();
    expectFits(progressHost().window(), "progress window");
}
