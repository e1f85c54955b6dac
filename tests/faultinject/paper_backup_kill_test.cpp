// The paper-backup program killed at each file call of printing a key and
// of restoring one (its staged copies among them), in a child process;
// then the next start wipes what the killed run left: no key material
// stays, in the memory work folder or beside the restored key file.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "fault_table.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "temp_home.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/page_printer.h"
#include "tools/paperbackup/paper_backup_commands.h"
#include "tools/paperbackup/staged_key_record.h"

using paperbackup::PaperBackupCommands;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// The key of the scanned page of the test data: bytes 0 to 255.
QByteArray goldenKey() {
    QByteArray key;
    for (int i = 0; i < 256; ++i) key.append(char(i));
    return key;
}

class PrintsEveryPage : public paperbackup::PagePrinter {
public:
    PrintsEveryPage() { paperbackup::setPagePrinter(this); }
    ~PrintsEveryPage() override { paperbackup::setPagePrinter(nullptr); }
    Result printPage(QWidget*) override { return Result::Printed; }
};

struct Paths {
    QString keys;      // the key file printed, and the restore's destination
    QString source;    // the key file printed
    QString restored;  // the key file restored
};

Paths pathsIn(const QString& home) {
    const QString keys = home + "/keys";
    return {keys, keys + "/print.ky5", keys + "/lib.ky5"};
}

// The folders whose calls are counted: where the key page and the key
// file are staged, and the records of the staged files.
QStringList countedFolders(const Paths& p) {
    QDir().mkpath(platform::memoryWorkFolder());
    QDir().mkpath(platform::workFolder());
    return {platform::memoryWorkFolder(), p.keys, platform::workFolder()};
}

// Run by the test below in a child process: printing or restoring, killed
// at the call the parent chose.
TEST(PaperBackupKills, Child) {
    const QString home = qEnvironmentVariable("FAULTINJECT_CHILD_HOME");
    if (home.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledAtEachCall";
    qputenv("TESSALINE_HOME", home.toLocal8Bit());
    // The parent's memory work folder, where the next start looks.
    qputenv("XDG_RUNTIME_DIR", qgetenv("FAULTINJECT_CHILD_RUNTIME"));
    const Paths p = pathsIn(home);
    const bool print = qEnvironmentVariable("FAULTINJECT_CHILD_WHAT") == QLatin1String("print");
    platform::FakeDialogs dialogs;
    PrintsEveryPage printer;
    const QStringList dirs = countedFolders(p);
    if (print) dialogs.answerText(p.source);
    else dialogs.answerText(paperbackup::HardBackup::CheckCode(goldenKey()));
    faultinject::Scope kill(dirs, qEnvironmentVariableIntValue("FAULTINJECT_CHILD_AT"), EIO,
                            QStringLiteral("all"), QStringLiteral("kill"));
    const bool done = print ? PaperBackupCommands().PrintKeyFile()
                            : !paperbackup::HardBackup().DecodeBitmap(KEY_SCAN, p.restored);
    // Not killed: the parent learns how many calls the command made.
    writeFile(home + "/child-calls", QByteArray::number(done ? faultinject::calls() : -1));
}

void killedAtEachCall(const QString& what) {
    const QString home = testsupport::tempHome();
    const Paths p = pathsIn(home);
    const QByteArray key = QByteArray("-KY5-") + goldenKey();
    auto reset = [&] {
        faulttable::freshFolder(p.keys);
        writeFile(p.source, key);
        QDir(paperbackup::StagedKeyRecord::RecordFolder()).removeRecursively();
        faulttable::freshFolder(platform::memoryWorkFolder());
    };
    auto runChild = [&](int at) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAULTINJECT_CHILD_HOME"), home);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_AT"), QString::number(at));
        env.insert(QStringLiteral("FAULTINJECT_CHILD_WHAT"), what);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_RUNTIME"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PaperBackupKills.Child")});
        return child.waitForFinished(60000) ? child.exitStatus() : -1;
    };
    reset();
    ASSERT_EQ(runChild(0), QProcess::NormalExit);
    const int calls = readFile(home + "/child-calls").toInt();
    QFile::remove(home + "/child-calls");
    ASSERT_GT(calls, 5) << what.toStdString() << " did not finish";
    int leftBehind = 0;
    for (int at = 1; at <= calls; ++at) {
        reset();
        const std::string step = what.toStdString() + " killed at call " + std::to_string(at);
        ASSERT_EQ(runChild(at), QProcess::CrashExit) << step;
        const QStringList before = faulttable::entries(platform::memoryWorkFolder()) + faulttable::entries(p.keys);
        for (const QString& name : before)
            if (name.contains(QStringLiteral("~tsl-staged-"))) ++leftBehind;

        PaperBackupCommands::CleanLeftovers();  // the next start

        EXPECT_EQ(faulttable::entries(platform::memoryWorkFolder()), QStringList()) << step;
        EXPECT_EQ(faulttable::entries(paperbackup::StagedKeyRecord::RecordFolder()), QStringList())
            << step;
        QStringList keys = faulttable::entries(p.keys);
        keys.removeOne("print.ky5");
        if (what == "print") {
            EXPECT_EQ(keys, QStringList()) << step;
        } else {
            // The restored key is in place whole, or not at all.
            EXPECT_TRUE(keys.isEmpty() || keys == QStringList{"lib.ky5"}) << step;
            if (!keys.isEmpty()) EXPECT_EQ(readFile(p.restored), key) << step;
        }
        EXPECT_EQ(readFile(p.source), key) << step;
    }
    EXPECT_GT(leftBehind, 0) << "no kill left a staged file for the start to wipe";
}

TEST(PaperBackupKills, KilledWhilePrintingTheNextStartLeavesNoKey) {
    killedAtEachCall(QStringLiteral("print"));
}

TEST(PaperBackupKills, KilledWhileRestoringTheNextStartLeavesNoKey) {
    killedAtEachCall(QStringLiteral("restore"));
}

// What the start finds at a recorded name but did not make stays: a link,
// a file with another name, a file that is no staged file.
TEST(PaperBackupKills, OnlyTheProgramsOwnLeftoversAreWiped) {
    const QString home = testsupport::tempHome();
    const QString keys = faulttable::freshFolder(home + "/keys");
    const QString elsewhere = writeFile(home + "/elsewhere.ky5", "someone's key");
    const QString linked = keys + "/.a.ky5.~tsl-staged-AAAAAA";
    const QString hardLinked = keys + "/.b.ky5.~tsl-staged-BBBBBB";
    const QString plain = writeFile(keys + "/c.ky5", "a key");
    const QString leftover = writeFile(keys + "/.d.ky5.~tsl-staged-DDDDDD", "staged key");
    ASSERT_TRUE(QFile::link(elsewhere, linked));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(hardLinked).constData()), 0);
    {
        paperbackup::StagedKeyRecord record;
        for (const QString& path : {linked, hardLinked, plain, leftover}) ASSERT_TRUE(record.Record(path));
        // A live run's record is not touched.
        EXPECT_EQ(paperbackup::StagedKeyRecord::CleanLeftovers(), 0);
        EXPECT_TRUE(QFile::exists(leftover));
        // The record outlives this run as if it had been killed.
        const QString copy = paperbackup::StagedKeyRecord::RecordFolder() + "/record-copied";
        const QStringList records = faulttable::entries(paperbackup::StagedKeyRecord::RecordFolder());
        ASSERT_EQ(records.size(), 1);
        ASSERT_TRUE(QFile::copy(paperbackup::StagedKeyRecord::RecordFolder() + "/" + records[0], copy));
    }
    EXPECT_EQ(paperbackup::StagedKeyRecord::CleanLeftovers(), 1);
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readFile(hardLinked), "someone's key");
    EXPECT_EQ(readFile(elsewhere), "someone's key");
    EXPECT_EQ(readFile(plain), "a key");
    // A record whose files could not all be taken stays.
    EXPECT_EQ(faulttable::entries(paperbackup::StagedKeyRecord::RecordFolder()),
              QStringList{"record-copied"});
}

}  // namespace
