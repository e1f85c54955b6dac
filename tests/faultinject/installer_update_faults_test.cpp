// An update of an installation that fails part way: on a nearly full file
// system at several amounts of free room, and with each file call of the
// update failing in turn (the renames into place among them). Afterwards
// the installation is wholly the old one or wholly the new one, nothing is
// left beside its files, and the outcome says which.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include "../install/shipped_folder.h"
#include "fault_table.h"
#include "temp_home.h"
#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "tools/install/folder_page.h"
#include "tools/install/installation.h"
#include "tools/install/messages.h"

using install::Installation;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every file below folder, hidden ones too, with the start of its bytes
// (its name and version) and its length; every folder (trailing "/").
QMap<QString, QString> contentsBelow(const QString& folder) {
    QMap<QString, QString> all;
    for (const QString& entry : installtest::listing(folder)) {
        if (entry.endsWith(QLatin1Char('/'))) {
            all.insert(entry, QString());
            continue;
        }
        const QByteArray bytes = readFile(folder + "/" + entry);
        all.insert(entry, QStringLiteral("%1 (%2 bytes)")
                              .arg(QString::fromLatin1(bytes.left(bytes.indexOf("xxxx"))))
                              .arg(bytes.size()));
    }
    return all;
}

class InstallerUpdateFaults : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        v1 = home + "/v1";
        v2 = home + "/v2";
        ship(v1, "v1", 1);
        ship(v2, "v2", 1);
    }
    // A shipped folder whose files are each about size KB.
    void ship(const QString& folder, const QByteArray& version, int kilobytes) {
        faulttable::freshFolder(folder);
        installtest::makeShippedFolder(folder, version);
        for (const installtest::ShippedFile& f : installtest::kShipped) {
            const QString path = folder + "/" + QString::fromLatin1(f.name);
            writeFile(path, QByteArray(f.name) + ' ' + version + QByteArray(kilobytes * 1024, 'x'));
            ::chmod(QFile::encodeName(path).constData(), f.mode);
        }
    }
    Installation::Outcome install(const QString& from, QStringList* failures = nullptr) {
        Installation installation(from, destination);
        installation.Run();
        if (failures) *failures = installation.Failures();
        EXPECT_TRUE(installation.NotRestored().isEmpty());
        return installation.Result();
    }
    // The installation from v1, with a user's file beside it and an old
    // help folder, as it stands before the update.
    QMap<QString, QString> installOld() {
        faulttable::freshFolder(destination);
        EXPECT_EQ(install(v1), Installation::Outcome::Installed);
        writeFile(destination + "/mine.de5", "library");
        writeFile(destination + "/html/old.htm", "old help");
        return contentsBelow(destination);
    }

    QString home, v1, v2, destination;
};

TEST_F(InstallerUpdateFaults, EachFailingCallLeavesTheOldOrTheNewInstallationWhole) {
    destination = home + "/apps/tessaline";
    const QMap<QString, QString> old = installOld();
    const QStringList dirs{destination};
    const int calls = faulttable::countCalls(dirs, [&] {
        ASSERT_EQ(install(v2), Installation::Outcome::Installed);
    });
    const QMap<QString, QString> updated = contentsBelow(destination);
    ASSERT_NE(updated, old);
    ASSERT_FALSE(updated.contains("html/"));
    // Staged writes and syncs, the second names of the old files, the
    // renames into place and the folder syncs.
    ASSERT_GT(calls, 40);
    for (int at = 1; at <= calls; ++at) {
        installOld();
        Installation::Outcome outcome;
        std::string what, kind;
        {
            faultinject::Scope fail(dirs, at, faulttable::errnoFor(at));
            outcome = install(v2);
            kind = faultinject::hitKind();
            what = "call " + std::to_string(at) + " (" + faultinject::hitKind() + " on " +
                   faultinject::hitPath().toStdString() + ")";
        }
        // Where the old file cannot get a second name (a file system
        // without hard links), it gives up its own name for the time.
        if (kind == "link") {
            EXPECT_EQ(outcome, Installation::Outcome::Installed) << what;
            EXPECT_EQ(contentsBelow(destination), updated) << what;
            continue;
        }
        EXPECT_NE(outcome, Installation::Outcome::Installed) << what << " reported as installed";
        EXPECT_NE(outcome, Installation::Outcome::Mixed) << what;
        EXPECT_EQ(contentsBelow(destination), old) << what;
    }
}

// The folder page tells which file failed and that every old file is back,
// stays open and starts nothing.
TEST_F(InstallerUpdateFaults, ARolledBackUpdateIsToldAndStartsNothing) {
    destination = home + "/apps/tessaline/";
    installOld();
    QFile::remove(destination + "html/old.htm");
    QDir(destination + "html").removeRecursively();
    const QMap<QString, QString> old = contentsBelow(destination);
    platform::FakeDialogs dialogs;
    platform::LaunchRecorder launches;
    install::Form3 page;
    page.SourceFolder = v2;
    page.show();
    page.Text1->setText(destination);
    {
        // The second rename into place: the first file is in place by then.
        faultinject::Scope fail({destination}, 2, ENOSPC, QStringLiteral("rename"));
        page.Command1->click();
    }
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text,
              install::messages::RolledBackText + "\r\n" + destination + "lib/libvhsupp32.so");
    EXPECT_EQ(contentsBelow(destination), old);
    EXPECT_TRUE(launches.records.isEmpty());
    EXPECT_FALSE(page.DoExit);
    EXPECT_TRUE(page.isVisible());
}

// The update on a small file system of its own, filled to leave several
// amounts of free room: where the new files do not all fit beside the old
// ones, nothing is replaced.
TEST_F(InstallerUpdateFaults, AnUpdateOnAFullDiskIsAllOrNothing) {
    destination = home + "/disk/tessaline";
    const QString disk = home + "/disk";
    QDir().mkpath(disk);
    if (::mount("tessaline-test", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a file system here (needs root)";
    struct Unmount {
        QString at;
        ~Unmount() { ::umount2(QFile::encodeName(at).constData(), MNT_DETACH); }
    } unmount{disk};
    ship(v1, "v1", 24);
    ship(v2, "v2", 40);  // about 340 KB to stage over about 210 KB

    int installed = 0, refused = 0;
    for (const int freeKb : {0, 8, 60, 150, 250, 330, 400, 1000}) {
        const QString filler = disk + "/filler";
        QFile::remove(filler);
        const QMap<QString, QString> old = installOld();
        struct statvfs fs;
        ASSERT_EQ(::statvfs(QFile::encodeName(disk).constData(), &fs), 0);
        const qint64 room = qint64(fs.f_bavail) * fs.f_frsize - qint64(freeKb) * 1024;
        if (room > 0) writeFile(filler, QByteArray(room, 'f'));

        QStringList failures;
        const Installation::Outcome outcome = install(v2, &failures);
        const std::string what = std::to_string(freeKb) + " KB free";
        QMap<QString, QString> now = contentsBelow(destination);
        if (outcome == Installation::Outcome::Installed) {
            ++installed;
            EXPECT_EQ(failures, QStringList()) << what;
            EXPECT_FALSE(now.contains("html/")) << what;
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                if (it.key().endsWith('/') || it.key() == "mine.de5") continue;
                EXPECT_TRUE(it.value().contains(QStringLiteral(" v2"))) << what << ": " << it.key().toStdString();
            }
        } else {
            ++refused;
            EXPECT_EQ(outcome, Installation::Outcome::NotChanged) << what;
            EXPECT_FALSE(failures.isEmpty()) << what;
            EXPECT_EQ(now, old) << what;
        }
        QDir(destination).removeRecursively();
    }
    EXPECT_GT(installed, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
