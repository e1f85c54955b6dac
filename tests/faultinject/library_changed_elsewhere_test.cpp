// Another program changes the open library without taking its locks (a sync
// tool, a copy brought from another machine, a write in place): at any
// moment of the open, the next save or close asks, and the answer given by
// default keeps that change. This copy's own save that failed late is not
// taken for another program's change.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "../library/library_fixture.h"
#include "../platform/child_process.h"
#include "fault_table.h"
#include "library/library_file.h"
#include "library/library_lock.h"
#include "library/save_confirm.h"
#include "mainwin/library_window.h"

using namespace mainwin::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Code = QStringLiteral("abc");

class ChangedElsewhere : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        libDir = faulttable::freshFolder(home + QStringLiteral("lib/"));
        lib = libDir + QStringLiteral("lib.de5");
        key = libDir + QStringLiteral("lib.ky5");
    }
    void TearDown() override {
        library::PassModule1::SetAfterLoadReadHook({});
        mainwin::ResetLibrary(form);
        LibraryFixture::TearDown();
    }
    // The library with "銀行" and extra further titles, saved at libPath
    // with a new key at keyPath.
    void saveWith(int extra, const QString& libPath, const QString& keyPath) {
        mainwin::ResetLibrary(form);
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"), QStringLiteral("x"));
        for (int i = 1; i <= extra; ++i) addTitle(QStringLiteral("追加%1").arg(i), QStringLiteral("ROOT\\"), {});
        ASSERT_EQ(SaveLibraryFile(form, libPath, keyPath, true, Code), 0);
    }
    int16_t open() {
        const int16_t code = LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0);
        library::ProgramState& ps = library::programState();
        ps.LibraryPath = lib;
        ps.KeyFilePath = key;
        ps.LibraryAccessCode = Code;
        return code;
    }

    QString libDir, lib, key;
};

// Renames staged copies of the other pair over this copy's names, key first.
void renamePairOver(const QString& otherLib, const QString& otherKey, const QString& lib, const QString& key) {
    for (const auto& [from, to] : {std::pair{otherKey, key}, std::pair{otherLib, lib}}) {
        ASSERT_TRUE(QFile::copy(from, to + QStringLiteral(".new")));
        ASSERT_EQ(::rename(qPrintable(to + QStringLiteral(".new")), qPrintable(to)), 0);
    }
}

// One byte of the enciphered titles changed in place; the size stays and
// the times are put back.
void writeInPlaceTimesPutBack(const QString& path) {
    struct stat before {};
    ASSERT_EQ(::stat(qPrintable(path), &before), 0);
    const int fd = ::open(qPrintable(path), O_RDWR);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, before.st_size - 1), 1);
    byte = char(byte ^ 0x5a);
    ASSERT_EQ(::pwrite(fd, &byte, 1, before.st_size - 1), 1);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(qPrintable(path), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(ChangedElsewhere, ASaveOrCloseAsksAndTheDefaultAnswerKeepsTheOtherChange) {
    const QString otherLib = home + QStringLiteral("other.de5"), otherKey = home + QStringLiteral("other.ky5");
    saveWith(1, otherLib, otherKey);
    enum class When { AfterTheRead, AfterTheOpen };
    enum class How { PairRenamedOver, WrittenInPlace };
    struct Case {
        const char* what;
        When when;
        How how;
        bool byClose;  // the close with "save on close" 2, else a save
    };
    const Case cases[] = {
        {"pair renamed over after the read, saved", When::AfterTheRead, How::PairRenamedOver, false},
        {"pair renamed over after the read, closed", When::AfterTheRead, How::PairRenamedOver, true},
        {"pair renamed over after the open, closed", When::AfterTheOpen, How::PairRenamedOver, true},
        {"written in place, times put back, saved", When::AfterTheOpen, How::WrittenInPlace, false},
        {"written in place, times put back, closed", When::AfterTheOpen, How::WrittenInPlace, true},
    };
    for (const Case& c : cases) {
        saveWith(0, lib, key);
        auto change = [&] {
            if (c.how == How::PairRenamedOver) renamePairOver(otherLib, otherKey, lib, key);
            else writeInPlaceTimesPutBack(lib);
        };
        if (c.when == When::AfterTheRead) library::PassModule1::SetAfterLoadReadHook(change);
        ASSERT_EQ(open(), 0) << c.what;
        library::PassModule1::SetAfterLoadReadHook({});
        // The open shows what it read.
        ASSERT_EQ(form.titles.master.count(), 1) << c.what;
        if (c.when == When::AfterTheOpen) change();
        const QByteArray other = readFile(lib), otherKeyBytes = readFile(key);

        dialogs.requests.clear();
        if (c.byClose) {
            setFlag(library::OptionFlags::SaveOnClose, 2);
            form.titles.setChanged(false);
            int16_t allowCancel = -1;
            // Closed again and again: each close asks, none overwrites.
            for (int close = 0; close < 2; ++close)
                EXPECT_EQ(library::PassModule1::ConfirmSaveLibrary(form.titles, allowCancel, 2),
                          library::PassModule1::NotSavedOnClose)
                    << c.what;
            ASSERT_EQ(dialogs.requests.size(), 2u) << c.what;
        } else {
            addTitle(QStringLiteral("新規"), QStringLiteral("ROOT\\"), {});
            EXPECT_EQ(SaveLibraryFile(form, lib, key, false, Code), library::PassModule1::OverwriteDeclined) << c.what;
            ASSERT_EQ(dialogs.requests.size(), 1u) << c.what;
        }
        EXPECT_EQ(dialogs.requests[0].text, library::PassModule1::ChangedElsewhereText) << c.what;
        EXPECT_EQ(readFile(lib), other) << c.what;
        EXPECT_EQ(readFile(key), otherKeyBytes) << c.what;
        mainwin::ResetLibrary(form);
    }
}

// A library that takes the name after the save looked at it, while it
// writes (its message loop runs between chunks), is not overwritten: the
// rename leaves it, and the save asks.
TEST_F(ChangedElsewhere, ALibraryRenamedOverWhileTheSaveWritesIsKept) {
    const QString otherLib = home + QStringLiteral("other.de5"), otherKey = home + QStringLiteral("other.ky5");
    saveWith(1, otherLib, otherKey);
    saveWith(0, lib, key);
    ASSERT_EQ(open(), 0);
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    QByteArray other;
    QTimer::singleShot(0, [&] {
        renamePairOver(otherLib, otherKey, lib, key);
        other = readFile(lib);
    });
    dialogs.requests.clear();
    addTitle(QStringLiteral("新規"), QStringLiteral("ROOT\\"), {});
    EXPECT_EQ(SaveLibraryFile(form, lib, key, false, Code), library::PassModule1::OverwriteDeclined);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, library::PassModule1::ChangedElsewhereText);
    EXPECT_EQ(readFile(lib), other);
    // Nothing of this save is left beside the library.
    QStringList beside = faulttable::entries(libDir);
    beside.removeOne(QStringLiteral(".lib.de5.open"));
    EXPECT_EQ(beside, (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}));
}

// The folder could not be synced after the library took its place: the
// save is reported as failed, and the next save (of the file this copy
// wrote) does not ask about another program's change.
TEST_F(ChangedElsewhere, ASaveThatFailedLateIsNotTakenForAnotherProgramsChange) {
    saveWith(0, lib, key);
    ASSERT_EQ(open(), 0);
    addTitle(QStringLiteral("新規"), QStringLiteral("ROOT\\"), {});
    const QStringList dirs{libDir};
    auto save = [&] { return SaveLibraryFile(form, lib, key, false, Code); };
    const int fsyncs = faulttable::countCalls(dirs, [&] { ASSERT_EQ(save(), 0); }, QStringLiteral("fsync"));
    ASSERT_GE(fsyncs, 2);
    addTitle(QStringLiteral("もう一つ"), QStringLiteral("ROOT\\"), {});
    int16_t failed = 0;
    {
        // The last sync of the save is the folder's, after the rename.
        faultinject::Scope scope(dirs, fsyncs, EIO, QStringLiteral("fsync"));
        failed = save();
        ASSERT_TRUE(faultinject::hit());
        EXPECT_EQ(QFileInfo(faultinject::hitPath()).canonicalFilePath(), QFileInfo(libDir).canonicalFilePath());
    }
    EXPECT_NE(failed, 0);
    dialogs.requests.clear();
    EXPECT_EQ(save(), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

}  // namespace

namespace {

// A save that could not put the old key back promises the next open will,
// only to a user who can rename in the key's folder; another is told what
// to do instead.
TEST_F(ChangedElsewhere, ThePromiseToPutAKeyBackIsMadeOnlyWhereTheUserCanRename) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a second user";
    const QString kept = libDir + QStringLiteral(".lib.ky5.~tsl-kept-0000abcd");
    writeFile(kept, "k");
    ASSERT_EQ(::chmod(qPrintable(libDir), 0755), 0);
    for (const bool otherUser : {false, true}) {
        const int rc = testsupport::runInChild([&] {
            if (otherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 99;
            platform::FakeDialogs boxes;
            library::PassModule1::TellOldKeyKept(kept, key);
            if (boxes.requests.size() != 1) return 2;
            const QString text = boxes.requests[0].text;
            const bool promised = text.contains(QStringLiteral("次にライブラリを開くときに"));
            const bool advised = text.contains(QStringLiteral("依頼してください"));
            return promised == !otherUser && advised == otherUser && text.contains(kept) ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << (otherUser ? "another user" : "the owner");
    }
}

}  // namespace
