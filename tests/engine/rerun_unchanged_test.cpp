// A job run again over a tree whose contents its records already hold: a
// tree restored in place after a deletion run, encrypted with deletion
// again, is not encrypted again and leaves no numbered copy; a file changed
// behind its size and time is still encrypted again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using namespace engine;
using testsupport::filesBelow;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("秘密 pass");

int16_t run(int op, const QString& target, const QString& save, int16_t afterDel) {
    MainModule::StopRequested = 0;
    MainModule::batchKeyState().erase();
    MainModule::batchKeyState().flag = 0;
    QString op2 = QString::number(op);
    return InterFace().EncodeForFile(target, save, Password, false, afterDel,
                                     op == 1 ? QStringLiteral("000") : QString(), op2, QString(),
                                     QString(), QString(), QString());
}

// Inode and change time of every file below folder: a record written
// again shows as another inode or a later change.
QMap<QString, QPair<qint64, qint64>> stampsBelow(const QString& folder) {
    QMap<QString, QPair<qint64, qint64>> out;
    const auto files = filesBelow(folder);
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        struct stat st {};
        if (::lstat(QFile::encodeName(folder + '/' + it.key()).constData(), &st) == 0)
            out.insert(it.key(), {qint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec});
    }
    return out;
}

TEST(RerunOverUnchangedTree, RestoredTreeIsNotEncryptedAgainButAFileChangedBehindItsTimeIs) {
    const QString home = testsupport::tempHome();
    platform::FakeDialogs dialogs;
    const QString src = home + "/data", enc = home + "/enc";
    writeFile(src + "/a.txt", patternBytes(1000, 'a'));
    writeFile(src + "/b.txt", patternBytes(3000, 'b'));
    writeFile(src + "/sub/c.txt", patternBytes(200, 'c'));
    writeFile(src + "/sub/d.txt", patternBytes(4000, 'd'));
    const auto original = filesBelow(src);

    ASSERT_EQ(run(0, src, enc, 2), 0);
    ASSERT_FALSE(QFileInfo::exists(src));
    ASSERT_EQ(run(1, enc, src, 0), 0);
    ASSERT_EQ(filesBelow(src), original);

    // One restored file gets other bytes of its length, its time put back.
    const QString changed = src + "/sub/c.txt";
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(changed).constData(), &before), 0);
    writeFile(changed, patternBytes(200, 'z'));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(changed).constData(), times, 0), 0);

    const auto records = stampsBelow(enc);
    ASSERT_EQ(run(0, src, enc, 2), 0);
    EXPECT_FALSE(QFileInfo::exists(src + "/a.txt"));
    EXPECT_FALSE(QFileInfo::exists(changed));

    // Only the changed file's record is new; its earlier one, the only copy
    // of the bytes it held, is kept under a numbered name and the user told.
    const auto after = stampsBelow(enc);
    EXPECT_EQ(after.keys(), (QStringList{"a.txt.an9", "b.txt.an9", "sub/c.txt.an9", "sub/c.txt.an9(1)",
                                         "sub/d.txt.an9"}));
    for (const char* name : {"a.txt.an9", "b.txt.an9", "sub/d.txt.an9"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(after.value(name), records.value(name));
    }
    EXPECT_NE(after.value("sub/c.txt.an9"), records.value("sub/c.txt.an9"));
    EXPECT_EQ(after.value("sub/c.txt.an9(1)").first, records.value("sub/c.txt.an9").first);

    QDir(enc).remove("sub/c.txt.an9(1)");
    ASSERT_EQ(run(1, enc, home + "/back", 0), 0);
    auto expected = original;
    expected["sub/c.txt"] = patternBytes(200, 'z');
    EXPECT_EQ(filesBelow(home + "/back"), expected);
}

}  // namespace
