// The protected-folder title editor as a new user first sees it: every
// text whole at the default font.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "label_fit.h"
#include "platform/dialogs.h"
#include "protect/protected_title_editor.h"
#include "temp_home.h"

TEST(ProtectedFolderEditorFit, FirstPage) {
    testsupport::tempHome();
    platform::FakeDialogs dialogs;
    protect::BVFrm01 w;
    w.setCaption(w.caption() + "の追加");
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::clippedTexts(&w), QStringList());
    EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList());
}
