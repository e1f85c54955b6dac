// The system-wide settings: how the stored browser, mailer and editor
// settings read back, what OK writes to the settings store and the machine
// registry, and the window's choices and refusals.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <functional>

#include "settings/system_settings_window.h"
#include "settings/system_settings.h"
#include "small_windows/shared_services.h"
#include "../library/library_fixture.h"
#include "library/password_settings.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "support/support_toolbox.h"
#include "qstring_print.h"
#include "platform/path_label.h"

using namespace libtest;
using settings::SetMain1;
using settings::SystemSettings;

namespace {

// Checks the system-wide settings against two places: a settings store of texts, addressed by
// application, section and key, and a machine registry of numbers. Some tests call Load and Save
// directly; others build a SetMain1, which fills its controls from those places when constructed,
// and then press OK or Cancel. Anything a window should show must therefore be stored before it is
// built. The helpers read and write both places without going through SystemSettings, so a mistake
// shared by Load and Save cannot hide itself.
const QString kApp = QStringLiteral("TESSALINE");
const QString kSystemKey = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
// Both registry keys have a value named Login, so a test must always say which key it means.
const QString kUsersKey = QStringLiteral("Software\\Varnholt\\users\\system");

class SystemSettingsTest : public LibraryFixture {
protected:
    // An entry that was never written reads back as an empty string, which the tests below use as
    // the sign that nothing was saved.
    static QString stored(const char* section, const char* key) {
        return platform::SettingsStore().get(kApp, QString::fromLatin1(section), QString::fromLatin1(key));
    }
    static void store(const char* section, const char* key, const QString& value) {
        platform::SettingsStore().save(kApp, QString::fromLatin1(section), QString::fromLatin1(key), value);
    }
    // The call requires the err argument, but its outcome is dropped: callers see only the number
    // and cannot tell an absent value from a stored one that reads the same.
    static int machine(const QString& key, const char* name) {
        bool err = false;
        return support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE, key,
                                                           QString::fromLatin1(name), err);
    }
    static void setMachine(const QString& key, const char* name, int value) {
        support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, QString::fromLatin1(name), value);
    }
    // An editor program that exists.
    QString editor() const { return testsupport::writeFile(home + QStringLiteral("bin/myedit"), "#!/bin/sh\n"); }
};

}  // namespace

TEST_F(SystemSettingsTest, StoredChoicesReadBack) {
    // A null value stands for an entry that is absent. The path is compared for BROW and MAIL
    // only; for TYPE it is filler.
    struct Case {
        const char* key;
        const char* value;
        int choice;
        const char* path;
    };
    // BROW is stored one higher than the choice: "2" reads as choice 1, and a text other than "1"
    // or "2" means choice 2 with that text as its path, even "7". MAIL may carry a digit behind
    // its path: "/usr/bin/mail4" gives choice 3 and "/usr/bin/mail", an ending 3 or 5 gives choice
    // 2 with the digit removed, and a path without a digit is kept whole. TYPE is stored unshifted
    // and held within 0 to 2, so "9" becomes 2.
    const Case cases[] = {
        {"BROW", nullptr, 2, ""},
        {"BROW", "1", 0, ""},
        {"BROW", "2", 1, ""},
        {"BROW", "/usr/bin/web", 2, "/usr/bin/web"},
        {"BROW", "7", 2, "7"},
        // A number beyond a double is no choice, not the end of the program.
        {"BROW", "1e999", 2, "1e999"},
        {"TYPE", "-1e999", 0, ""},
        {"MAIL", "1", 0, ""},
        {"MAIL", "2", 1, ""},
        {"MAIL", "/usr/bin/mail3", 2, "/usr/bin/mail"},
        {"MAIL", "/usr/bin/mail4", 3, "/usr/bin/mail"},
        {"MAIL", "/usr/bin/mail5", 2, "/usr/bin/mail"},
        {"MAIL", "/usr/bin/mutt", 2, "/usr/bin/mutt"},
        {"TYPE", nullptr, 0, ""},
        {"TYPE", "1", 1, ""},
        {"TYPE", "2", 2, ""},
        {"TYPE", "9", 2, ""},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output. The null case is replaced by a word because a
        // std::string cannot be made from a null pointer.
        SCOPED_TRACE(std::string(c.key) + "=" + (c.value ? c.value : "(none)"));
        platform::SettingsStore s;
        const char* section = QByteArray(c.key) == "TYPE" ? "V500\\EDIT" : "V500\\URL";
        // Rows share the same entries, so a row with no value would otherwise read what the row
        // before it stored.
        s.remove(kApp, QString::fromLatin1(section), QString::fromLatin1(c.key));
        if (c.value) store(section, c.key, QString::fromUtf8(c.value));
        const SystemSettings read = SystemSettings::Load();
        if (QByteArray(c.key) == "BROW") {
            EXPECT_EQ(read.browser, c.choice);
            EXPECT_EQ(read.browserPath, QString::fromUtf8(c.path));
        } else if (QByteArray(c.key) == "MAIL") {
            EXPECT_EQ(read.mailer, c.choice);
            EXPECT_EQ(read.mailerPath, QString::fromUtf8(c.path));
        } else {
            EXPECT_EQ(read.editor, c.choice);
        }
    }
}

// Settings that cannot be written are reported, once, and not lost without
// a word: the system settings, the password generator's and window places.
TEST_F(SystemSettingsTest, UnwritableSettingsAreReportedOnce) {
    // A folder where the store's file belongs: no write can replace it.
    ASSERT_TRUE(QDir().mkpath(platform::configFolder() + QStringLiteral("/settings/tessaline.json")));
    // Three independent routes into the same unwritable store, each of which has to lead to the
    // same report.
    const std::function<void()> writers[] = {
        [] { SystemSettings().Save(); },
        [] { library::PasswordGeneratorSettings().save(); },
        [] {
            QWidget w;
            support::SupportClass1().SaveRegFormPosition(&w, QStringLiteral("9"), kApp, QStringLiteral("V500"));
        },
    };
    for (const auto& write : writers) {
        // The report remembers that it was already given. Without this reset, the second and third
        // writers would stay silent and the count below would be 0.
        platform::resetUnsavedSettingsReport();
        dialogs.requests.clear();
        write();
        // The second write fails as well, but must not add another message.
        write();
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, platform::unsavedSettingsText());
    }
    // Leaves the remembered state fresh for whichever test runs next in this process.
    platform::resetUnsavedSettingsReport();
}

TEST_F(SystemSettingsTest, SaveWritesStoreAndRegistry) {
    SystemSettings s = SystemSettings::Load();
    // Index 0 is stored as TOOLBAR-1 and index 11 as TOOLBAR-12, one higher than the position in
    // the array.
    s.toolbar[0] = true;
    s.toolbar[11] = true;
    s.browser = 1;
    // Choice 3 has no entry of its own: it is saved as the digit 4 behind the path, giving
    // "/opt/m4".
    s.mailer = 3;
    s.mailerPath = QStringLiteral("/opt/m");
    s.editor = 2;
    s.editorPath = QStringLiteral("/opt/e");
    s.alertLevel = 2;
    s.switches[QStringLiteral("Check3")] = true;   // the users key's "Login"
    s.switches[QStringLiteral("Check8")] = true;   // "WithBV"
    s.Save();
    EXPECT_EQ(stored("V500\\FORM", "TOOLBAR-1"), QStringLiteral("1"));
    // A button that is off is written as "0" rather than left out.
    EXPECT_EQ(stored("V500\\FORM", "TOOLBAR-2"), QStringLiteral("0"));
    EXPECT_EQ(stored("V500\\FORM", "TOOLBAR-12"), QStringLiteral("1"));
    EXPECT_EQ(stored("V500\\URL", "BROW"), QStringLiteral("2"));
    EXPECT_EQ(stored("V500\\URL", "MAIL"), QStringLiteral("/opt/m4"));
    EXPECT_EQ(stored("V500\\EDIT", "TYPE"), QStringLiteral("2"));
    EXPECT_EQ(stored("V500\\EDIT", "PROGRAM"), QStringLiteral("/opt/e"));
    EXPECT_EQ(machine(kSystemKey, "Msg"), 2);
    EXPECT_EQ(machine(kUsersKey, "Login"), 1);
    // Check3 must reach only the users key; the value of the same name under the system key stays
    // 0.
    EXPECT_EQ(machine(kSystemKey, "Login"), 0) << "the other Login";
    EXPECT_EQ(machine(kSystemKey, "WithBV"), 1);
    EXPECT_EQ(machine(kSystemKey, "NoRun"), 0);
}

TEST_F(SystemSettingsTest, FirstStartDefaultsShowTheStandardChoices) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    // Stores the first-start values before the window reads them. Without this the browser entry
    // would be absent, which selects another browser, as the next test shows.
    small_windows::TQClass1().ResetTQRegstry();
    dialogs.requests.clear();
    SetMain1 w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("TESSALINE Ver 5.0 設定"));
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("Option1_0"))->isChecked());
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("Option4_0"))->isChecked());
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("Option2_0"))->isChecked());
    EXPECT_TRUE(w.findChild<QRadioButton*>(QStringLiteral("Option3_0"))->isChecked());
    // Path labels and their buttons are disabled while a standard browser and mailer are chosen,
    // since those need no path.
    EXPECT_FALSE(w.Label11->isEnabled());
    EXPECT_FALSE(w.Command13->isEnabled());
    EXPECT_FALSE(w.Label12->isEnabled());
    EXPECT_FALSE(w.Command14->isEnabled());
    EXPECT_EQ(platform::shownPath(w.Label13), small_windows::TQClass1::DefaultEditorPath());
    // The first seven toolbar entries, 0 to 6, are ticked by default, and the remaining five are
    // not.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(w.List1->item(i)->checkState() == Qt::Checked, i < 7) << i;
    EXPECT_EQ(w.List1->currentRow(), 0);

    // Another browser: its path can be set.
    w.Option1[2]->click();
    EXPECT_TRUE(w.Command13->isEnabled());
    dialogs.answerText(QStringLiteral("/usr/bin/web"));
    w.Command13->click();
    EXPECT_EQ(dialogs.requests.last().text, QStringLiteral("ブラウザの実行ファイルを指定してください。"));
    EXPECT_EQ(platform::shownPath(w.Label11), QStringLiteral("/usr/bin/web"));
}

// An absent entry is not the same as the first-start default: it selects the third button with an
// empty path, and the path can be set right away.
TEST_F(SystemSettingsTest, AbsentBrowserMeansAnotherWithNoPath) {
    SetMain1 w;
    EXPECT_TRUE(w.Option1[2]->isChecked());
    EXPECT_TRUE(platform::shownPath(w.Label11).isEmpty());
    EXPECT_TRUE(w.Label11->isEnabled());
    EXPECT_TRUE(w.Command13->isEnabled());
}

TEST_F(SystemSettingsTest, HighAuthorityCannotChangeAlertLevelOrSwitches) {
    // Has to be set before the window is built, because the controls are already expected to be
    // disabled right after construction.
    library::programState().AuthorityLevel = 3;
    SetMain1 w;
    for (QRadioButton* b : w.Option3) EXPECT_FALSE(b->isEnabled());
    // Goes through the program's own table of switches, so a switch added there is covered without
    // changing this test.
    for (const settings::MachineSwitch& m : settings::MachineSwitches())
        EXPECT_FALSE(w.findChild<QCheckBox*>(m.control)->isEnabled()) << m.control.toStdString();
    // The toolbar list and the browser, mailer and editor choices remain open; only the alert
    // level and the machine switches are closed at this level.
    EXPECT_TRUE(w.List1->isEnabled());
    EXPECT_TRUE(w.Command3->isEnabled());
    EXPECT_TRUE(w.Option1[0]->isEnabled());
    EXPECT_TRUE(w.Option4[0]->isEnabled());
    EXPECT_TRUE(w.Option2[0]->isEnabled());
}

TEST_F(SystemSettingsTest, WithoutATextEditorTheDefaultIsTheDesktopsOpenerAndOkAcceptsIt) {
    // No text editor on the PATH: first the opener found on the PATH, then
    // the one the set-up installs.
    const QString bin = home + QStringLiteral("bin/");
    const QString opener = testsupport::writeFile(bin + QStringLiteral("xdg-open"), "#!/bin/sh\n");
    // Adds the owner's execute permission so that the file can count as a program on the PATH.
    QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // PATH belongs to the whole process, so the destructor puts it back however the test is left.
    struct Restore {
        QByteArray path;
        ~Restore() { qputenv("PATH", path); }
    } restore{oldPath};
    struct Case {
        QString path;
        QString editor;
    };
    // With PATH set to the bin folder, the default is the opener just written there. With PATH set
    // to a folder that was never made, it falls back to the fixed /usr/bin/xdg-open.
    const Case cases[] = {{bin, opener}, {home + QStringLiteral("nothing"), QStringLiteral("/usr/bin/xdg-open")}};
    for (const Case& c : cases) {
        qputenv("PATH", QFile::encodeName(c.path));
        // Runs after PATH has changed, so that each round stores a default worked out from its own
        // PATH.
        small_windows::TQClass1().ResetTQRegstry();
        dialogs.requests.clear();
        SetMain1 w;
        EXPECT_TRUE(w.Option2[0]->isChecked());
        EXPECT_EQ(platform::shownPath(w.Label13), c.editor);
        w.Command11Click();
        EXPECT_TRUE(dialogs.requests.isEmpty()) << c.path.toStdString();
        EXPECT_EQ(w.result(), QDialog::Accepted) << c.path.toStdString();
        EXPECT_EQ(stored("V500\\EDIT", "PROGRAM"), c.editor);
    }
}

TEST_F(SystemSettingsTest, OkNeedsAnExistingEditor) {
    // The path is never created, so the window opens normally and the complaint comes only at OK.
    store("V500\\EDIT", "PROGRAM", home + QStringLiteral("missing"));
    SetMain1 w;
    w.Command11Click();
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              QStringLiteral("使用する外部エディタのファイルが見つかりません。再度設定を行ってください。"));
    EXPECT_EQ(dialogs.requests[0].caption, QStringLiteral("再設定の要求"));
    EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_TRUE(stored("V500\\URL", "BROW").isEmpty()) << "nothing saved";
}

TEST_F(SystemSettingsTest, OtherEditorAndMailerBComeBack) {
    // The paths answered here are not made on the disk.
    dialogs.acceptMissingOnOpen = true;
    // A real file is needed here because OK refuses an editor that does not exist. The mailer path
    // below is not made on the disk, and OK still accepts it.
    const QString program = editor();
    {
        // The inner block destroys the first window before the second one is built, so the two
        // share nothing but what was stored.
        SetMain1 w;
        w.Option2[2]->click();
        dialogs.answerText(program);
        w.Command15->click();
        EXPECT_EQ(dialogs.requests.last().text, QStringLiteral("エディタプログラムを指定してください。"));
        w.Option4[3]->click();
        dialogs.answerText(QStringLiteral("/usr/bin/mailer"));
        w.Command14->click();
        w.Check6->click();
        w.Command11Click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }
    EXPECT_EQ(stored("V500\\EDIT", "TYPE"), QStringLiteral("2"));
    EXPECT_EQ(stored("V500\\EDIT", "PROGRAM"), program);
    // The fourth mailer button, choice 3, is kept as a 4 behind the path; the second window must
    // split it off again and show the bare path.
    EXPECT_EQ(stored("V500\\URL", "MAIL"), QStringLiteral("/usr/bin/mailer4"));
    EXPECT_EQ(machine(kSystemKey, "Stand"), 1);

    // Reads everything back from the stores, completing the round trip through OK, Save and Load.
    SetMain1 again;
    EXPECT_TRUE(again.Option2[2]->isChecked());
    EXPECT_EQ(platform::shownPath(again.Label13), program);
    EXPECT_TRUE(again.Option4[3]->isChecked());
    EXPECT_EQ(platform::shownPath(again.Label12), QStringLiteral("/usr/bin/mailer"));
    EXPECT_TRUE(again.Check6->isChecked());
}

TEST_F(SystemSettingsTest, CancelKeepsTheStores) {
    // Planted before the window is built, so that Cancel has an existing machine value to leave
    // alone.
    setMachine(kSystemKey, "NoRun", 1);
    SetMain1 w;
    w.Check7->click();
    // List row 3 belongs to the entry TOOLBAR-4, which must still be absent after Cancel, not
    // merely "0".
    w.List1->item(3)->setCheckState(Qt::Checked);
    w.Command12->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(machine(kSystemKey, "NoRun"), 1);
    EXPECT_TRUE(stored("V500\\FORM", "TOOLBAR-4").isEmpty());
    // The window's place is written even on Cancel, so the store as a whole is not untouched; only
    // the settings are.
    EXPECT_FALSE(stored("V500\\FORM", "S1L").isEmpty()) << "only the place is kept";
}
