// The settings windows of the main program, each tab as a new user first
// sees it: every text whole at the default font.
#include <QCoreApplication>
#include <QTabBar>
#include <gtest/gtest.h>

#include "settings/system_settings_window.h"
#include "settings/library_settings_window.h"
#include "small_windows/shared_services.h"
#include "label_fit.h"
#include "../library/library_fixture.h"

using namespace libtest;

namespace {

class SettingsWindowFit : public LibraryFixture {};

template <class W>
void expectEveryTabFits(W& w) {
    w.show();
    for (int i = 0; i < w.TabStrip1->count(); ++i) {
        w.TabStrip1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << w.TabStrip1->tabText(i).toStdString();
        EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList()) << w.TabStrip1->tabText(i).toStdString();
    }
}

}  // namespace

TEST_F(SettingsWindowFit, SystemAndLibrarySettings) {
    small_windows::TQClass1().ResetTQRegstry();
    settings::SetMain1 system;
    expectEveryTabFits(system);
    settings::SetPer library(form);
    expectEveryTabFits(library);
}
