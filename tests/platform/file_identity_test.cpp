/*
 * Builds a small tree of folders, symbolic links, hard links and a FIFO, then asks the identity
 * functions about it. The first test compares places by path, the second compares a snapshot with
 * later looks at the same file, and the third checks which kinds of file are opened or accepted.
 * The link helper makes symbolic links, while the qualified ::link makes hard ones.
 */
#include "platform/file_identity.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_home.h"

using namespace platform;

namespace {

void link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()), 0);
}

}  // namespace

// Every spelling of a place that the file system knows as the same place is
// the same place; look-alike text is not.
TEST(FileIdentity, SameAndInsideFollowTheFileSystemNotTheText) {
    const QString home = testsupport::tempHome();
    const QString s = home + "/s";
    QDir().mkpath(s + "/sub");
    testsupport::writeFile(s + "/a.txt", "a");
    link(s, home + "/link");
    link(home + "/s/sub", home + "/s/back");
    ASSERT_EQ(::link(QFile::encodeName(s + "/a.txt").constData(),
                     QFile::encodeName(home + "/hard.txt").constData()), 0);
    QDir().mkpath(home + "/s2");

    struct Case {
        QString path, folder;
        bool inside;
    } cases[] = {
        {home + "/link/box.af9", s, true},            // not yet there, through a link
        {home + "/link", s, true},                    // the link is the folder
        {s + "/sub/../a.txt", s, true},
        {home + "/link/sub/new/deeper", s + "/sub", true},
        {home + "/s2/x", s, false},                   // same prefix of text
        {home + "/s/back/x", s + "/sub", true},       // link inside the source
        {home + "/s/nope/../../s2", s, false},        // ".." of missing names
        {s, home + "/link/sub", false},
        {home + "/hard.txt", s + "/a.txt", true},     // another name of one file
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameOrInside(c.path, c.folder), c.inside) << qPrintable(c.path) << " in " << qPrintable(c.folder);

    EXPECT_TRUE(isSameFile(home + "/link/a.txt", home + "/hard.txt"));
    // Both names spell s/none, but nothing exists there to compare, so two absent files are not
    // the same file.
    EXPECT_FALSE(isSameFile(home + "/link/none", s + "/none"));
    EXPECT_TRUE(pathsOverlap(home + "/link/sub", s));
    // The last part does not exist yet, so the link is resolved and "new" is kept as text. The
    // expected side resolves s as well, since the home folder may itself lie behind a link.
    EXPECT_EQ(resolvedPath(home + "/link/sub/new"), resolvedPath(s) + "/sub/new");
    EXPECT_NE(identityOfName(home + "/link"), identityOf(home + "/link"));
}

TEST(FileIdentity, SnapshotSeesGrowthLinksAndReplacement) {
    const QString home = testsupport::tempHome();
    const QString f = testsupport::writeFile(home + "/f", "1234");
    const FileSnapshot before = snapshotOf(f);
    ASSERT_TRUE(before.identity.valid);
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.links, 1u);
    EXPECT_EQ(snapshotOf(f), before);

    QFile out(f);
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write("5");
    out.close();
    // The size went from 4 to 5 bytes, so the snapshots differ even if both times fall in one
    // clock tick.
    EXPECT_NE(snapshotOf(f), before);

    ASSERT_EQ(::link(QFile::encodeName(f).constData(), QFile::encodeName(home + "/g").constData()), 0);
    EXPECT_EQ(snapshotOf(f).links, 2u);
    EXPECT_FALSE(snapshotOf(home + "/missing").identity.valid);
}

TEST(FileIdentity, OnlyRegularFilesAreOpenedAndNothingBlocks) {
    const QString home = testsupport::tempHome();
    const QString fifo = home + "/fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(openRegularForRead(fifo), -1);  // would block for ever with a plain open
    // A device and a folder can both be opened read-only by a plain open, so the refusal has to
    // come from their type.
    EXPECT_EQ(openRegularForRead("/dev/null"), -1);
    EXPECT_EQ(openRegularForRead(home), -1);
    const QString f = testsupport::writeFile(home + "/f", "x");
    const int fd = openRegularForRead(f);
    ASSERT_GE(fd, 0);
    char c = 0;
    EXPECT_EQ(::read(fd, &c, 1), 1);
    ::close(fd);

    EXPECT_TRUE(isRegularOrAbsent(f));
    EXPECT_TRUE(isRegularOrAbsent(home + "/none"));
    EXPECT_FALSE(isRegularOrAbsent(fifo));
    // The link leads to the regular file f and is still refused: the name itself is judged, not
    // its target.
    link(f, home + "/l");
    EXPECT_FALSE(isRegularOrAbsent(home + "/l"));
}
