// The old container a run of wizard rows moves aside before it writes a new
// one: a run killed before it settles it leaves it to the next run, which
// puts it back under its name or names it beside the new file; a rename
// the file system refuses (another file system) fails, is named, and is
// never done as a copy. And the lock a run holds is the container's own:
// the other files of its folder can be restored and saved meanwhile.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "../platform/child_process.h"
#include "engine/progress_window.h"
#include "engine/set_aside.h"
#include "engineui/wizard_runs.h"
#include "fault_table.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using engineui::runDecryptRows;
using engineui::runEncryptRows;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString F = QStringLiteral("000110000000000000");  // F type
const QString N = QStringLiteral("000010000000000000");  // N type

class WizardSetAside : public ::testing::Test {
protected:
    void SetUp() override { home = testsupport::tempHome(); }
    // A container at box holding one file name -> contents.
    QByteArray container(const QString& box, const QString& name, const QByteArray& contents) {
        const QString source = home + "/src/" + QFileInfo(box).fileName() + "/" + name;
        writeFile(source, contents);
        EXPECT_EQ(runEncryptRows({{source, box, "", "", F}}, "pw"), 0);
        return readFile(box);
    }
    // What the restore of box writes, by file name.
    QMap<QString, QByteArray> restored(const QString& box) {
        const QString out = faulttable::freshFolder(home + "/out");
        EXPECT_EQ(runDecryptRows({{box, out + "/"}}, "pw", true), 0);
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, readFile(out + "/" + name));
        return files;
    }
    // Files under hidden set-aside names.
    static QStringList hiddenAside(const QString& folder) {
        return QDir(folder).entryList({".*.old"}, QDir::Files | QDir::Hidden);
    }
    QString home;
    platform::FakeDialogs dialogs;
    engine::RecordingProgressWindow window;
};

}  // namespace

// Killed (SIGKILL) at its second rename in the save folder: the old
// container is set aside, the new one does not have the name yet.
TEST_F(WizardSetAside, ARowKilledAfterTheSetAsideLeavesTheOldContainerToTheNextRun) {
    struct Case {
        const char* what;
        bool nameTaken;    // a file took the name after the kill
        bool otherDevice;  // the drive came back under another device number
    };
    const Case cases[] = {
        {"the name is free: a restore asking for it finds it put back", false, false},
        {"a file took the name: the next run keeps both and names them", true, false},
        {"the drive was attached again under another device number", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString save = faulttable::freshFolder(home + "/save"), box = save + "/box.AF9";
        const QByteArray lastWeek = container(box, "old.txt", "last week's");
        writeFile(home + "/new/new.txt", "this week's");
        const int killed = testsupport::runInChild([&] {
            platform::FakeDialogs quiet;
            faultinject::Scope kill({save}, 2, EIO, QStringLiteral("rename"), QStringLiteral("kill"));
            return int(runEncryptRows({{home + "/new/new.txt", box, "", "", F}}, "pw"));
        });
        ASSERT_EQ(killed, -1);
        ASSERT_FALSE(QFileInfo::exists(box));
        ASSERT_EQ(hiddenAside(save).size(), 1);
        if (c.otherDevice) {
            // The record's device line (the fourth) names another device.
            const QStringList records = QDir(engine::setAsideRecordFolder()).entryList(QDir::Files);
            ASSERT_EQ(records.size(), 1);
            const QString record = engine::setAsideRecordFolder() + "/" + records[0];
            QList<QByteArray> lines = readFile(record).split('\n');
            ASSERT_GE(lines.size(), 5);
            lines[3] = QByteArray::number(lines[3].toULongLong() + 1);
            writeFile(record, lines.join('\n'));
        }
        dialogs.requests.clear();
        if (!c.nameTaken) {
            EXPECT_EQ(restored(box), (QMap<QString, QByteArray>{{"old.txt", "last week's"}}));
            EXPECT_TRUE(dialogs.requests.empty());
        } else {
            writeFile(box, "made after the kill");
            ASSERT_EQ(runEncryptRows({{home + "/new/new.txt", save + "/other.AF9", "", "", F}}, "pw"), 0);
            const QString kept = save + "/box(1).AF9";
            EXPECT_EQ(readFile(kept), lastWeek);
            EXPECT_EQ(readFile(box), "made after the kill");
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_TRUE(dialogs.requests[0].text.contains(kept) && dialogs.requests[0].text.contains(box))
                << dialogs.requests[0].text.toStdString();
            EXPECT_EQ(restored(kept), (QMap<QString, QByteArray>{{"old.txt", "last week's"}}));
        }
        EXPECT_TRUE(hiddenAside(save).isEmpty());
        EXPECT_TRUE(QDir(engine::setAsideRecordFolder()).isEmpty()) << "every record is settled";
    }
}

// The renames of the set-aside and of the put-back after a row that wrote
// nothing, refused as across file systems: the run says why, nothing is
// copied, and the container comes back by its name (at once, or through
// the next run).
TEST_F(WizardSetAside, ARenameAcrossFileSystemsFailsNamedAndCopiesNothing) {
    struct Case {
        const char* what;
        int at;                // the rename in the save folder that fails
        bool sourceThere;      // else the row fails and the old one is to come back
    };
    const Case cases[] = {
        {"setting the old container aside", 1, true},
        {"putting it back after a row that wrote nothing", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString save = faulttable::freshFolder(home + "/save"), box = save + "/box.AF9";
        const QByteArray lastWeek = container(box, "old.txt", "last week's");
        const QString source = home + "/new/new.txt";
        QFile::remove(source);
        if (c.sourceThere) writeFile(source, "this week's");
        dialogs.requests.clear();
        int16_t status = 0;
        {
            faultinject::Scope fail({save}, c.at, EXDEV, QStringLiteral("rename"));
            status = runEncryptRows({{source, box, "", "", F}}, "pw");
            EXPECT_TRUE(faultinject::hit());
        }
        EXPECT_NE(status, 0);
        ASSERT_FALSE(dialogs.requests.empty());
        EXPECT_TRUE(dialogs.requests.back().text.contains(engine::failureReason(EXDEV)))
            << dialogs.requests.back().text.toStdString();
        // One file holds the old container: nothing was copied.
        EXPECT_EQ(faulttable::filesHolding(save, lastWeek.right(64)).size(), 1);
        if (c.sourceThere) {
            EXPECT_EQ(readFile(box), lastWeek);
        } else {
            ASSERT_EQ(hiddenAside(save).size(), 1);
            EXPECT_TRUE(dialogs.requests.back().text.contains(save + "/" + hiddenAside(save).value(0)));
        }
        EXPECT_EQ(restored(box), (QMap<QString, QByteArray>{{"old.txt", "last week's"}}));
        EXPECT_TRUE(hiddenAside(save).isEmpty());
    }
}

// A run stopped while it holds base/big.AF9 (before its set-aside, and
// after it, when big.AF9 is away from its name): another container of base
// restores and a single file is saved into base without waiting, while a
// restore of big.AF9 itself waits for the run and names the container in
// use, never calling it missing.
TEST_F(WizardSetAside, ARunHoldsOnlyTheContainerItWrites) {
    for (const int at : {1, 2}) {
        SCOPED_TRACE(at == 1 ? "stopped before the set-aside" : "stopped with the container set aside");
        const QString base = faulttable::freshFolder(home + "/base");
        const QString big = base + "/big.AF9", other = base + "/other.af9";
        container(big, "big.txt", "earlier big");
        container(other, "other.txt", "other contents");
        writeFile(home + "/next/big.txt", "next big");
        writeFile(home + "/one/f.txt", "one file");
        const pid_t run = testsupport::startChild([&] {
            platform::FakeDialogs quiet;
            faultinject::Scope stop({base}, at, EIO, QStringLiteral("rename"), QStringLiteral("stop"));
            return int(runEncryptRows({{home + "/next/big.txt", big, "", "", F}}, "pw"));
        });
        int stopped = 0;
        ASSERT_EQ(::waitpid(run, &stopped, WUNTRACED), run);
        ASSERT_TRUE(WIFSTOPPED(stopped));
        EXPECT_EQ(QFileInfo::exists(big), at == 1);
        dialogs.requests.clear();
        // A wait would end in a failure here, not in a long pause.
        const int limit = platform::FileLock::waitLimitMs();
        platform::FileLock::setWaitLimitMs(300);
        EXPECT_EQ(restored(other), (QMap<QString, QByteArray>{{"other.txt", "other contents"}}));
        QFile::remove(base + "/f.txt.an9");
        EXPECT_EQ(runEncryptRows({{home + "/one/f.txt", base + "/f.txt.an9", "", "", N}}, "pw"), 0);
        EXPECT_TRUE(QFileInfo(base + "/f.txt.an9").isFile());
        EXPECT_TRUE(dialogs.requests.empty());
        const QString out = faulttable::freshFolder(home + "/out");
        EXPECT_NE(runDecryptRows({{big, out + "/"}}, "pw", true), 0);
        ASSERT_EQ(dialogs.requests.size(), 1);
        // The message names the container read from, not a save folder.
        EXPECT_TRUE(dialogs.requests[0].text.startsWith("復号化するファイルを") &&
                    dialogs.requests[0].text.contains(big))
            << dialogs.requests[0].text.toStdString();
        platform::FileLock::setWaitLimitMs(limit);
        ::kill(run, SIGCONT);
        EXPECT_EQ(testsupport::waitChild(run), 0);
        EXPECT_EQ(restored(big), (QMap<QString, QByteArray>{{"big.txt", "next big"}}));
    }
}
