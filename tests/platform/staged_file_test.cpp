/*
 * Follows a StagedFile from create() through write(), writeAt() and finish() to commit(), which
 * puts the staged bytes in the target's place, or to discard() or the destructor, which drop them.
 * Until commit() succeeds the target must keep its old contents, or stay absent. The order
 * matters, as a file that was not finished is refused by commit(). Most checks end by listing the
 * folder, hidden entries included, so a staged file left behind fails the test.
 */
#include "platform/staged_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_home.h"

using platform::StagedFile;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Keeps the permission bits along with set-user-ID, set-group-ID and sticky. A path that cannot be
// examined gives 0, which matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(StagedFile, TargetChangesOnlyAtCommitWithTheChosenMode) {
    struct Case {
        const char* name;
        bool targetExists;
        StagedFile::ModeRule rule;
        mode_t expected;
    };
    // The old target has 0604 while create() is given 0640, so the final mode tells which of the
    // two was used. With no target to take a mode from, the keep rule falls back to the one given.
    const Case cases[] = {
        {"new, keep rule", false, StagedFile::KeepTargetMode, 0640},
        {"existing, keep rule", true, StagedFile::KeepTargetMode, 0604},
        {"existing, new mode", true, StagedFile::AlwaysNewMode, 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = tempHome() + "/target.bin";
        QFile::remove(target);
        if (c.targetExists) {
            writeFile(target, "old contents");
            ::chmod(native(target).constData(), 0604);
        }
        StagedFile staged(target);
        ASSERT_TRUE(staged.create(0640, c.rule));
        ASSERT_TRUE(staged.write("hello", 5));
        ASSERT_TRUE(staged.writeAt("J", 1, 0));
        // After "hello" the position is 5, so "!" lands behind it and gives "Jello!". Had
        // writeAt() moved the position to 1, the result would be "J!llo".
        ASSERT_TRUE(staged.write("!", 1)) << "writeAt leaves the position";
        ASSERT_TRUE(staged.finish());
        EXPECT_EQ(QFileInfo::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(readFile(target), "old contents");
        }

        ASSERT_TRUE(staged.commit());
        EXPECT_EQ(staged.error(), 0);
        EXPECT_EQ(readFile(target), "Jello!");
        EXPECT_EQ(modeOf(target), c.expected);
        EXPECT_EQ(namesIn(tempHome()), QStringList{"target.bin"});
    }
}

TEST(StagedFile, AbandonedFileGoesAndASecretIsOverwrittenFirst) {
    const QString target = writeFile(tempHome() + "/key.dat", "old key");
    for (const bool wipe : {false, true}) {
        SCOPED_TRACE(wipe);
        // Declared outside the block to outlive the StagedFile, whose destructor discards the
        // uncommitted file at the closing brace.
        std::unique_ptr<testsupport::OpenWitness> witness;
        {
            StagedFile staged(target);
            staged.setWipeOnDiscard(wipe);
            ASSERT_TRUE(staged.create());
            ASSERT_TRUE(staged.write("new secret", 10));
            ASSERT_TRUE(staged.finish());
            // The staged bytes, held open, show what became of them.
            witness = std::make_unique<testsupport::OpenWitness>(staged.tempPath());
        }
        EXPECT_EQ(readFile(target), "old key");
        // Ten zero bytes, the length of "new secret": the wipe overwrites the bytes in place and
        // does not merely cut the file to nothing.
        EXPECT_EQ(witness->bytes(), wipe ? QByteArray(10, '\0') : QByteArray("new secret"));
        EXPECT_EQ(namesIn(tempHome()), QStringList{"key.dat"});
    }
    StagedFile unfinished(target);
    ASSERT_TRUE(unfinished.create());
    EXPECT_FALSE(unfinished.commit()) << "only a finished file takes the target's place";
    unfinished.discard();
    EXPECT_EQ(namesIn(tempHome()), QStringList{"key.dat"});
}

TEST(StagedFile, FailuresTellErrno) {
    StagedFile noFolder(tempHome() + "/missing/file");
    EXPECT_FALSE(noFolder.create());
    EXPECT_EQ(noFolder.error(), ENOENT);
    EXPECT_FALSE(noFolder.write("x", 1));

    // A folder cannot be replaced by a file: the rename fails, nothing stays.
    const QString folder = tempHome() + "/folder";
    ASSERT_TRUE(QDir().mkpath(folder + "/inside"));
    StagedFile overFolder(folder);
    ASSERT_TRUE(overFolder.create());
    ASSERT_TRUE(overFolder.finish());
    EXPECT_FALSE(overFolder.commit());
    // The code rename() gives when a file is to take the place of a folder.
    EXPECT_EQ(overFolder.error(), EISDIR);
    overFolder.discard();
    EXPECT_EQ(namesIn(tempHome()), QStringList{"folder"});
}

TEST(StagedFile, NameAtTheLengthLimitStillStages) {
    // NAME_MAX counts bytes, not characters. The last character takes three bytes in UTF-8, so
    // with a limit of 255 the name has 253 characters but 252 + 3 = 255 bytes.
    const QString target = tempHome() + "/" + QString(NAME_MAX - 3, QChar(u'n')) + "日";
    ASSERT_EQ(native(QFileInfo(target).fileName()).size(), NAME_MAX);
    StagedFile staged(target);
    ASSERT_TRUE(staged.create());
    // The target's name leaves no room for an addition, so the staged name cannot simply be that
    // name with something appended.
    EXPECT_LE(native(QFileInfo(staged.tempPath()).fileName()).size(), NAME_MAX);
    ASSERT_TRUE(staged.write("data", 4));
    ASSERT_TRUE(staged.finish());
    ASSERT_TRUE(staged.commit());
    EXPECT_EQ(readFile(target), "data");
}
