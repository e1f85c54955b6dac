// The protected-folder title editor as a new user first sees it: every
// text whole at the default font, on every page, in a window that fits an
// 800x600 screen with its title bar.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "label_fit.h"
#include "platform/dialogs.h"
#include "protect/protected_title_editor.h"
#include "temp_home.h"

TEST(ProtectedFolderEditorFit, EveryPageFitsASmallScreen) {
    testsupport::tempHome();
    platform::FakeDialogs dialogs;
    protect::BVFrm01 w;
    w.setCaption(w.caption() + "の追加");
    w.show();
    QCoreApplication::processEvents();
    // Room for a title bar and borders of up to 40 pixels.
    const QSize screen(800, 600);
    EXPECT_LE(w.width(), screen.width() - 10) << w.width() << "x" << w.height();
    EXPECT_LE(w.height(), screen.height() - 40) << w.width() << "x" << w.height();
    EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList());
    for (int page = 0; page < 5; ++page) {
        w.setPicture(page);
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << "page " << page;
    }
}
