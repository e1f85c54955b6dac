// A restore writes each file under a staged name first (a file that is no
// record is copied so too), and that file holds the plaintext. However a restore ends, none stays unnamed: a drive that
// goes away at a rename (every later rename and removal failing too) fails
// the job and names what it could not remove, a killed restore leaves it
// recorded, and the next restore wipes it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdio>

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

// Staged files below folder, and the private folders compressed records
// are unpacked in.
QStringList stagedBelow(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (f.contains(QStringLiteral(".~tsl-staged-")) || QFileInfo(f).fileName().startsWith(".unpack-"))
            found << f;
    }
    return found;
}

// True when a message names path, or the private folder that holds it.
bool named(const platform::FakeDialogs& dialogs, const QString& path) {
    const qsizetype unpack = path.indexOf(QStringLiteral("/.unpack-"));
    const QString shown = unpack < 0 ? path : path.left(path.indexOf(QLatin1Char('/'), unpack + 1));
    for (const auto& r : dialogs.requests)
        if (r.text.contains(shown)) return true;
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
        box = home + "/box.AF9";
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(0, src, enc), 0);
        ASSERT_EQ(runJob(2, src, box), 0);
        // Compressed records are unpacked in a private folder beside the
        // restored file.
        lha = home + "/lha";
        engine::MainModule::batchKeyState().flag = 0;
        QString type = QStringLiteral("0");
        ASSERT_EQ(engine::InterFace().EncodeForFile(src, lha, Password, true, 0, QString(), type, QString(),
                                                    QString(), QString(), QString()),
                  0);
        // A file among the records that is none is copied as it is, through
        // a staged file too.
        for (int i = 0; plain.size() < 300000; ++i) plain += "plain line " + QByteArray::number(i) + "\n";
        writeFile(enc + "/sub/plain.bin", plain);
    }
    // Restores of record files (op 1), compressed ones too, and of a
    // container (op 3); over: into a folder that holds the files already,
    // each kept first as a copy under its .OLD name.
    struct Restore {
        int op;
        QString from;
        bool over = false;
    };
    QList<Restore> restores() const { return {{1, enc}, {1, lha}, {3, box}, {1, enc, true}}; }
    // out as the restore r starts in it.
    void prepare(const Restore& r, const QString& out) {
        faulttable::freshFolder(out);
        if (!r.over) return;
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(r.op, r.from, out), 0);
    }
    // The next restore, with nothing failing: it wipes what the run before
    // left, and restores the whole tree.
    void expectNextRestoreCleans(const Restore& r, const QString& out, const std::string& what) {
        platform::FakeDialogs dialogs;
        EXPECT_EQ(runJob(r.op, r.from, out), 0) << what;
        EXPECT_EQ(stagedBelow(out), QStringList()) << what;
        EXPECT_EQ(readFile(out + "/sub/big.bin"), original.value("sub/big.bin")) << what;
        if (r.from == enc) EXPECT_EQ(readFile(out + "/sub/plain.bin"), plain) << what;
    }
    QString home, enc, box, lha;
    QByteArray plain;
    QMap<QString, QByteArray> original;
    engine::RecordingProgressWindow window;
};

}  // namespace

TEST_F(RestoreStagedPlaintext, ADriveGoneAtARenameLeavesNoUnnamedPlaintext) {
    const QString out = home + "/out";
    const QString kinds = QStringLiteral("rename,unlink");
    for (const Restore& r : restores()) {
    prepare(r, out);
    const int calls = faulttable::countCalls({out}, [&] {
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(r.op, r.from, out), 0);
    }, kinds);
    ASSERT_GE(calls, 2);
    for (int at = 1; at <= calls; ++at) {
        prepare(r, out);
        platform::FakeDialogs dialogs;
        int16_t status = 0;
        std::string what;
        {
            faultinject::Scope fail({out}, at, faulttable::errnoFor(at), kinds, QStringLiteral("fail-onward"));
            status = runJob(r.op, r.from, out);
            what = "op " + std::to_string(r.op) + (r.over ? " over its files" : "") + ", drive gone at call " + std::to_string(at) + " (" +
                   faultinject::hitKind() + " on " + faultinject::hitPath().toStdString() + ")";
        }
        EXPECT_NE(status, 0) << what;
        EXPECT_FALSE(dialogs.requests.isEmpty()) << what;
        // A staged file the failed run could not remove is named.
        for (const QString& left : stagedBelow(out)) EXPECT_TRUE(named(dialogs, left)) << what << ": " << left.toStdString();
        expectNextRestoreCleans(r, out, what);
    }
    }
}

TEST_F(RestoreStagedPlaintext, AKilledRestoresLeftoverGoesWithTheNextRestore) {
    const QString out = home + "/out";
    const QString kinds = QStringLiteral("rename");
    for (const Restore& r : restores()) {
    prepare(r, out);
    const int calls = faulttable::countCalls({out}, [&] {
        platform::FakeDialogs quiet;
        ASSERT_EQ(runJob(r.op, r.from, out), 0);
    }, kinds);
    ASSERT_GE(calls, 2);
    bool leftSome = false;
    for (int at = 1; at <= calls; ++at) {
        const std::string what = "op " + std::to_string(r.op) + (r.over ? " over its files" : "") + ", killed at rename " + std::to_string(at);
        const auto killed = [&] {
            prepare(r, out);
            testsupport::runInChild([&] {
                platform::FakeDialogs quiet;
                faultinject::Scope kill({out}, at, EIO, kinds, QStringLiteral("kill"));
                return int(runJob(r.op, r.from, out));
            });
            return stagedBelow(out);
        };
        const QStringList left = killed();
        const QStringList stagedFiles = left.filter(QStringLiteral(".~tsl-staged-"));
        if (!stagedFiles.isEmpty() && !stagedFiles.first().contains(QStringLiteral("/.unpack-")) && !leftSome) {
            // Another file put at the recorded name is no leftover of the
            // engine: the next restore leaves it.
            // (Made while the leftover still exists: another inode.)
            const QString at = stagedFiles.first();
            const QByteArray bytes = readFile(at);
            writeFile(home + "/other", bytes);
            ASSERT_EQ(::rename(QFile::encodeName(home + "/other").constData(), QFile::encodeName(at).constData()), 0);
            {
                platform::FakeDialogs dialogs;
                EXPECT_EQ(runJob(r.op, r.from, faulttable::freshFolder(home + "/elsewhere")), 0) << what;
            }
            EXPECT_EQ(readFile(at), bytes) << what;
            killed();
        }
        leftSome = leftSome || !left.isEmpty();
        expectNextRestoreCleans(r, out, what);
    }
    // A kill at the rename of a staged file leaves that file behind.
    EXPECT_TRUE(leftSome) << r.op;
    }
}
