// The converter's window shows its texts whole at the default font.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "label_fit.h"
#include "platform/dialogs.h"
#include "temp_home.h"
#include "tools/converter/converter_window.h"

// Opens the converter's main window and expects no clipped text and no accelerator used twice.
TEST(ConverterFit, MainWindow) {
    const QString home = testsupport::tempHome();
    platform::FakeDialogs dialogs;
    converter::Form1 w(QStringLiteral("Covert DE5") + home + QStringLiteral("/old.LF2"));
    w.show();
    // Handles the pending show and layout events first, so that the texts are measured at their
    // final sizes.
    QCoreApplication::processEvents();
    EXPECT_EQ(testsupport::clippedTexts(&w), QStringList());
    EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList());
}
