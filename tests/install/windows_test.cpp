// The installer's windows: the run from the opening message through the
// terms page to the folder page, the folder page's lists, and installing
// from the folder page.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "shipped_folder.h"
#include "temp_home.h"
#include "tools/install/dir_list_box.h"
#include "tools/install/drive_list_box.h"
#include "tools/install/splash_window.h"
#include "tools/install/terms_page.h"
#include "tools/install/folder_page.h"
#include "tools/install/installation.h"
#include "tools/install/messages.h"

using install::Form1;
using install::Form2;
using install::Form3;
using platform::FakeDialogs;
using testsupport::tempHome;
namespace messages = install::messages;

namespace {

// Acts on the installer's modal pages as they open, one action a page.
class PageDriver {
public:
    using Action = std::function<void(QWidget*)>;
    // Queues an action for the page with this object name. Steps are used up strictly in the order
    // queued, so they must be added in the order the pages open; a page that is not the one at the
    // head is left unanswered.
    void then(const QString& page, Action action) { steps_.append({page, std::move(action)}); }
    // Runs the installer; the pages are answered while it waits on them.
    void run(Form1& form) {
        QTimer timer;
        // Form_Load does not return while a page waits for its answer, so the test gets its turn
        // only from this timer, which ticks inside the waiting page's event loop.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A tick that finds no modal page, or a page other than the next expected one, does
            // nothing and leaves the queue as it is for a later tick.
            if (!modal || steps_.isEmpty() || modal->objectName() != steps_.first().first) return;
            // The step leaves the queue before its action runs, so the following tick looks for
            // the next page and no page is answered twice by one step.
            const Action action = steps_.takeFirst().second;
            seen.append(modal->objectName());
            action(modal);
        });
        // Has to start before Form_Load, because that call blocks until the run is over.
        timer.start(5);
        form.Form_Load();
    }
    // Object names of the pages answered, in order; a page that opened without a matching step is
    // not in it.
    QStringList seen;

private:
    QList<QPair<QString, Action>> steps_;
};

// Searches all levels below the page. The result is null unless a widget has both this type and
// this object name, so both must agree with what the page builds.
template <class T>
T* child(QWidget* page, const char* name) {
    return page->findChild<T*>(QString::fromLatin1(name));
}

// Puts each message into one "caption: text" string, so that a single comparison checks number,
// order and wording. The style is not included and is checked separately.
QStringList shown(const FakeDialogs& fake) {
    QStringList texts;
    for (const auto& r : fake.requests) texts << r.caption + ": " + r.text;
    return texts;
}

// Built on use: the message texts are themselves static objects.
QString newInstall() { return messages::NewInstallCaption + ": " + messages::NewInstallText; }
QString update() { return messages::UpdateCaption + ": " + messages::UpdateText; }
QString cancel() { return messages::CancelCaption + ": " + messages::CancelText; }

}  // namespace

TEST(InstallerRun, TheEarlierInstallationDecidesTheMessageAndTheProposedFolder) {
    struct Case {
        const char* ver;  // nullptr: no setting
        bool installExists;
        const char* message;
        // True when the page proposes the INSTALL setting, false when it proposes "tessaline"
        // below the data folder.
        bool folderFromSettings;
    };
    // Two limits are tested. The update message starts at 4.00 itself, but the earlier folder is
    // proposed only above that, from 4.01 in this table, and only if it still exists: 5.0 with a
    // missing folder gets the update message together with the default folder.
    const Case cases[] = {
        {nullptr, true, "new", false}, {"3.99", true, "new", false},
        {"4.00", true, "update", false}, {"4.01", true, "update", true},
        {"5.0", true, "update", true},   {"5.0", false, "update", false},
    };
    for (const Case& c : cases) {
        const std::string label = c.ver ? c.ver : "none";
        platform::SettingsStore store;
        // Clears the section first, so that a row without VER really has none and the key count at
        // the end covers only what this row saved.
        store.remove("TESSALINE", "V500");
        if (c.ver) store.save("TESSALINE", "V500", "VER", c.ver);
        const QString installed = tempHome() + "/earlier/";
        // Rows before the last one create this folder; without the removal the row that needs it
        // missing would find it.
        QDir(installed).removeRecursively();
        if (c.installExists) QDir().mkpath(installed);
        store.save("TESSALINE", "V500", "INSTALL", installed);
        // The default case expects the folder list to stand on the data folder itself. If it were
        // missing, the list would show the nearest existing folder above instead.
        QDir().mkpath(platform::dataHome());

        FakeDialogs fake;
        Form1 form;
        // Something installable has to be there, or the run would end with a message before the
        // first page.
        form.SourceFolder = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
        form.show();
        PageDriver driver;
        QString proposed, listed;
        driver.then("Form2", [](QWidget* page) {
            // Agreeing comes first: Command1 is disabled until then, and click() on a disabled
            // button does nothing.
            child<QRadioButton>(page, "Option1_0")->click();
            child<QPushButton>(page, "Command1")->click();
        });
        // Reads the values while the page is open and keeps them for the checks after the run,
        // then cancels, which brings up the second message.
        driver.then("Form3", [&](QWidget* page) {
            proposed = child<QLineEdit>(page, "Text1")->text();
            listed = child<install::DirListBox>(page, "Dir1")->Path();
            child<QPushButton>(page, "Command2")->click();
        });
        driver.run(form);

        EXPECT_EQ(driver.seen, QStringList({"Form2", "Form3"})) << label;
        EXPECT_EQ(shown(fake), QStringList({QString(c.message) == "new" ? newInstall() : update(), cancel()}))
            << label;
        EXPECT_EQ(fake.requests[0].style, platform::vbInformation);
        EXPECT_EQ(fake.requests[1].style, platform::vbExclamation);
        if (c.folderFromSettings) {
            EXPECT_EQ(proposed, installed) << label;
            // INSTALL was saved with a trailing "/". The text field keeps it as saved, while the
            // list's path comes without it.
            EXPECT_EQ(listed, tempHome() + "/earlier") << label;
        } else {
            EXPECT_EQ(proposed, platform::dataHome() + "/tessaline") << label;
            // The proposed "tessaline" folder need not exist yet, so the list shows its parent.
            EXPECT_EQ(listed, platform::dataHome()) << label;
        }
        EXPECT_FALSE(form.isVisible()) << label;
        // INSTALL is saved in each row and VER only where the row has one, which makes 2 keys or
        // 1. A cancelled run must not add to them.
        EXPECT_EQ(store.keys("TESSALINE", "V500").size(), c.ver ? 2 : 1) << "nothing written";
    }
}

TEST(InstallerRun, TheTermsMustBeAgreedToAndClosingThemEndsTheInstaller) {
    FakeDialogs fake;
    Form1 form;
    form.SourceFolder = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
    form.show();
    PageDriver driver;
    driver.then("Form2", [](QWidget* page) {
        auto* next = child<QPushButton>(page, "Command1");
        auto* agree = child<QRadioButton>(page, "Option1_0");
        auto* disagree = child<QRadioButton>(page, "Option1_1");
        EXPECT_EQ(page->windowTitle(), QStringLiteral("使用条件"));
        // Read through the "title" property, so the test depends on the frame's name and not on
        // its class.
        EXPECT_EQ(child<QWidget>(page, "Frame1")->property("title").toString(),
                  QStringLiteral("この使用条件に"));
        EXPECT_FALSE(child<QPlainTextEdit>(page, "Text1")->toPlainText().isEmpty());
        EXPECT_FALSE(next->isEnabled());
        agree->click();
        EXPECT_TRUE(next->isEnabled());
        EXPECT_EQ(page->focusWidget(), next);
        // Agreeing once is not enough: changing the choice back must lock the button again.
        disagree->click();
        EXPECT_FALSE(next->isEnabled());
        child<QPushButton>(page, "Command2")->click();
    });
    driver.run(form);
    EXPECT_EQ(driver.seen, QStringList({"Form2"})) << "the folder page never opens";
    EXPECT_EQ(shown(fake), QStringList({newInstall(), cancel()}));
    EXPECT_FALSE(form.isVisible());
}

TEST(InstallerRun, AFolderWithNothingToInstallSaysSoBeforeAnyPage) {
    // Files that are not shipped ones (no "@" after the name, or a folder
    // of that name) count for nothing.
    const QString folder = tempHome() + "/bare";
    testsupport::writeFile(folder + "/install", "installer");
    testsupport::writeFile(folder + "/readme.txt", "text");
    QDir().mkpath(folder + "/html@");
    FakeDialogs fake;
    Form1 form;
    form.SourceFolder = folder;
    form.show();
    // No step is queued, so nothing would answer a page; that run() returns at all shows that none
    // was waiting.
    PageDriver driver;
    driver.run(form);
    EXPECT_TRUE(driver.seen.isEmpty());
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].text, messages::NothingShippedText.arg(folder));
    EXPECT_TRUE(fake.requests[0].text.contains(folder));
    EXPECT_EQ(fake.requests[0].style, platform::vbExclamation);
    EXPECT_FALSE(form.isVisible());
}

// Blue falls by one with each band from band 1 on, as 256 minus the band: band 2 gives 254 and
// band 255 gives 1. Band 0 would come to 256, past the top of the range, and shares 255 with band
// 1.
TEST(InstallerRun, TheSplashIsBandedFromBlueGreenDownToGreen) {
    EXPECT_EQ(Form1::BandColor(0), QColor(0, 128, 255));
    EXPECT_EQ(Form1::BandColor(1), QColor(0, 128, 255));
    EXPECT_EQ(Form1::BandColor(2), QColor(0, 128, 254));
    EXPECT_EQ(Form1::BandColor(255), QColor(0, 128, 1));
    Form1 form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("TESSALINE Ver 5.0 "));
    // grab() paints the form without showing it. The first and last bands are then read at
    // opposite corners, top right and bottom left.
    const QImage image = form.grab().toImage();
    EXPECT_EQ(image.pixelColor(image.width() - 1, 0), QColor(0, 128, 255));
    EXPECT_EQ(image.pixelColor(0, image.height() - 1), QColor(0, 128, 1));
}

namespace {

// Gives each folder page test a made-up set of drives, so the drive list does not depend on the
// machine, and a fresh recorder of messages.
class FolderPage : public ::testing::Test {
protected:
    void SetUp() override {
        disk = tempHome() + "/disk";
        QDir().mkpath(disk + "/apps");
        QDir().mkpath(tempHome() + "/home/share");
        // Three drives: the root, an ordinary folder of the temporary home acting as a mounted
        // disk, and "/gone-drive", a mount point nobody creates, for the case of a drive that
        // cannot be listed.
        platform::setMountTableOverride(QString("/dev/vda1 / ext4 rw 0 0\n"
                                                "/dev/sdb1 %1 ext4 rw 0 0\n"
                                                "/dev/sdc1 /gone-drive ext4 rw 0 0\n")
                                            .arg(disk));
    }
    // gtest calls this after a failed ASSERT too, so the made-up table does not outlast the test.
    void TearDown() override { platform::setMountTableOverride(std::nullopt); }
    QString disk;
    FakeDialogs fake;
};

}  // namespace

TEST_F(FolderPage, TheListsFollowEachOtherAndFillTheDestination) {
    Form3 page;
    // The order is drive, listed folder, destination. The destination differs from the listed
    // folder here, so the check below shows that filling the list does not overwrite it.
    page.Preset({"/", tempHome() + "/home/share", tempHome() + "/home/share/tessaline"});
    EXPECT_EQ(page.Drive1->Drive(), "/");
    EXPECT_EQ(page.Dir1->Path(), tempHome() + "/home/share");
    EXPECT_EQ(page.Text1->text(), tempHome() + "/home/share/tessaline");

    // A drive that cannot be listed: both lists stay where they were.
    page.Drive1->setCurrentIndex(page.Drive1->findText("/gone-drive"));
    EXPECT_EQ(page.Drive1->Drive(), "/");
    EXPECT_EQ(page.Dir1->Path(), tempHome() + "/home/share");
    EXPECT_EQ(page.Text1->text(), tempHome() + "/home/share/tessaline");

    // One change of drive runs through the whole chain: the folder list moves to the drive's top
    // folder, and that in turn fills the destination.
    page.Drive1->setCurrentIndex(page.Drive1->findText(disk));
    EXPECT_EQ(page.Dir1->Path(), disk);
    EXPECT_EQ(page.Text1->text(), disk);

    // Opening a subfolder from the folder list.
    QTreeWidgetItem* apps = page.Dir1->currentItem()->child(0);
    ASSERT_NE(apps, nullptr);
    EXPECT_EQ(apps->text(0), "apps");
    // Emitting the signal stands in for the user's activation of the item.
    emit page.Dir1->itemActivated(apps, 0);
    EXPECT_EQ(page.Dir1->Path(), disk + "/apps");
    EXPECT_EQ(page.Text1->text(), disk + "/apps");
    EXPECT_EQ(page.Drive1->Drive(), disk);
}

TEST_F(FolderPage, AMissingFolderShowsTheNearestFolderAbove) {
    Form3 page;
    // Neither "none" nor "deeper" exists, so the list climbs two levels to "share"; the
    // destination is a separate value and stays as given.
    page.Preset({"/", tempHome() + "/home/share/none/deeper", tempHome() + "/x"});
    EXPECT_EQ(page.Dir1->Path(), tempHome() + "/home/share");
    EXPECT_EQ(page.Text1->text(), tempHome() + "/x");
}

TEST_F(FolderPage, InstallingAppendsTheSlashInstallsAndStartsTheMainProgram) {
    const QString source = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
    platform::LaunchRecorder launches;
    Form3 page;
    page.SourceFolder = source;
    page.show();
    page.Text1->setText(disk + "/apps/tessaline");
    // A close request while the installation runs (it lets events through
    // after each folder) is refused.
    bool closedWhileInstalling = true;
    // A zero timer fires the next time events are processed. Nothing processes them before the
    // click, so the request arrives in the middle of the installation.
    QTimer::singleShot(0, &page, [&] { closedWhileInstalling = page.close(); });
    // click() returns only when the installation is over, so the checks below need no waiting.
    page.Command1->click();

    EXPECT_FALSE(closedWhileInstalling);
    EXPECT_EQ(page.Text1->text(), disk + "/apps/tessaline/");
    EXPECT_TRUE(fake.requests.isEmpty());
    EXPECT_EQ(installtest::listing(disk + "/apps/tessaline"), installtest::kInstalled);
    ASSERT_EQ(launches.records.size(), 1);
    EXPECT_EQ(launches.records[0].program, disk + "/apps/tessaline/orlamo");
    EXPECT_FALSE(launches.records[0].waited);
    // DoExit set and the page hidden mark a completed installation; after a failed one both are
    // the other way round.
    EXPECT_TRUE(page.DoExit);
    EXPECT_FALSE(page.isVisible());
}

TEST_F(FolderPage, AFailedInstallationIsReportedAndThePageStaysOpen) {
    const QString source = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
    // A plain file holds the name of the parent folder, so the destination below it cannot be
    // created.
    testsupport::writeFile(disk + "/blocked", "a file where a folder should be");
    platform::LaunchRecorder launches;
    Form3 page;
    page.SourceFolder = source;
    page.show();
    page.Text1->setText(disk + "/blocked/tessaline/");
    page.Command1->click();

    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].text,
              messages::FailedText + "\r\n" + disk + "/blocked/tessaline/");
    EXPECT_EQ(fake.requests[0].caption, QStringLiteral("処理の中止"));
    EXPECT_EQ(fake.requests[0].style, platform::vbExclamation);
    EXPECT_TRUE(launches.records.isEmpty());
    EXPECT_FALSE(page.DoExit);
    EXPECT_TRUE(page.isVisible());
    // The page must accept input again, so that the user can type another destination and retry.
    EXPECT_TRUE(page.isEnabled());
}

TEST_F(FolderPage, AnEmptyOrRelativeDestinationIsRefused) {
    const QString source = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
    // Taken after the shipped folder is written, so any difference at the end comes from the
    // installer.
    const QStringList before = installtest::listing(tempHome());
    platform::LaunchRecorder launches;
    // The third one has a space before the slash: it is not trimmed into "/apps" but counts as
    // relative.
    for (const char* typed : {"", "apps/tessaline", " /apps"}) {
        // The recorder belongs to the fixture and is shared by all three rounds; cleared, it holds
        // only this round's message.
        fake.requests.clear();
        Form3 page;
        page.SourceFolder = source;
        page.show();
        page.Text1->setText(typed);
        page.Command1->click();
        ASSERT_EQ(fake.requests.size(), 1) << typed;
        EXPECT_EQ(fake.requests[0].text, messages::DestinationText);
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("再設定の要求"));
        // The slash is appended only to an accepted destination. An empty field must not turn into
        // "/", the root folder.
        EXPECT_EQ(page.Text1->text(), typed);
        EXPECT_TRUE(page.isVisible());
    }
    EXPECT_TRUE(launches.records.isEmpty());
    EXPECT_EQ(installtest::listing(tempHome()), before) << "nothing installed anywhere";
}

// A record that is not the installer's, and a user's own file at an
// installed name: the installation goes on, and the user is told both,
// with the file's new name and what to do about the record.
TEST_F(FolderPage, AForeignRecordAndAUsersOwnFileAreToldAndTheInstallationGoesOn) {
    const QString source = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
    const QString destination = disk + "/apps/tessaline/";
    // "lfmigrate" is the installed name of the shipped "lfmigrate@", so the two collide. Writing
    // it also creates the destination folder that the link below needs.
    testsupport::writeFile(destination + "lfmigrate", "my tool");
    const QString record = destination + install::Installation::RecordName;
    // The record's name is taken by a link to a file this test never creates, so it cannot be a
    // record the installer wrote.
    ASSERT_TRUE(QFile::link(tempHome() + "/victim", record));
    platform::LaunchRecorder launches;
    Form3 page;
    page.SourceFolder = source;
    page.show();
    page.Text1->setText(destination);
    page.Command1->click();

    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[0].text,
              messages::ForeignRecordText + "\r\n" + record + "\r\n" + messages::ForeignRecordEnd);
    EXPECT_EQ(fake.requests[1].text, messages::KeptUserFilesText + "\r\n" + destination + "lfmigrate -> " +
                                         destination + "lfmigrate.before-install");
    // The user's file was moved aside with its content intact, not overwritten by the shipped
    // program.
    EXPECT_EQ(testsupport::readFile(destination + "lfmigrate.before-install"), "my tool");
    // The link is still a link: the installer did not put a record of its own in its place.
    EXPECT_TRUE(QFileInfo(record).isSymLink());
    EXPECT_EQ(launches.records.size(), 1);
    EXPECT_TRUE(page.DoExit);
}
