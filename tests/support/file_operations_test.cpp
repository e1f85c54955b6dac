/*
 * Checks how the toolbox takes paths apart, tests whether files, folders and drives exist,
 * classifies drives, creates folder chains and splits a command line into names. The split cases
 * are plain strings, while most other tests put real files under a temporary home folder. The
 * drive kinds come from a made-up mount table that stays in force until it is taken away again.
 */
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using support::SupportClass1;

TEST(PathParts, SplitTable) {
    SupportClass1 s;
    // The folder runs up to and including the last slash and the name is the rest. The extension
    // follows the last dot of the name only, so the dot in /A.B/c gives none. The last column
    // ignores one closing slash, and is empty when the path has no slash at all.
    struct Case { QString path, folder, name, ext, last; } cases[] = {
        {"b.txt", "", "b.txt", "txt", ""},
        {"/b.txt", "/", "b.txt", "txt", "b.txt"},
        {"/A/", "/A/", "", "", "A"},
        {"/A/b.tar.de5", "/A/", "b.tar.de5", "de5", "b.tar.de5"},
        {"/A.B/c", "/A.B/", "c", "", "c"},
        {"/A/README", "/A/", "README", "", "README"},
        {"/A/.profile", "/A/", ".profile", "profile", ".profile"},
        {"/home/Data/", "/home/Data/", "", "", "Data"},
        {"/home/Data", "/home/", "Data", "", "Data"},
        {"/", "/", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.GetFnameInFolder(c.path), c.folder) << c.path.toStdString();
        EXPECT_EQ(s.GetFnameInFname(c.path), c.name) << c.path.toStdString();
        EXPECT_EQ(s.GetFnameInKakucho(c.path), c.ext) << c.path.toStdString();
        EXPECT_EQ(s.GetLastFolderName(c.path), c.last) << c.path.toStdString();
    }
}

TEST(FileChecks, FilesFoldersAndEmptyPaths) {
    SupportClass1 s;
    const QString home = testsupport::tempHome();
    testsupport::writeFile(home + "/a.txt", "x");
    EXPECT_TRUE(s.CheckFileExists(home + "/a.txt"));
    EXPECT_FALSE(s.CheckFileExists(home)) << "a folder is not a file";
    EXPECT_FALSE(s.CheckFileExists(""));
    EXPECT_TRUE(s.CheckFolderExists(home));
    EXPECT_TRUE(s.CheckFolderExists(home + "/"));
    EXPECT_FALSE(s.CheckFolderExists(home + "/a.txt"));
    EXPECT_FALSE(s.CheckFolderExists(""));
    // Neither the file nor its folder has to exist here, because an absolute path still lies on
    // some drive. The empty and relative paths below name none.
    EXPECT_TRUE(s.CheckDriveExists(home + "/missing/file"));
    EXPECT_FALSE(s.CheckDriveExists(""));
    EXPECT_FALSE(s.CheckDriveExists("relative/path"));
}

TEST(DriveChecks, KindsComeFromTheMountTable) {
    platform::setMountTableOverride(QStringLiteral(
        "/dev/vda1 / ext4 rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "server:/x /net nfs4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"));
    SupportClass1 s;
    // Paths that do not start at the root give 1. For the others the deepest mount point decides:
    // /tmp/a/b lies under both / and /tmp and takes the 4 of tmpfs, not the 3 of ext4.
    struct Case { QString path; int16_t kind; } cases[] = {
        {"", 1}, {"C", 1}, {"rel", 1}, {"/", 3}, {"/home/x", 3},
        {"/tmp", 4}, {"/tmp/a/b", 4}, {"/net/share", 5}, {"/proc/1", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(s.CheckDriveNow(c.path), c.kind) << c.path.toStdString();
    EXPECT_TRUE(s.CheckDriveReady("/proc/1")) << "an unknown kind counts as ready";
    EXPECT_TRUE(s.CheckDriveReady("/"));
    // Without this, later tests in the same process would go on reading the made-up mounts.
    platform::setMountTableOverride(std::nullopt);
}

TEST(CreateFolder, CreatesTheFolderChainOfAPath) {
    SupportClass1 s;
    const QString home = testsupport::tempHome();
    // Only the part up to the last slash is created, so z.txt is taken for a file name and is not
    // made.
    EXPECT_EQ(s.CreateFolder(home + "/X/Y/z.txt"), 0);
    EXPECT_TRUE(QFileInfo(home + "/X/Y").isDir());
    EXPECT_FALSE(QFileInfo::exists(home + "/X/Y/z.txt"));

    EXPECT_EQ(s.CreateFolder(home + "/P/Q"), 0);
    EXPECT_TRUE(QFileInfo(home + "/P").isDir());
    EXPECT_FALSE(QFileInfo::exists(home + "/P/Q")) << "a folder path needs its trailing /";

    QString deep = home + "/";
    for (int i = 0; i < 100; ++i) deep += "d/";
    EXPECT_THROW(s.CreateFolder(deep), platform::vb::Error);

    // A plain file stands where a folder is needed, and the failure arrives as an exception, not
    // as a nonzero result.
    testsupport::writeFile(home + "/file", "x");
    EXPECT_THROW(s.CreateFolder(home + "/file/sub/"), platform::vb::Error);
}

TEST(CommandList, SplitsAtBlanksThatEndExistingNames) {
    SupportClass1 s;
    const QString home = testsupport::tempHome();
    testsupport::writeFile(home + "/a b.txt", "x");
    testsupport::writeFile(home + "/c.txt", "x");
    QDir().mkpath(home + "/My Data");

    auto list = s.GetCommandList(home + "/a b.txt " + home + "/My Data " + home + "/c.txt ");
    // Names are stored from index 1 up to 1000, which with the unused slot 0 makes 1001 elements.
    // At the first blank of "a b.txt" the text so far names nothing that exists, so the name grows
    // on to the next blank.
    ASSERT_EQ(list.size(), 1001);
    EXPECT_EQ(list[1], home + "/a b.txt");
    EXPECT_EQ(list[2], home + "/My Data/");
    EXPECT_EQ(list[3], home + "/c.txt");
    EXPECT_EQ(list[4], "");

    // Without the closing blank the last name is dropped.
    list = s.GetCommandList(home + "/a b.txt");
    EXPECT_EQ(list[1], "");
    // A name that does not exist swallows the rest.
    list = s.GetCommandList(home + "/none " + home + "/c.txt ");
    EXPECT_EQ(list[1], "");
}

TEST(CommandList, MoreThanAThousandEntriesIsAnError) {
    SupportClass1 s;
    const QString file = testsupport::writeFile(testsupport::tempHome() + "/f", "x");
    QString comm;
    // A thousand entries fill the list exactly up to index 1000. The one added further down would
    // need index 1001, which raises the subscript error.
    for (int i = 0; i < 1000; ++i) comm += file + " ";
    auto list = s.GetCommandList(comm);
    EXPECT_EQ(list[1000], file);
    comm += file + " ";
    try {
        s.GetCommandList(comm);
        FAIL() << "expected an error";
    } catch (const platform::vb::Error& e) {
        EXPECT_EQ(e.number(), platform::vb::ErrSubscriptOutOfRange);
    }
}

TEST(LongFilename, ExistingPathsOnly) {
    SupportClass1 s;
    const QString home = testsupport::tempHome();
    testsupport::writeFile(home + "/long name.txt", "x");
    EXPECT_EQ(s.GetLongFilename(home + "/long name.txt"), home + "/long name.txt");
    EXPECT_EQ(s.GetLongFilename(home + "/missing/long name.txt"), "");
}
