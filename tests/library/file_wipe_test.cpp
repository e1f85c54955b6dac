/*
 * Checks that wiping a file destroys its bytes and not just its name, and that file text is stored
 * in code page 932. The wipe tests look at the old bytes through something other than the wiped
 * path: a witness set up beforehand, a second hard link or the target of a symbolic link. The text
 * tests compare the raw bytes on disk as well as the text read back, so two matching mistakes in
 * writing and reading would not cancel out.
 */
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "library/file_wipe.h"
#include "platform/codec.h"
#include "temp_home.h"

using namespace library::PassModule1;
using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

TEST(WipeFile, OverwritesTheBytesInPlaceThenDeletes) {
    const QByteArray secret(200000, 's');
    const QString path = writeFile(tempHome() + QStringLiteral("/M1.IKA"), secret);
    // The witness must exist before the wipe, as the path is gone afterwards. It has to see 200000
    // zero bytes, so a wipe that shortened the file first would fail here.
    const testsupport::OpenWitness witness(path);
    EXPECT_TRUE(WipeFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(witness.bytes(), QByteArray(secret.size(), '\0'));

    // Another name (a hard-linked backup) keeps the bytes: only this name
    // goes, and the wipe says it was not done.
    writeFile(path, secret);
    const QString backup = tempHome() + QStringLiteral("/backup");
    ASSERT_EQ(::link(native(path).constData(), native(backup).constData()), 0);
    EXPECT_FALSE(WipeFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(backup), secret);
}

TEST(WipeFile, ReadOnlyFilesLinksAndMissingFiles) {
    const QString readOnly = writeFile(tempHome() + QStringLiteral("/ro"), "secret");
    ::chmod(native(readOnly).constData(), 0400);
    WipeFile(readOnly);
    EXPECT_FALSE(QFileInfo::exists(readOnly));

    const QString target = writeFile(tempHome() + QStringLiteral("/target"), "keep me");
    const QString link = tempHome() + QStringLiteral("/link");
    ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
    // Only the link goes; overwriting through it would destroy the target.
    WipeFile(link);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), QByteArray("keep me"));

    // A missing file, an empty path and a folder are passed over, and the folder stays.
    WipeFile(tempHome() + QStringLiteral("/missing"));
    WipeFile(QString());
    WipeFile(tempHome());
    EXPECT_TRUE(QFileInfo(tempHome()).isDir());
}

TEST(FileText, ReadAndWriteInCp932) {
    const QString text = QStringLiteral("タイトル\tWeb ページ\r\n\\~");
    const QString path = tempHome() + QStringLiteral("/t.txt");
    EXPECT_EQ(WriteFileText(path, text), 0);
    EXPECT_EQ(readFile(path), platform::toCp932(text));
    struct stat st;
    ASSERT_EQ(::stat(native(path).constData(), &st), 0);
    // The text may be secret, so a new file is open to its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileText(path), text);

    // Written from the first byte; a longer file is not shortened.
    writeFile(path, "XXXXXXXX");
    EXPECT_EQ(WriteFileText(path, QStringLiteral("ab")), 0);
    EXPECT_EQ(readFile(path), QByteArray("abXXXXXX"));

    EXPECT_EQ(WriteFileText(tempHome() + QStringLiteral("/no/such/folder.txt"), text), -1);
    // A missing file, an empty file and a folder all read as empty text.
    EXPECT_EQ(ReadFileText(tempHome() + QStringLiteral("/missing")), QString());
    EXPECT_EQ(ReadFileText(writeFile(tempHome() + QStringLiteral("/empty"), "")), QString());
    EXPECT_EQ(ReadFileText(tempHome()), QString());
}

}  // namespace
