// A restore writes each file under a staged name first, and that file holds
// the plaintext. However a restore ends, none stays unnamed: a drive that
// goes away at a rename (every later rename and removal failing too) fails
// the job and names what it could not remove, a killed restore leaves it
// recorded, and the next restore wipes it.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "../platform/child_process.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "fault_table.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pass");

int16_t runJob(int op, const QString& from, const QString& to) {
    engine::MainModule::StopRequested = 0;
    engine::MainModule::batchKeyState().erase();
    engine::MainModule::batchKeyState().flag = 0;
    QString type = QString::number(op);
    return engine::InterFace().EncodeForFile(from, to, Password, false, 0, QString(), type, QString(),
                                             QString(), QString(), QString());
}

// Staged files below folder.
QStringList stagedBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString f = it.next(); f.contains(QStringLiteral(".~tsl-staged-"))) found << f;
    return found;
}

bool named(const platform::FakeDialogs& dialogs, const QString& path) {
    for (const auto& r : dialogs.requests)
        if (r.text.contains(path)) return true;
    return false;
}

class RestoreStagedPlaintext : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        const QString src = home + "/src";
        writeFile(src + "/a.txt", "small file a");
        QByteArray big;
        for (int i = 0; big.size() < 700000; ++i) big += "plaintext line " + QByteArray::number(i) + "\n";
        writeFile(src + "/sub/big.bin", big);
        original = testsupport::filesBelow(src);
        enc = home + "/enc";
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(0, src, enc), 0);
    }
    // The next restore, with nothing failing: it wipes what the run before
    // left, and restores the whole tree.
    void expectNextRestoreCleans(const QString& out, const std::string& what) {
        platform::FakeDialogs dialogs;
        EXPECT_EQ(runJob(1, enc, out), 0) << what;
        EXPECT_EQ(stagedBelow(out), QStringList()) << what;
        EXPECT_EQ(readFile(out + "/sub/big.bin"), original.value("sub/big.bin")) << what;
    }
    QString home, enc;
    QMap<QString, QByteArray> original;
    engine::RecordingProgressWindow window;
};

}  // namespace

TEST_F(RestoreStagedPlaintext, ADriveGoneAtARenameLeavesNoUnnamedPlaintext) {
    const QString out = home + "/out";
    const QString kinds = QStringLiteral("rename,unlink");
    const int calls = faulttable::countCalls({out}, [&] {
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(1, enc, faulttable::freshFolder(out)), 0);
    }, kinds);
    ASSERT_GE(calls, 2);
    for (int at = 1; at <= calls; ++at) {
        faulttable::freshFolder(out);
        platform::FakeDialogs dialogs;
        int16_t status = 0;
        std::string what;
        {
            faultinject::Scope fail({out}, at, faulttable::errnoFor(at), kinds, QStringLiteral("fail-onward"));
            status = runJob(1, enc, out);
            what = "drive gone at call " + std::to_string(at) + " (" + faultinject::hitKind() + " on " +
                   faultinject::hitPath().toStdString() + ")";
        }
        EXPECT_NE(status, 0) << what;
        EXPECT_FALSE(dialogs.requests.isEmpty()) << what;
        // A staged file the failed run could not remove is named.
        for (const QString& left : stagedBelow(out)) EXPECT_TRUE(named(dialogs, left)) << what << ": " << left.toStdString();
        expectNextRestoreCleans(out, what);
    }
}

TEST_F(RestoreStagedPlaintext, AKilledRestoresLeftoverGoesWithTheNextRestore) {
    const QString out = home + "/out";
    const QString kinds = QStringLiteral("rename");
    const int calls = faulttable::countCalls({out}, [&] {
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(1, enc, faulttable::freshFolder(out)), 0);
    }, kinds);
    ASSERT_GE(calls, 2);
    bool leftSome = false;
    for (int at = 1; at <= calls; ++at) {
        const std::string what = "killed at rename " + std::to_string(at);
        faulttable::freshFolder(out);
        testsupport::runInChild([&] {
            platform::FakeDialogs quiet;
            faultinject::Scope kill({out}, at, EIO, kinds, QStringLiteral("kill"));
            return int(runJob(1, enc, out));
        });
        leftSome = leftSome || !stagedBelow(out).isEmpty();
        expectNextRestoreCleans(out, what);
    }
    // A kill at the rename of a staged file leaves that file behind.
    EXPECT_TRUE(leftSome);
}
