// The public-key window in each of its modes as a new user first sees it:
// every text whole at the default font.
#include "exchange_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include "label_fit.h"
#include "pubkey/public_key_window.h"

using namespace pubkeytest;

TEST_F(ExchangeTest, PublicKeyWindowShowsItsTextsWholeInEveryMode) {
    for (int16_t mode = 0; mode <= 4; ++mode) {
        pubkey::PubForm1 window(form);
        int16_t result = 0;
        window.ShowType(mode, result);
        ASSERT_EQ(result, 0) << mode;
        window.show();
        QCoreApplication::processEvents();
        const QStringList clipped = testsupport::clippedTexts(&window);
        EXPECT_TRUE(clipped.isEmpty()) << mode << ": " << clipped.join("\n").toStdString();
        const QStringList repeated = testsupport::repeatedAccelerators(&window);
        EXPECT_TRUE(repeated.isEmpty()) << mode << ": " << repeated.join("\n").toStdString();
    }
}

// Escape closes the window in every mode, as Cancel and the close box do,
// also while its panel (which feeds key strokes to the key generator) has
// the focus.
TEST_F(ExchangeTest, EscapeClosesThePublicKeyWindowInEveryMode) {
    for (int16_t mode = 0; mode <= 4; ++mode) {
        auto* window = new pubkey::PubForm1(form);
        int16_t result = 0;
        window->ShowType(mode, result);
        window->show();
        QCoreApplication::processEvents();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window->Picture1[mode], &escape);
        EXPECT_FALSE(window->isVisible()) << mode;
        EXPECT_TRUE(form.Enabled) << mode;
        if (mode == pubkey::PubForm1::KeyPair) delete window;  // kept for its caller
        else QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
