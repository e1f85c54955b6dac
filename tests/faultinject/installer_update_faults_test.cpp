// An update of an installation that fails part way: on a nearly full file
// system at several amounts of free room, and with each file call of the
// update failing in turn (the renames into place among them). Afterwards
// the installation is wholly the old one or wholly the new one, nothing is
// left beside its files, and the outcome says which. Where the drive goes
// away for good, or the installer is killed, so that the rollback cannot
// run either, every old file is still there under a name the user is told,
// and the next run puts it back.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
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

    // v2 with a help folder of its own, which the old one makes room for
    // before the new one is staged.
    QString shipWithHelp() {
        const QString folder = home + "/v2help";
        ship(folder, "v2", 1);
        writeFile(folder + "/html/index.htm@", "html/index.htm@ v2" + QByteArray(1024, 'x'));
        return folder;
    }

    QString home, v1, v2, destination;
};

// Where each old file stands after an update that left old and new files
// mixed: at its own name, or below the second name that notRestored (lines
// "path (second name)") gives for its name or a folder above it. Every
// other entry is a new file at a name listed there, or the record the next
// run takes up.
void expectOldFilesNamed(const QString& destination, const QMap<QString, QString>& old,
                         const QStringList& notRestored, const std::string& what) {
    const QString root = destination + "/";
    QMap<QString, QString> keptAt;  // listed name -> second name, relative
    for (const QString& line : notRestored) {
        const qsizetype open = line.lastIndexOf(QStringLiteral(" ("));
        const bool kept = open > 0 && line.endsWith(QLatin1Char(')'));
        const QString path = kept ? line.left(open) : line;
        ASSERT_TRUE(path.startsWith(root)) << what << ": " << line.toStdString();
        keptAt.insert(path.mid(root.size()), kept ? line.mid(open + 2).chopped(1).mid(root.size()) : QString());
    }
    QMap<QString, QString> now = contentsBelow(destination);
    auto listedAbove = [&](const QString& entry, QString* rest) {
        for (auto it = keptAt.cbegin(); it != keptAt.cend(); ++it) {
            const QString name = it.key();
            if (entry == name || entry == name + "/" || entry.startsWith(name + "/")) {
                if (rest) *rest = entry.mid(name.size());
                return it;
            }
        }
        return keptAt.cend();
    };
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        QString rest, at = it.key();
        const auto listed = listedAbove(it.key(), &rest);
        if (listed != keptAt.cend() && !listed.value().isEmpty()) at = listed.value() + rest;
        EXPECT_TRUE(now.contains(at) && now.value(at) == it.value())
            << what << ": the old " << it.key().toStdString() << " is not at " << at.toStdString();
        now.remove(at);
    }
    now.remove(QString::fromLatin1(Installation::RecordName));
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        EXPECT_TRUE(listedAbove(it.key(), nullptr) != keptAt.cend() &&
                    (it.key().endsWith('/') || it.value().contains(" v2")))
            << what << ": " << it.key().toStdString() << " is neither old nor named";
}

TEST_F(InstallerUpdateFaults, EachFailingCallLeavesTheOldOrTheNewInstallationWhole) {
    destination = home + "/apps/tessaline";
    const QStringList dirs{destination};
    for (const QString& from : {v2, shipWithHelp()}) {
        const QMap<QString, QString> old = installOld();
        const int calls = faulttable::countCalls(dirs, [&] {
            ASSERT_EQ(install(from), Installation::Outcome::Installed);
        });
        const QMap<QString, QString> updated = contentsBelow(destination);
        ASSERT_NE(updated, old);
        ASSERT_FALSE(updated.contains("html/old.htm"));
        // Staged writes and syncs, the second names of the old files, the
        // renames into place and the folder syncs.
        ASSERT_GT(calls, 40);
        for (int at = 1; at <= calls; ++at) {
            installOld();
            Installation::Outcome outcome;
            std::string what, kind;
            {
                faultinject::Scope fail(dirs, at, faulttable::errnoFor(at));
                outcome = install(from);
                kind = faultinject::hitKind();
                what = from.toStdString() + ", call " + std::to_string(at) + " (" + faultinject::hitKind() +
                       " on " + faultinject::hitPath().toStdString() + ")";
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
}

// From each call on, every call fails, as on a drive that went away, so the
// rollback fails too. Whatever is left is told: never as installed, and as
// mixed only with every old file named where it is (a record left for the
// next run); a second run while the drive is still gone changes nothing.
// Once the drive is back, the next run's first step puts every old file
// back, and the update then runs whole.
TEST_F(InstallerUpdateFaults, FailingOnwardEveryOldFileIsNamedAndTheNextRunPutsItBack) {
    destination = home + "/apps/tessaline";
    const QStringList dirs{destination};
    for (const QString& from : {v2, shipWithHelp()}) {
        installOld();
        const int calls = faulttable::countCalls(dirs, [&] {
            ASSERT_EQ(install(from), Installation::Outcome::Installed);
        });
        const QMap<QString, QString> updated = contentsBelow(destination);
        for (int at = 1; at <= calls; ++at) {
            const QMap<QString, QString> old = installOld();
            const std::string what = from.toStdString() + ", failing from call " + std::to_string(at);
            Installation::Outcome outcome;
            QStringList notRestored;
            {
                faultinject::Scope fail(dirs, at, faulttable::errnoFor(at), QStringLiteral("all"),
                                        QStringLiteral("fail-onward"));
                Installation installation(from, destination);
                installation.Run();
                outcome = installation.Result();
                notRestored = installation.NotRestored();
                const QMap<QString, QString> left = contentsBelow(destination);
                Installation again(from, destination);
                again.Run();
                EXPECT_NE(again.Result(), Installation::Outcome::Installed) << what;
                EXPECT_EQ(contentsBelow(destination), left) << what << ": the run after it changed files";
            }
            EXPECT_NE(outcome, Installation::Outcome::Installed) << what;
            if (outcome == Installation::Outcome::Mixed) {
                EXPECT_FALSE(notRestored.isEmpty()) << what;
                EXPECT_TRUE(QFileInfo::exists(destination + "/" + Installation::RecordName)) << what;
                expectOldFilesNamed(destination, old, notRestored, what);
            } else {
                EXPECT_EQ(contentsBelow(destination), old) << what;
            }

            Installation recovery(from, destination);
            EXPECT_TRUE(recovery.Recover()) << what << ": " << recovery.NotRestored().join(", ").toStdString();
            EXPECT_EQ(contentsBelow(destination), old) << what << ": not put back";
            EXPECT_EQ(install(from), Installation::Outcome::Installed) << what;
            EXPECT_EQ(contentsBelow(destination), updated) << what;
        }
    }
}

// Run by the test below in a child process: the update, killed at the
// call the parent chose.
TEST_F(InstallerUpdateFaults, KilledChild) {
    const QString parent = qEnvironmentVariable("FAULTINJECT_CHILD_HOME");
    if (parent.isEmpty()) GTEST_SKIP() << "runs only as the child of AKilledUpdateIsPutBackByTheNextRun";
    faultinject::Scope kill({parent + "/apps/tessaline"}, qEnvironmentVariableIntValue("FAULTINJECT_CHILD_AT"),
                            EIO, qEnvironmentVariable("FAULTINJECT_CHILD_KINDS"), QStringLiteral("kill"));
    Installation(qEnvironmentVariable("FAULTINJECT_CHILD_FROM"), parent + "/apps/tessaline").Run();
}

// The installer killed part way through an update: the next run puts every
// old file back before it does anything else.
TEST_F(InstallerUpdateFaults, AKilledUpdateIsPutBackByTheNextRun) {
    destination = home + "/apps/tessaline";
    const QString withHelp = shipWithHelp();
    const QStringList dirs{destination};
    auto count = [&](const QString& from, const char* kinds) {
        installOld();
        return faulttable::countCalls(dirs, [&] { install(from); }, QString::fromLatin1(kinds));
    };
    const struct {
        QString from;
        const char* kinds;
        int at;  // from the first call of that kind, or (0 or less) back from the last
        const char* when;
    } kills[] = {
        {v2, "rename", 2, "the old help folder put aside"},
        {v2, "rename", 5, "some new files in place"},
        {v2, "write", 0, "every new file in place, before the record says so"},
        {withHelp, "write", -2, "new help pages staged where the old ones stood"},
    };
    for (const auto& kill : kills) {
        const int at = kill.at > 0 ? kill.at : count(kill.from, kill.kinds) + kill.at;
        const std::string what = std::string("killed with ") + kill.when;
        installOld();
        install(kill.from);
        const QMap<QString, QString> updated = contentsBelow(destination);
        const QMap<QString, QString> old = installOld();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAULTINJECT_CHILD_HOME"), home);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_FROM"), kill.from);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_KINDS"), QString::fromLatin1(kill.kinds));
        env.insert(QStringLiteral("FAULTINJECT_CHILD_AT"), QString::number(at));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InstallerUpdateFaults.KilledChild")});
        ASSERT_TRUE(child.waitForFinished(60000)) << what;
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << what;
        ASSERT_NE(contentsBelow(destination), old) << what << ": the kill left nothing to put back";

        Installation recovery(kill.from, destination);
        EXPECT_TRUE(recovery.Recover()) << what;
        // Copies staged before the record named them go with the staging
        // of the same names that follows.
        QMap<QString, QString> now = contentsBelow(destination);
        now.removeIf([](const auto& entry) { return entry.key().contains(QStringLiteral(".~tsl-staged-")); });
        EXPECT_EQ(now, old) << what;
        EXPECT_EQ(install(kill.from), Installation::Outcome::Installed) << what;
        EXPECT_EQ(contentsBelow(destination), updated) << what;
    }
}

// Killed once the record says every new file is in place (at its close,
// after the done mark was synced), before the old files went: the next run
// removes the old versions the record names, and neither it nor the run
// after it names any as left over.
TEST_F(InstallerUpdateFaults, OldFilesAKillAfterTheDoneMarkLeftGoWithTheNextRun) {
    destination = home + "/apps/tessaline";
    const QString withHelp = shipWithHelp();
    const QStringList dirs{destination};
    for (const QString& from : {v2, withHelp}) {
        installOld();
        const int lastClose = faulttable::countCalls(dirs, [&] { install(from); }, QStringLiteral("close"));
        installOld();
        install(from);
        const QMap<QString, QString> updated = contentsBelow(destination);
        installOld();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAULTINJECT_CHILD_HOME"), home);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_FROM"), from);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_KINDS"), QStringLiteral("close"));
        env.insert(QStringLiteral("FAULTINJECT_CHILD_AT"), QString::number(lastClose));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InstallerUpdateFaults.KilledChild")});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
        ASSERT_TRUE(readFile(destination + "/" + Installation::RecordName).endsWith("done\n"))
            << "the kill came before the done mark";
        for (int run = 1; run <= 2; ++run) {
            Installation again(from, destination);
            again.Run();
            EXPECT_EQ(again.Result(), Installation::Outcome::Installed) << "run " << run;
            EXPECT_EQ(again.Leftovers(), QStringList()) << "run " << run;
            EXPECT_EQ(contentsBelow(destination).keys(), updated.keys()) << "run " << run << ": old versions left";
        }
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

// A rollback that fails too: the folder page names the file left new with
// where its old file is; a second try while the drive is still failing
// names it again and changes nothing; once the drive is back, the next try
// puts it back and installs.
TEST_F(InstallerUpdateFaults, AMixedUpdateNamesWhereTheOldFileIsAndTheNextTryPutsItBack) {
    destination = home + "/apps/tessaline/";
    installOld();
    QDir(destination + "html").removeRecursively();
    platform::FakeDialogs dialogs;
    platform::LaunchRecorder launches;
    install::Form3 page;
    page.SourceFolder = v2;
    page.show();
    page.Text1->setText(destination);
    QMap<QString, QString> mixed;
    QString kept;
    {
        // From the second rename into place on, every rename fails.
        faultinject::Scope fail({destination}, 2, EIO, QStringLiteral("rename"), QStringLiteral("fail-onward"));
        page.Command1->click();
        for (const QString& entry : faulttable::entries(destination + "lib"))
            if (entry.startsWith(".corvane.ocx.~tsl-old-")) kept = destination + "lib/" + entry;
        const QString left = destination + "lib/corvane.ocx (" + kept + ")";
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, install::messages::MixedText + "\r\n" + destination +
                                                "lib/libvhsupp32.so\r\n" + install::messages::MixedMiddle +
                                                "\r\n" + left);
        EXPECT_EQ(readFile(kept).left(15), "corvane.ocx@ v1");
        mixed = contentsBelow(destination);
        page.Command1->click();
        ASSERT_EQ(dialogs.requests.size(), 2);
        EXPECT_EQ(dialogs.requests[1].text, install::messages::EarlierMixedText + "\r\n" + left + "\r\n" +
                                                install::messages::EarlierMixedEnd);
        EXPECT_EQ(contentsBelow(destination), mixed);
    }
    EXPECT_TRUE(launches.records.isEmpty());
    EXPECT_FALSE(page.DoExit);
    page.Command1->click();
    EXPECT_EQ(dialogs.requests.size(), 2);
    EXPECT_TRUE(page.DoExit);
    EXPECT_EQ(readFile(destination + "lib/corvane.ocx").left(15), "corvane.ocx@ v2");
    EXPECT_FALSE(QFileInfo::exists(kept));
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
