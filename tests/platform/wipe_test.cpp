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

// A second name for a file's bytes, to see them after the first is gone.
QString witnessOf(const QString& path) {
    const QString witness = path + ".witness";
    EXPECT_EQ(::link(native(path).constData(), native(witness).constData()), 0);
    return witness;
}

}  // namespace

TEST(Wipe, OverwritesTheWholeLengthInPlace) {
    // More than one block of zeros, and not a multiple of it.
    const QByteArray secret(3 * 65536 + 17, 's');
    const QString path = writeFile(tempHome() + "/secret", secret);
    const QString witness = witnessOf(path);
    EXPECT_TRUE(platform::overwriteWithZeros(path));
    EXPECT_EQ(readFile(path), QByteArray(secret.size(), '\0'));

    writeFile(path, secret);
    EXPECT_TRUE(platform::wipeAndRemove(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(witness), QByteArray(secret.size(), '\0'));

    const QString empty = writeFile(tempHome() + "/empty", "");
    EXPECT_TRUE(platform::wipeAndRemove(empty));
    EXPECT_FALSE(QFileInfo::exists(empty));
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
