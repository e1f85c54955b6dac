// The installer's terms and folder windows show their texts whole at the
// default font.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "label_fit.h"
#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/install/terms_page.h"
#include "tools/install/folder_page.h"

// Shows the terms page and the folder page side by side and fails if clippedTexts reports a text
// in either of them, or if repeatedAccelerators returns anything. Both windows are shown and the
// pending events processed before anything is measured.
TEST(InstallerFit, TermsAndFolderWindows) {
    testsupport::tempHome();
    platform::FakeDialogs dialogs;
    install::Form2 terms;
    terms.show();
    install::Form3 folder;
    folder.show();
    QCoreApplication::processEvents();
    for (const QWidget* w : {static_cast<QWidget*>(&terms), static_cast<QWidget*>(&folder)}) {
        const QStringList clipped = testsupport::clippedTexts(w);
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join("\n").toStdString();
        EXPECT_EQ(testsupport::repeatedAccelerators(w), QStringList());
    }
}
