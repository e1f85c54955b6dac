// The paper-backup program's windows show their texts whole at the default
// font.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "label_fit.h"
#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/paperbackup/paper_backup_window.h"
#include "tools/paperbackup/version_window.h"

TEST(PaperBackupFit, MainAndVersionWindows) {
    testsupport::tempHome();
    // Declared before both windows, so it is destroyed after them and outlives them.
    platform::FakeDialogs dialogs;
    paperbackup::Form1 main;
    main.show();
    paperbackup::Form2 about;
    about.show();
    // Showing a window leaves layout and resize events queued; they must run before the texts are
    // measured against final sizes.
    QCoreApplication::processEvents();
    // An empty list means no finding; EXPECT lets the remaining checks run after a failure.
    EXPECT_EQ(testsupport::clippedTexts(&main), QStringList());
    EXPECT_EQ(testsupport::clippedTexts(&about), QStringList());
    EXPECT_EQ(testsupport::repeatedAccelerators(&main), QStringList());
    EXPECT_EQ(testsupport::repeatedAccelerators(&about), QStringList());
}
