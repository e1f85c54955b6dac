// Work files, numbered names and the machine switches of the library.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "library/file_names.h"
#include "library/machine_values.h"
#include "library/work_files.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "temp_home.h"

using testsupport::readFile;
using testsupport::tempHome;
using testsupport::writeFile;

namespace {

// Gives the start time of a process as /proc reports it, field 22 of the stat line. The command
// name in field 2 may itself hold blanks and brackets, so splitting begins two characters after
// the last ')': index 0 is then field 3, and index 19 is field 22. A process that does not exist
// gives an empty string, as does a line with too few fields.
QString startTimeOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return QString();
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return QString::fromLatin1(fields.value(19));
}

int workFilesIn(const QString& folder) {
    return int(QDir(folder).entryList({QStringLiteral("M*.IKA")}, QDir::Files).size());
}

TEST(MainModule, ProgramFolderEndsWithOneSlash) {
    const QString app = library::GetAppPath();
    EXPECT_TRUE(app.endsWith(QLatin1Char('/')));
    EXPECT_FALSE(app.endsWith(QStringLiteral("//")));
    EXPECT_TRUE(QFileInfo(app).isDir());
}

TEST(MainModule, WorkFilesLiveInAPrivateFolderOfThisProcess) {
    const QString name = library::NewTempFileName();
    const QString folder = library::WorkFileFolder();
    EXPECT_EQ(name, folder + QStringLiteral("M1.IKA"));
    EXPECT_TRUE(folder.startsWith(platform::memoryWorkFolder() + QLatin1Char('/')));
    EXPECT_TRUE(folder.contains(QString::number(::getpid())));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // st_mode also carries the file type, so the mask leaves only the permission bits: everything
    // for the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Only looks: the same name until it is taken, dot files do not count.
    EXPECT_EQ(library::NewTempFileName(), name);
    // An empty file takes its number just like a full one: M1 and M2 are gone, .M3.IKA does not
    // block M3, so the next name is M3.
    writeFile(folder + QStringLiteral("M1.IKA"), "x");
    writeFile(folder + QStringLiteral("M2.IKA"), "");
    writeFile(folder + QStringLiteral(".M3.IKA"), "");
    EXPECT_EQ(library::NewTempFileName(), folder + QStringLiteral("M3.IKA"));
}

// Run folders are named run-, the process id, then its start time. A folder counts as live only
// when both match a running process; the five places below cover own, dead, dead on disk, live and
// reused id.
TEST(MainModule, ClearTempFilesWipesOwnAndDeadButNeverLiveFiles) {
    const QString own = library::WorkFileFolder();
    const QString work = platform::memoryWorkFolder();
    // Linux never hands out process ids this high, so no running process can own this folder.
    const QString dead = work + QStringLiteral("/run-999999999-12345");
    // Left on the disk by a version that kept its work files there.
    const QString deadOnDisk = platform::workFolder() + QStringLiteral("/run-999999998-12345");
    // Process 1 exists as long as the system runs, and with its real start time the folder must be
    // taken for a live one.
    const QString live = work + QStringLiteral("/run-1-") + startTimeOf(1);
    // The id alone would make this folder look live; only the differing start time shows that its
    // owner is gone.
    const QString reused = work + QStringLiteral("/run-1-1");  // pid 1, another start
    for (int n = 1; n <= 3; ++n) {
        writeFile(own + QStringLiteral("M%1.IKA").arg(n), "plain");
        writeFile(dead + QStringLiteral("/M%1.IKA").arg(n), "plain");
        writeFile(deadOnDisk + QStringLiteral("/M%1.IKA").arg(n), "plain");
        writeFile(live + QStringLiteral("/M%1.IKA").arg(n), "plain");
        writeFile(reused + QStringLiteral("/M%1.IKA").arg(n), "plain");
    }
    // What a run that crashed left besides its work files: the editor's
    // and the calculator's files.
    writeFile(dead + QStringLiteral("/temp.txt"), "plain");
    writeFile(dead + QStringLiteral("/temppro1"), "key");
    writeFile(own + QStringLiteral("notes.txt"), "keep");
    // Lies beside the run folders, not in one, so no process id can be read from its path and it
    // has to stay.
    writeFile(work + QStringLiteral("/M1.IKA"), "owner unknown");

    library::ClearTempFiles();
    EXPECT_EQ(workFilesIn(own), 0);
    // In the own folder only the work files go. A dead run's folder disappears whole, with
    // temp.txt and temppro1 in it.
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("notes.txt")));
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_FALSE(QFileInfo::exists(deadOnDisk));
    EXPECT_FALSE(QFileInfo::exists(reused));
    EXPECT_EQ(workFilesIn(live), 3);
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/M1.IKA")));
}

TEST(MainModule, ClearTempFilesWipesAtMost100PerCall) {
    const QString own = library::WorkFileFolder();
    // 150 files need two calls: the first takes 100 and leaves 50, the second takes the rest.
    for (int n = 1; n <= 150; ++n) writeFile(own + QStringLiteral("M%1.IKA").arg(n), "p");
    library::ClearTempFiles();
    EXPECT_EQ(workFilesIn(own), 50);
    library::ClearTempFiles();
    EXPECT_EQ(workFilesIn(own), 0);
}

TEST(MainModule, ReadTextFile) {
    bool missing = false;
    // A missing and an empty file both compare equal to an empty text, so only the flag tells them
    // apart.
    EXPECT_EQ(library::ReadTextFile(tempHome() + QStringLiteral("/none.txt"), missing), QString());
    EXPECT_TRUE(missing);
    missing = false;
    const QString empty = writeFile(tempHome() + QStringLiteral("/empty.txt"), "");
    EXPECT_EQ(library::ReadTextFile(empty, missing), QString());
    EXPECT_FALSE(missing);
    // The file holds CP932 bytes; reading must decode them and leave the tab and the CR LF as they
    // are.
    const QString text = writeFile(tempHome() + QStringLiteral("/t.txt"),
                                   platform::toCp932(QStringLiteral("パス\tword\r\n")));
    EXPECT_EQ(library::ReadTextFile(text, missing), QStringLiteral("パス\tword\r\n"));
    EXPECT_FALSE(missing);
}

TEST(MainModule, NumberedFileAndFolderNames) {
    const QString out = tempHome() + QStringLiteral("/Out");
    QDir().mkpath(out);
    const QString expected = out + QStringLiteral("/Data1.de5");
    EXPECT_EQ(library::MakeNewFileName(out, QStringLiteral("Data"), QStringLiteral("de5")), expected);
    // A closing slash on the folder must not be doubled in the result. Getting Data1 again also
    // shows that the first call created nothing.
    EXPECT_EQ(library::MakeNewFileName(out + QLatin1Char('/'), QStringLiteral("Data"),
                                          QStringLiteral("de5")),
              expected);
    writeFile(expected, "lib");
    EXPECT_EQ(library::MakeNewFileName(out, QStringLiteral("Data"), QStringLiteral("de5")),
              out + QStringLiteral("/Data2.de5"));
    EXPECT_EQ(library::MakeNewFileName(expected, QStringLiteral("Data"), QStringLiteral("de5")),
              QString());  // a file is no folder to search

    const QString backup = tempHome() + QStringLiteral("/Backup");
    QDir().mkpath(backup + QStringLiteral("/Data1"));
    // Unlike the file variant this one creates the folder, so the next call already moves on to
    // Data3. Its result ends with a slash.
    EXPECT_EQ(library::MakeNewFolder(backup, QStringLiteral("Data")), backup + QStringLiteral("/Data2/"));
    EXPECT_TRUE(QFileInfo(backup + QStringLiteral("/Data2")).isDir());
    EXPECT_EQ(library::MakeNewFolder(backup + QLatin1Char('/'), QStringLiteral("Data")),
              backup + QStringLiteral("/Data3/"));
    // Neither "new" nor "parent" exists yet; both are created on the way to Data1.
    const QString deep = tempHome() + QStringLiteral("/new/parent");
    EXPECT_EQ(library::MakeNewFolder(deep, QStringLiteral("Data")), deep + QStringLiteral("/Data1/"));
    EXPECT_TRUE(QFileInfo(deep + QStringLiteral("/Data1")).isDir());
}

TEST(MainModule, AlertLevelComesFromTheMachineSetting) {
    // Must run before the value is written: a setting that is absent reads as level 0.
    EXPECT_EQ(library::GetAlertLevel(), 0);
    platform::RegistryValue v;
    v.type = platform::RegistryValue::Dword;
    v.dword = 2;
    ASSERT_TRUE(platform::Registry().setValue(platform::RootKey::LocalMachine,
                                              QStringLiteral("Software\\Varnholt\\Tessaline\\System"),
                                              QStringLiteral("Msg"), v));
    EXPECT_EQ(library::GetAlertLevel(), 2);
}

}  // namespace
