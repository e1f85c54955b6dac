#include "platform/wipe.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "temp_home.h"

using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

}  // namespace

TEST(Wipe, OverwritesTheWholeLengthInPlace) {
    // More than one block of zeros, and not a multiple of it.
    const QByteArray secret(3 * 65536 + 17, 's');
    const QString path = writeFile(tempHome() + "/secret", secret);
    EXPECT_TRUE(platform::overwriteWithZeros(path));
    EXPECT_EQ(readFile(path), QByteArray(secret.size(), '\0'));

    writeFile(path, secret);
    const testsupport::OpenWitness witness(path);
    EXPECT_TRUE(platform::wipeAndRemove(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(witness.bytes(), QByteArray(secret.size(), '\0'));

    const QString empty = writeFile(tempHome() + "/empty", "");
    EXPECT_TRUE(platform::wipeAndRemove(empty));
    EXPECT_FALSE(QFileInfo::exists(empty));
}

// A file that other names still hold is theirs too: only the wiped name
// goes, the bytes stay, and the wipe says it was not done.
TEST(Wipe, AFileWithOtherNamesKeepsItsBytes) {
    const QString path = writeFile(tempHome() + "/key", "old key");
    const QString backup = tempHome() + "/backup";
    ASSERT_EQ(::link(native(path).constData(), native(backup).constData()), 0);
    EXPECT_FALSE(platform::overwriteWithZeros(path));
    EXPECT_FALSE(platform::wipeAndRemove(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(backup), "old key");
}

// The holes of a sparse file hold nothing: they stay holes, and the data
// around them is overwritten.
TEST(Wipe, HolesOfASparseFileStayHoles) {
    const QString path = tempHome() + "/sparse";
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    constexpr off_t size = off_t(64) << 20;
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, "tail", 4, size - 4), 4);
    ::fsync(fd);
    struct stat before;
    ASSERT_EQ(::fstat(fd, &before), 0);
    EXPECT_TRUE(platform::overwriteWithZeros(fd));
    struct stat after;
    ASSERT_EQ(::fstat(fd, &after), 0);
    EXPECT_EQ(after.st_size, size);
    EXPECT_LE(after.st_blocks, before.st_blocks + 16) << "the holes were filled in";
    char bytes[4];
    ASSERT_EQ(::pread(fd, bytes, 4, 0), 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray(4, '\0'));
    ASSERT_EQ(::pread(fd, bytes, 4, size - 4), 4);
    EXPECT_EQ(QByteArray(bytes, 4), QByteArray(4, '\0'));
    ::close(fd);
}

TEST(Wipe, LinksPipesAndMissingFilesAreNotOverwritten) {
    const QString target = writeFile(tempHome() + "/target", "keep me");
    const QString link = tempHome() + "/link";
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
    EXPECT_FALSE(platform::overwriteWithZeros(link));
    EXPECT_TRUE(platform::wipeAndRemove(link));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "keep me");

    // A pipe without a reader does not hold the caller up.
    const QString fifo = tempHome() + "/fifo";
    ASSERT_EQ(::mkfifo(native(fifo).constData(), 0600), 0);
    EXPECT_FALSE(platform::overwriteWithZeros(fifo));
    EXPECT_TRUE(platform::wipeAndRemove(fifo));
    EXPECT_FALSE(QFileInfo::exists(fifo));

    EXPECT_FALSE(platform::overwriteWithZeros(tempHome() + "/missing"));
    EXPECT_TRUE(platform::wipeAndRemove(tempHome() + "/missing"));
    EXPECT_FALSE(platform::overwriteWithZeros(-1));
}
