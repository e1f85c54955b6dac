// A library's plaintext never reaches a disk-backed file system: while a
// library is opened, edited, saved and closed, the only file that holds a
// title's text is the work file in the memory-backed work folder, and
// afterwards no file holds it at all.
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "library/library_file.h"
#include "library/file_names.h"
#include "library/work_files.h"
#include "titles_fixture.h"
#include "qstring_print.h"

using namespace libtest;

namespace {

// Files below root (not following links) that hold marker; with since set,
// only files changed after it.
QStringList filesHolding(const QString& root, const QByteArray& marker, const QDateTime& since = {}) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (since.isValid() && info.lastModified() < since) continue;
        // Only regular files: opening a pipe another test left behind
        // would wait for a writer for ever.
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (info.size() > (qint64(64) << 20)) continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker)) found << path;
    }
    return found;
}

class PlaintextOnDisk : public TitlesFixture {};

}  // namespace

TEST_F(PlaintextOnDisk, LibraryOpenedEditedSavedAndClosed) {
    const QDateTime start = QDateTime::currentDateTime().addSecs(-2);
    const QByteArray marker = "marker-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "-plaintext";
    const QString lib = home + "library.de5";
    const QString memory = platform::memoryWorkFolder();
    ASSERT_TRUE(platform::isMemoryBacked(memory)) << "no memory-backed work folder here";

    // Every turn of the message loop (the cipher yields while it works)
    // looks for the marker on the disk, and in the memory folder to know
    // that it looked while the plaintext existed.
    QStringList onDisk;
    bool seenInMemory = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        onDisk += filesHolding(home, marker);
        if (!filesHolding(memory, marker).isEmpty()) seenInMemory = true;
    });
    probe.start();

    addFolder(QStringLiteral("ウェブ"));
    addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\ウェブ"), dataField({{1, QStringLiteral("first")}}));
    ASSERT_EQ(library::PassModule1::SaveLibraryFile(titles, lib, QString(), false, QStringLiteral("code")), 0);

    // Open, edit (a title carrying the marker), save, close.
    library::ResetTitles(titles);
    ASSERT_EQ(library::PassModule1::LoadLibraryFile(titles, lib, QString(), QStringLiteral("code"), [](const QString&, int) {}), 0);
    addTitle(QStringLiteral("メール"), QStringLiteral("ROOT\\ウェブ"),
             dataField({{1, QString::fromLatin1(marker)}}));
    titles.setChanged(true);
    ASSERT_EQ(library::PassModule1::SaveLibraryFile(titles, lib, QString(), false, QStringLiteral("code")), 0);
    library::ResetTitles(titles);
    ASSERT_EQ(library::PassModule1::LoadLibraryFile(titles, lib, QString(), QStringLiteral("code"), [](const QString&, int) {}), 0);
    library::ResetTitles(titles);
    library::ClearTempFiles();
    probe.stop();

    EXPECT_TRUE(seenInMemory) << "the probe never ran while the plaintext existed";
    EXPECT_EQ(onDisk, QStringList());
    QStringList after = filesHolding(home, marker) + filesHolding(memory, marker);
    for (const QString& temp : {QDir::tempPath(), QStringLiteral("/var/tmp")})
        after += filesHolding(temp, marker, start);
    EXPECT_EQ(after, QStringList());
}
