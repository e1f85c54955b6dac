/*
 * Checks how a path is traced to the mount that holds it, and how that mount's file system and
 * device decide the kind of drive. Most of the path tests run on a fixed mount table set through
 * an override, so they do not depend on the machine; the RealDrives test asks the running system.
 * The overrides are shared by the whole process and must be cleared with nullopt after use.
 */
#include <gtest/gtest.h>

#include "platform/drives.h"
#include "temp_home.h"

using namespace platform;

namespace {

// A mount table as /proc/self/mounts gives it, with nested mounts, a mount
// point that is a prefix of another name, escaped blanks and a point
// mounted twice.
const char* kTable =
    "/dev/vda1 / ext4 rw,relatime 0 0\n"
    "proc /proc proc rw,nosuid 0 0\n"
    "tmpfs /tmp tmpfs rw 0 0\n"
    "tmpfs /mnt tmpfs rw 0 0\n"
    "server:/export /mnt/nfs nfs4 rw 0 0\n"
    "//host/share /mnt/nfs/smb cifs rw 0 0\n"
    "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
    "/dev/sdb1 /media/usb vfat rw 0 0\n"
    "/dev/sdc1 /media/data ext4 rw 0 0\n"
    "overlay /var/lib/box overlay rw 0 0\n"
    "/dev/vdb1 /media/my\\040disk ext4 rw 0 0\n"
    "/dev/sdd1 /srv ext4 rw 0 0\n"
    "host:/srv /srv nfs rw 0 0\n";

// Gives each test the table above and clears both overrides afterwards, so that tests without this
// fixture see the real mounts.
class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        setMountTableOverride(QString::fromLatin1(kTable));
        // Only this device counts as removable, which is what tells /media/usb from /media/data.
        setRemovableDeviceOverride(QStringList{QStringLiteral("/dev/sdb1")});
    }
    void TearDown() override {
        setMountTableOverride(std::nullopt);
        setRemovableDeviceOverride(std::nullopt);
    }
};

}  // namespace

TEST_F(DrivesTest, KindOfTheMountHoldingPath) {
    struct Case { const char* path; int kind; };
    // The deepest mount point that matches whole path components wins: "/mnt/nfsx" is not below
    // "/mnt/nfs", so it falls to the tmpfs on "/mnt". Dots are resolved first, so "/mnt/nfs/../x"
    // is "/mnt/x", also tmpfs. A path without a leading slash has no root.
    const Case cases[] = {
        {"", DriveNoRoot},
        {"relative/file.txt", DriveNoRoot},
        {"C:", DriveNoRoot},
        {"/", DriveFixed},
        {"/home/user/a.txt", DriveFixed},
        {"/proc/1/status", DriveUnknown},
        {"/tmp/x/y", DriveRamDisk},
        {"/mnt", DriveRamDisk},
        {"/mnt/other/file", DriveRamDisk},
        {"/mnt/nfs", DriveRemote},
        {"/mnt/nfs/deep/file", DriveRemote},
        {"/mnt/nfs/smb/file", DriveRemote},
        {"/mntx/file", DriveFixed},          // not under /mnt
        {"/mnt/nfsx", DriveRamDisk},         // not under /mnt/nfs
        {"/media/cdrom/setup", DriveCdRom},
        {"/media/usb/backup.de5", DriveRemovable},
        {"/media/data/file", DriveFixed},    // a block device that is not removable
        {"/var/lib/box/x", DriveFixed},
        {"/media/my disk/file", DriveFixed},
        {"/srv/share", DriveRemote},         // the later of two mounts on /srv
        {"/tmp/../mnt/nfs/a", DriveRemote},  // ".." resolved without the file system
        {"/mnt/nfs/../x", DriveRamDisk},
        {"/../..", DriveFixed},
        {"//tmp/./a", DriveRamDisk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driveKind(QString::fromUtf8(c.path)), c.kind) << c.path;
}

TEST_F(DrivesTest, MountForNamesTheEntry) {
    const auto usb = mountFor(QStringLiteral("/media/usb/a/b"));
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->device, "/dev/sdb1");
    EXPECT_EQ(usb->mountPoint, "/media/usb");
    EXPECT_EQ(usb->fsType, "vfat");
    EXPECT_FALSE(mountFor(QStringLiteral("relative")));

    // An empty table is still an override, unlike nullopt: with no mounts, not even "/", an
    // absolute path has no root either.
    setMountTableOverride(QString());
    EXPECT_FALSE(mountFor(QStringLiteral("/a")));
    EXPECT_EQ(driveKind(QStringLiteral("/a")), DriveNoRoot);
}

TEST(MountTable, DecodesOctalEscapesAndSkipsShortLines) {
    // Five lines give three entries, as the blank one and the one with too few fields are skipped.
    // Octal 040 is a space, 011 a tab and 134 a backslash. The last line has a tab between fields
    // and no line end.
    const QVector<MountEntry> entries = parseMountTable(QString::fromUtf8(
        "/dev/sda1 /media/a\\040b\\011c\\134d ext4 rw 0 0\n"
        "\n"
        "broken-line\n"
        "LABEL\\040x /media/\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf vfat rw 0 0\n"
        "/dev/sda2\t/keep\\x20this\\9 btrfs rw 0 0"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].device, "/dev/sda1");
    EXPECT_EQ(entries[0].mountPoint, "/media/a b\tc\\d");
    EXPECT_EQ(entries[0].fsType, "ext4");
    EXPECT_EQ(entries[1].device, "LABEL x");
    EXPECT_EQ(entries[1].mountPoint, QString::fromUtf8("/media/\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf"));
    EXPECT_EQ(entries[2].mountPoint, "/keep\\x20this\\9");  // not octal escapes
    EXPECT_EQ(entries[2].fsType, "btrfs");
}

TEST(MountTable, NormalizesPathsLexically) {
    // "." is dropped, ".." removes the "b" before it, and the trailing slash goes. Above the root
    // it stays "/", and a relative path comes back unchanged.
    EXPECT_EQ(normalizeAbsolutePath("/a/./b/../c/"), "/a/c");
    EXPECT_EQ(normalizeAbsolutePath("/.."), "/");
    EXPECT_EQ(normalizeAbsolutePath("//"), "/");
    EXPECT_EQ(normalizeAbsolutePath("a/../b"), "a/../b");
}

TEST(RealDrives, ReadinessAndFreeSpace) {
    EXPECT_EQ(driveKind(QStringLiteral("/proc/self")), DriveUnknown);
    EXPECT_EQ(volumeLabel(QStringLiteral("/proc")), "");
    EXPECT_TRUE(driveReady(QStringLiteral("/")));
    EXPECT_FALSE(driveReady(QString()));
    EXPECT_GT(driveFreeBytes(testsupport::tempHome()), 0);
    // A path that does not exist yet is measured at its nearest ancestor.
    EXPECT_GT(driveFreeBytes(testsupport::tempHome() + "/not/yet/there.txt"), 0);
    // -1 means that the space could not be measured, which keeps it apart from a full drive's 0.
    EXPECT_EQ(driveFreeBytes(QStringLiteral("relative")), -1);
    EXPECT_EQ(driveFreeBytes(QString()), -1);

    // The table names a mount whose directory does not exist, so finding an entry is not enough to
    // be ready.
    setMountTableOverride(QStringLiteral("/dev/x /nonexistent-mount-point ext4 rw 0 0\n"));
    EXPECT_FALSE(driveReady(QStringLiteral("/nonexistent-mount-point/a")));
    // This test has no fixture, so it must clear the override itself.
    setMountTableOverride(std::nullopt);
}

TEST_F(DrivesTest, DriveRootsListTheMountsAUserPicksFoldersOn) {
    // Replaces the table from SetUp with a longer one that adds system mounts and a stick below
    // one of them.
    setMountTableOverride(QString::fromLatin1(kTable) +
                          "sysfs /sys sysfs rw 0 0\n"
                          "tmpfs /dev/shm tmpfs rw 0 0\n"
                          "tmpfs /run tmpfs rw 0 0\n"
                          "/dev/sde1 /run/media/u/stick vfat rw 0 0\n");
    // /proc, /sys, /dev/shm and /run are left out, yet the stick below /run is kept. /srv is
    // mounted twice but listed once, and the list is sorted.
    EXPECT_EQ(driveRoots(),
              QStringList({"/", "/media/cdrom", "/media/data", "/media/my disk", "/media/usb", "/mnt",
                           "/mnt/nfs", "/mnt/nfs/smb", "/run/media/u/stick", "/srv", "/tmp",
                           "/var/lib/box"}));
}
