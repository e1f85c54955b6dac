// The installation proper: from a folder of shipped files into a chosen
// folder, fresh and over an earlier installation, and what happens when
// parts of it cannot be written.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/selfreg/self_register.h"
#include "shipped_folder.h"
#include "temp_home.h"
#include "tools/install/installation.h"

using install::Installation;
using installtest::kInstalled;
using installtest::listing;
using testsupport::readFile;
using testsupport::tempHome;

namespace {

QString registered(const QString& name) {
    const auto value = platform::Registry().value(
        platform::RootKey::ClassesRoot, QString::fromLatin1(platform::SelfRegisterKey), name);
    return value ? value->text : QStringLiteral("<none>");
}

class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = installtest::makeShippedFolder(tempHome() + "/shipped", "v1");
        destination = tempHome() + "/apps/tessaline";
    }
    QStringList install() {
        Installation installation(source, destination);
        installation.Run();
        return installation.Failures();
    }
    QString source;
    QString destination;
};

}  // namespace

TEST_F(InstallationTest, FreshInstallationPlacesEveryShippedFileAndRegistersTheLibraries) {
    EXPECT_EQ(install(), QStringList());
    EXPECT_EQ(listing(destination), kInstalled);

    EXPECT_EQ(readFile(destination + "/orlamo"), "orlamo@ v1");
    EXPECT_EQ(readFile(destination + "/lib/libvhsupp32.so"), "libvhsupp32.so@ v1");
    EXPECT_EQ(readFile(destination + "/tqhtml/sub/page.htm"), "tqhtml/sub/page.htm@ v1");
    EXPECT_EQ(readFile(destination + "/lib/corvane.ocx"), "corvane.ocx@ v1")
        << "the control is found whatever the case of its shipped name";
    EXPECT_EQ(installtest::modeOf(destination + "/orlamo"), 0755u) << "programs stay executable";
    EXPECT_EQ(installtest::modeOf(destination + "/lib/libvhsupp32.so"), 0755u);
    EXPECT_EQ(installtest::modeOf(destination + "/bvhtml/index.htm"), 0644u);

    EXPECT_EQ(registered("libvhsupp32.so"), destination + "/lib/libvhsupp32.so");
    EXPECT_EQ(registered("libvhbrev32.so"), destination + "/lib/libvhbrev32.so");
    EXPECT_EQ(registered("corvane.ocx"), destination + "/lib/corvane.ocx");
    EXPECT_EQ(registered("corvane.dll"), "<none>") << "a component not shipped is skipped";
}

TEST_F(InstallationTest, UpdateReplacesTheInstalledFilesAndOldHelpButKeepsTheUsersFiles) {
    ASSERT_EQ(install(), QStringList());
    testsupport::writeFile(destination + "/mine.de5", "library");
    testsupport::writeFile(destination + "/html/old.htm", "old help");
    testsupport::writeFile(destination + "/html/pictures/a.gif", "old picture");

    installtest::makeShippedFolder(source, "v2");
    destination += "/";  // the destination as the folder page leaves it
    EXPECT_EQ(install(), QStringList());

    QStringList expected = kInstalled;
    expected << "mine.de5";
    expected.sort();
    EXPECT_EQ(listing(destination), expected) << "no html folder, no temporary files";
    EXPECT_EQ(readFile(destination + "orlamo"), "orlamo@ v2");
    EXPECT_EQ(readFile(destination + "lib/libvhbrev32.so"), "libvhbrev32.so@ v2");
    EXPECT_EQ(readFile(destination + "mine.de5"), "library");
    EXPECT_EQ(registered("libvhbrev32.so"), destination + "lib/libvhbrev32.so");
}

TEST_F(InstallationTest, AnHtmlFolderIsKeptWhereNoMainProgramWasInstalled) {
    testsupport::writeFile(destination + "/html/index.htm", "someone's page");
    const QString elsewhere = tempHome() + "/site";
    testsupport::writeFile(elsewhere + "/index.htm", "linked page");
    ASSERT_EQ(install(), QStringList());
    EXPECT_EQ(readFile(destination + "/html/index.htm"), "someone's page");

    // Over an installation, a link named html goes, but never what it
    // points to.
    QDir(destination + "/html").removeRecursively();
    ASSERT_TRUE(QFile::link(elsewhere, destination + "/html"));
    ASSERT_EQ(install(), QStringList());
    EXPECT_FALSE(QFileInfo(destination + "/html").exists());
    EXPECT_EQ(readFile(elsewhere + "/index.htm"), "linked page");

    // Links inside an old help folder go with it; what they point to stays.
    testsupport::writeFile(destination + "/html/sub/old.htm", "old help");
    ASSERT_TRUE(QFile::link(elsewhere, destination + "/html/sub/pictures"));
    ASSERT_TRUE(QFile::link(elsewhere + "/index.htm", destination + "/html/page.htm"));
    ASSERT_EQ(install(), QStringList());
    EXPECT_FALSE(QFileInfo(destination + "/html").exists());
    EXPECT_EQ(listing(elsewhere), QStringList{"index.htm"});
    EXPECT_EQ(readFile(elsewhere + "/index.htm"), "linked page");
}

TEST_F(InstallationTest, WhatCannotBeWrittenIsReportedAndNothingGoesThroughALink) {
    // An earlier installation whose main program's place is taken by a
    // folder, and whose help folder is a link to a folder outside.
    const QString outside = tempHome() + "/outside";
    QDir().mkpath(outside);
    QDir().mkpath(destination + "/orlamo/keep");
    ASSERT_TRUE(QFile::link(outside, destination + "/bvhtml"));

    const QStringList before = listing(destination);
    Installation installation(source, destination);
    installation.Run();
    EXPECT_EQ(installation.Failures(), QStringList({destination + "/bvhtml", destination + "/orlamo"}));
    EXPECT_EQ(installation.Result(), Installation::Outcome::NotChanged);
    EXPECT_EQ(listing(outside), QStringList()) << "nothing written through the link";
    EXPECT_EQ(listing(destination), before)
        << "nothing installed, nothing left beside: neither the rest nor a staged file";
    EXPECT_EQ(registered("libvhsupp32.so"), "<none>");
}

// Links in an earlier installation's place, to files and folders outside
// (here the test's own): each file link is replaced by the installed file,
// each folder link is refused and named, and nothing outside changes.
TEST_F(InstallationTest, LinksInTheDestinationAreReplacedOrRefusedAndNothingOutsideChanges) {
    const QString victims = tempHome() + "/victims";
    const QString outside = tempHome() + "/outside";
    testsupport::writeFile(victims + "/a.txt", "account a");
    testsupport::writeFile(victims + "/b.txt", "account b");
    testsupport::writeFile(victims + "/c.txt", "account c");
    testsupport::writeFile(outside + "/keep.htm", "kept");
    ::chmod(QFile::encodeName(victims + "/a.txt").constData(), 0600);
    QDir().mkpath(destination + "/lib");
    QDir().mkpath(destination + "/tqhtml/sub");
    ASSERT_TRUE(QFile::link(victims + "/a.txt", destination + "/orlamo"));
    ASSERT_TRUE(QFile::link(victims + "/b.txt", destination + "/lib/libvhsupp32.so"));
    ASSERT_TRUE(QFile::link("../../../../victims/c.txt", destination + "/tqhtml/sub/page.htm"));
    ASSERT_TRUE(QFile::link(outside, destination + "/bvhtml"));
    const QStringList victimsBefore = listing(victims);
    const QStringList outsideBefore = listing(outside);

    // The folder link is refused, and with it the whole installation: the
    // file links stay as they were.
    EXPECT_EQ(install(), QStringList({destination + "/bvhtml"}));
    EXPECT_EQ(listing(outside), outsideBefore);
    EXPECT_TRUE(QFileInfo(destination + "/orlamo").isSymLink());
    EXPECT_EQ(readFile(victims + "/a.txt"), "account a");

    ASSERT_TRUE(QFile::remove(destination + "/bvhtml"));
    EXPECT_EQ(install(), QStringList());

    EXPECT_EQ(listing(victims), victimsBefore);
    EXPECT_EQ(readFile(victims + "/a.txt"), "account a");
    EXPECT_EQ(readFile(victims + "/b.txt"), "account b");
    EXPECT_EQ(readFile(victims + "/c.txt"), "account c");
    EXPECT_EQ(installtest::modeOf(victims + "/a.txt"), 0600u);
    EXPECT_EQ(listing(outside), outsideBefore);
    for (const char* name : {"/orlamo", "/lib/libvhsupp32.so", "/tqhtml/sub/page.htm"}) {
        EXPECT_FALSE(QFileInfo(destination + name).isSymLink()) << name;
        EXPECT_TRUE(QFileInfo(destination + name).isFile()) << name;
    }
    EXPECT_EQ(readFile(destination + "/orlamo"), "orlamo@ v1");
    EXPECT_EQ(readFile(destination + "/lib/libvhsupp32.so"), "libvhsupp32.so@ v1");
    EXPECT_EQ(registered("libvhsupp32.so"), destination + "/lib/libvhsupp32.so");

    // The program to start is the placed file by its real path, and only
    // while that name is still the placed file.
    Installation again(source, destination);
    again.Run();
    EXPECT_EQ(again.InstalledProgram(), destination + "/orlamo");
    QFile::remove(destination + "/orlamo");
    ASSERT_TRUE(QFile::link(victims + "/a.txt", destination + "/orlamo"));
    EXPECT_EQ(again.InstalledProgram(), QString());
}

// A folder of the destination that is swapped for a link while the
// installation runs (it lets events through after each folder) is refused
// when its turn comes: nothing lands where the link points.
TEST_F(InstallationTest, AFolderSwappedForALinkDuringTheInstallationIsRefused) {
    const QString outside = tempHome() + "/outside";
    QDir().mkpath(outside);
    Installation installation(source, destination);
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QDir(destination + "/tqhtml").removeRecursively());
        ASSERT_TRUE(QFile::link(outside, destination + "/tqhtml"));
    });
    installation.Run();
    EXPECT_EQ(installation.Failures(), QStringList({destination + "/tqhtml/"}));
    EXPECT_EQ(installation.Result(), Installation::Outcome::NotChanged);
    EXPECT_EQ(listing(outside), QStringList());
    EXPECT_EQ(listing(destination), QStringList{"tqhtml"})
        << "only the link stays: the folders made for the installation go";
}

// A link named "lib" in the destination is refused as a place that cannot
// be installed to: no library is written where it points.
TEST_F(InstallationTest, ALibraryFolderThatIsALinkIsRefused) {
    const QString outside = tempHome() + "/outside";
    QDir().mkpath(outside);
    QDir().mkpath(destination);
    ASSERT_TRUE(QFile::link(outside, destination + "/lib"));
    EXPECT_EQ(install(), QStringList({destination + "/lib/"}));
    EXPECT_EQ(listing(outside), QStringList()) << "nothing written through the link";
    EXPECT_EQ(registered("libvhsupp32.so"), "<none>");
    EXPECT_EQ(listing(destination), QStringList{"lib"}) << "nothing else arrives";
}

TEST_F(InstallationTest, ADestinationThatCannotBeMadeStopsBeforeTheTree) {
    testsupport::writeFile(tempHome() + "/apps", "a file, not a folder");
    EXPECT_EQ(install(), QStringList({destination + "/"}));
    EXPECT_EQ(registered("libvhsupp32.so"), "<none>");
}

TEST_F(InstallationTest, ADestinationInsideTheShippedFolderIsNotCopiedIntoItself) {
    destination = source + "/installed";
    EXPECT_EQ(install(), QStringList());
    EXPECT_EQ(listing(destination), kInstalled);
}

// The program started after the installation is the very file placed, as
// placed: a file written at its inode (in place, or a new file that took
// the freed inode number), even with its size and time put back, is not.
TEST_F(InstallationTest, TheProgramToStartIsTheFilePlacedUnchanged) {
    const QString program = destination + "/orlamo";
    Installation installation(source, destination);
    installation.Run();
    ASSERT_EQ(installation.InstalledProgram(), program);

    QFile file(program);
    const QDateTime written = QFileInfo(program).lastModified();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray other(readFile(source + "/orlamo@").size(), 'X');  // the same length
    ASSERT_EQ(file.write(other), other.size());
    ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(QFileInfo(program).size(), readFile(source + "/orlamo@").size());
    EXPECT_EQ(installation.InstalledProgram(), QString());

    Installation again(source, destination);
    again.Run();
    ASSERT_EQ(again.InstalledProgram(), program);
    ASSERT_TRUE(QFile::remove(program));
    testsupport::writeFile(program, "another program");
    EXPECT_EQ(again.InstalledProgram(), QString());
}

// A killed installation left staged copies and second names of old files
// beside the installed ones: the next installation removes the staged
// copies and a second name of the very file its own name holds; a second
// name whose own name holds another file may keep the only old copy, and
// stays, named. Nothing else that merely looks alike is touched. A second
// installation into the same destination at the same time is refused.
TEST_F(InstallationTest, TheNextInstallationRemovesWhatAKilledOneLeft) {
    ASSERT_EQ(install(), QStringList());
    const QStringList left = {"/.orlamo.~tsl-staged-a1B2c3", "/lib/.libvhsupp32.so.~tsl-staged-000000"};
    const QStringList others = {"/.mine.de5.~tsl-staged-a1B2c3", "/.orlamo.~tsl-staged-toolong7",
                                "/.readme.~tsl-old-abcdef", "/tqhtml/sub/.page.htm.~tsl-old-abcdef"};
    for (const QString& name : left + others) testsupport::writeFile(destination + name, "left");
    const QString secondName = destination + "/.orlamo.~tsl-old-Zz9Yy8";
    ASSERT_EQ(::link(QFile::encodeName(destination + "/orlamo").constData(),
                     QFile::encodeName(secondName).constData()), 0);
    Installation again(source, destination);
    again.Run();
    ASSERT_EQ(again.Failures(), QStringList());
    for (const QString& name : left + QStringList{"/.orlamo.~tsl-old-Zz9Yy8"})
        EXPECT_FALSE(QFileInfo::exists(destination + name)) << name.toStdString();
    for (const QString& name : others) EXPECT_EQ(readFile(destination + name), "left") << name.toStdString();
    EXPECT_EQ(again.Leftovers(), QStringList{destination + "/tqhtml/sub/.page.htm.~tsl-old-abcdef"});

    const int held = ::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(install(), QStringList({destination + "/"}));
    ::close(held);
}

// A record whose names lead out of the destination (damaged, or put there
// by hand) is no record of the installer: it is named and not used, and
// nothing outside is moved or removed.
TEST_F(InstallationTest, ARecordThatLeadsOutOfTheDestinationIsRefused) {
    ASSERT_EQ(install(), QStringList());
    const QString outside = testsupport::writeFile(tempHome() + "/outside", "mine");
    QDir().mkpath(tempHome() + "/empty");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    const QByteArray identity = QByteArray::number(quint64(st.st_dev)) + '\t' + QByteArray::number(quint64(st.st_ino));
    const QByteArray records[] = {
        "file\t\tnew-name\t\t..%2F..%2Foutside\t1\t2\n",         // the old file put back from outside
        "file\t..%2F..%2F\toutside\t\t\t" + identity + "\n",      // the placed file removed outside
        "dir\t..%2F..%2Fempty\n",                                // a made folder removed outside
        "file\tlib%2F..%2F..%2F..%2F\toutside\t\t\t" + identity + "\n",
    };
    const QString record = destination + "/" + Installation::RecordName;
    for (const QByteArray& lines : records) {
        SCOPED_TRACE(lines.toStdString());
        testsupport::writeFile(record, lines);
        QFile::setPermissions(record, QFile::ReadOwner | QFile::WriteOwner);
        Installation recovery(source, destination);
        EXPECT_TRUE(recovery.Recover());
        EXPECT_EQ(recovery.NotRestored(), QStringList());
        EXPECT_EQ(recovery.ForeignRecords(), QStringList{record});
        EXPECT_EQ(readFile(outside), "mine");
        EXPECT_TRUE(QFileInfo(tempHome() + "/empty").isDir());
        EXPECT_FALSE(QFileInfo::exists(destination + "/new-name"));
    }
}

// A first installation into a folder that holds the user's own files at
// installed names (no main program there: no earlier installation) keeps
// each of them under a free name and names it; a later update replaces only
// what was installed.
TEST_F(InstallationTest, TheUsersOwnFilesAtInstalledNamesAreKeptAndNamed) {
    testsupport::writeFile(destination + "/bvhtml/index.htm", "my page");
    testsupport::writeFile(destination + "/lfmigrate", "my tool");
    testsupport::writeFile(destination + "/lfmigrate.before-install", "taken");
    Installation first(source, destination);
    first.Run();
    ASSERT_EQ(first.Result(), Installation::Outcome::Installed);
    const QString d = destination + "/";
    EXPECT_EQ(first.KeptUserFiles(),
              QStringList({d + "lfmigrate -> " + d + "lfmigrate.before-install-2",
                           d + "bvhtml/index.htm -> " + d + "bvhtml/index.htm.before-install"}));
    EXPECT_EQ(readFile(d + "bvhtml/index.htm"), "bvhtml/index.htm@ v1");
    EXPECT_EQ(readFile(d + "bvhtml/index.htm.before-install"), "my page");
    EXPECT_EQ(readFile(d + "lfmigrate.before-install-2"), "my tool");
    EXPECT_EQ(readFile(d + "lfmigrate.before-install"), "taken");
    EXPECT_EQ(first.Leftovers(), QStringList());

    installtest::makeShippedFolder(source, "v2");
    Installation update(source, destination);
    update.Run();
    ASSERT_EQ(update.Result(), Installation::Outcome::Installed);
    EXPECT_EQ(update.KeptUserFiles(), QStringList());
    EXPECT_EQ(readFile(d + "bvhtml/index.htm"), "bvhtml/index.htm@ v2");
    EXPECT_EQ(readFile(d + "bvhtml/index.htm.before-install"), "my page");
}

// What stands at the record's name but is no record of this installer
// (another user's file, a link, a named pipe, a file with a second name, an
// own record edited to name files the installer does not make) is named
// and left alone, and the installation goes on, every time: no false mix.
TEST_F(InstallationTest, ARecordThatIsNotTheInstallersIsNamedAndNeverBlocks) {
    const QString record = destination + "/" + Installation::RecordName;
    const QString victim = testsupport::writeFile(tempHome() + "/victim", "victim");
    const QString notes = destination + "/notes.txt";
    const QByteArray keptNotes = "file\t\torlamo\t\tnotes.txt\t1\t2\n";
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"another user's file", [&] {
             testsupport::writeFile(record, "file\t\torlamo\t\t..%2F..%2Fvictim\t1\t2\n");
             ASSERT_EQ(::chown(QFile::encodeName(record).constData(), 4242, 4242), 0);
         }},
        {"a link", [&] { ASSERT_TRUE(QFile::link(victim, record)); }},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0); }},
        {"a file with a second name", [&] {
             testsupport::writeFile(record, keptNotes);
             ASSERT_EQ(::link(QFile::encodeName(record).constData(),
                              QFile::encodeName(tempHome() + "/second").constData()), 0);
         }},
        {"an old file's second name outside the pattern", [&] { testsupport::writeFile(record, keptNotes); }},
        {"a staged name outside the pattern", [&] {
             testsupport::writeFile(record, "file\t\torlamo\tnotes.txt\t\t1\t2\n");
         }},
        {"a name the installer does not install", [&] {
             testsupport::writeFile(record, "file\t\tnotes.txt\t\t.notes.txt.~tsl-old-abcdef\t1\t2\n");
         }},
        {"a folder it does not make", [&] { testsupport::writeFile(record, "dir\tmine%2F\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(destination).removeRecursively();
        QFile::remove(tempHome() + "/second");
        ASSERT_EQ(install(), QStringList());
        testsupport::writeFile(notes, "my notes");
        testsupport::writeFile(destination + "/.notes.txt.~tsl-old-abcdef", "my old notes");
        QDir().mkpath(destination + "/mine");
        c.plant();
        const QFileInfo planted(record);
        for (int run = 1; run <= 2; ++run) {
            Installation again(source, destination);
            again.Run();
            EXPECT_EQ(again.Result(), Installation::Outcome::Installed) << "run " << run;
            EXPECT_FALSE(again.EarlierRunLeftMixed());
            EXPECT_EQ(again.NotRestored(), QStringList());
            EXPECT_EQ(again.ForeignRecords(), QStringList{record}) << "run " << run;
            EXPECT_EQ(readFile(destination + "/orlamo"), "orlamo@ v1");
        }
        EXPECT_EQ(QFileInfo(record).isSymLink(), planted.isSymLink());
        EXPECT_EQ(QFileInfo(record).size(), planted.size());
        EXPECT_EQ(readFile(victim), "victim");
        EXPECT_EQ(readFile(notes), "my notes");
        EXPECT_EQ(readFile(destination + "/.notes.txt.~tsl-old-abcdef"), "my old notes");
        EXPECT_TRUE(QFileInfo(destination + "/mine").isDir());
        EXPECT_FALSE(QFileInfo::exists(destination + "/" + Installation::SecondRecordName));
        QFile::remove(record);
    }
}
