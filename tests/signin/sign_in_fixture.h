/*
 * Builds the state a sign-in starts from and clears away the windows it leaves behind. SetUp puts
 * one folder and two titles into the base fixture's form, saves them under kCode and registers
 * alice with the two resulting paths. Tests then move files or change registry values before they
 * sign in, and read the outcome through the program state and mainTitles. The windows are reached
 * through static loaded() calls, so one left open would be found by the next test.
 */
#pragma once
// A saved library with its key file, a registered user that names them, and
// the sign-in, standby and main windows unloaded after every test.
#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include "signin/sign_in_window.h"
#include "signin/standby_window.h"
#include "mainwin/library_window.h"
#include "signin/standby_menu.h"
#include "signin/standby.h"
#include "mainwin/main_window.h"
#include "small_windows/advice_balloon.h"
#include "mainwin/neighbours.h"
#include "../library/library_fixture.h"
#include "support/support_toolbox.h"

namespace libtest {

inline const QString kUserKey = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
inline const QString kSystemKey = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
inline const QString kCode = QStringLiteral("abc123");

class SignInFixture : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        // The neighbours are one shared object, reset here and in TearDown so that no assignment
        // carries over between tests.
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        lib = home + QStringLiteral("alice.de5");
        key = home + QStringLiteral("alice.ky5");
        addFolder(QStringLiteral("ウェブ"));
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\ウェブ"), dataField({{1, QStringLiteral("秘密")}}));
        addTitle(QStringLiteral("mail"), QStringLiteral("ROOT\\"), QStringLiteral("a\r\nb\r\n"));
        ASSERT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, true, kCode), 0);
        registerUser(QStringLiteral("alice"), 1, lib, key);
        library::programState().OptionFlags = library::OptionFlags::Default();
        // Tests count message boxes from zero, so nothing asked during the preparation may remain
        // in the list.
        dialogs.requests.clear();
    }
    void TearDown() override {
        signin::SetNotificationAreaAvailable(std::nullopt);
        delete signin::MenuOnly::loaded();
        delete signin::Form5::loaded();
        delete signin::Form1::loaded();
        delete mainwin::Form2::loaded();
        small_windows::InfoWindow::unload();
        // A window closed through deleteLater lives on until its DeferredDelete event is
        // delivered, and no event loop runs here to do that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        LibraryFixture::TearDown();
    }

    // The id is appended to kUserKey as it stands, so an empty id writes to the parent key and an
    // id with a backslash writes to a nested one.
    static void registerUser(const QString& id, int level, const QString& libPath, const QString& keyPath) {
        support::SupportClass1 s;
        s.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, kUserKey + id, QStringLiteral("user"), level);
        s.SetRegistDataString(support::HKEY_LOCAL_MACHINE, kUserKey + id, QStringLiteral("libfile"), libPath);
        s.SetRegistDataString(support::HKEY_LOCAL_MACHINE, kUserKey + id, QStringLiteral("keyfile"), keyPath);
    }
    static void setMachine(const QString& key, const QString& name, int value) {
        support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, value);
    }

    // The titles the main window holds, by name.
    static QStringList mainTitles() {
        // The list is also empty when no main window is loaded; a test that cares about the
        // difference must check Form2::loaded() as well.
        QStringList names;
        if (mainwin::Form2* w = mainwin::Form2::loaded())
            for (const auto& r : w->state().titles.master.rows()) names << r.Text;
        return names;
    }

public:
    // Public because the callbacks in the tests' case tables reach them through a fixture
    // reference, which protected access would not allow.
    QString lib, key;
};

}  // namespace libtest
