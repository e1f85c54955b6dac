// Two copies of the program at one library: a save paused at each of its
// file calls while a second process opens or saves the same library, and
// copies of the program that each have the library open.
#include <QDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include "../library/library_fixture.h"
#include "../platform/child_process.h"
#include "fault_table.h"
#include "library/library_lock.h"
#include "library/library_store_helpers.h"

using namespace mainwin::PassModule1;
using namespace libtest;
using testsupport::readFile;
using testsupport::startChild;
using testsupport::waitChild;
using testsupport::writeFile;

namespace {

const QString Code = QStringLiteral("abc");

class TwoCopies : public LibraryFixture {
protected:
    void SetUp() override {
        LibraryFixture::SetUp();
        libDir = home + QStringLiteral("lib/");
        bk = home + QStringLiteral("bk/");
        kbk = home + QStringLiteral("kbk/");
        lib = libDir + QStringLiteral("lib.de5");
        key = libDir + QStringLiteral("lib.ky5");
    }
    // The library with the backup title, "銀行" and extra further titles.
    void fill(int extra) {
        mainwin::ResetLibrary(form);
        setFlag(library::OptionFlags::BackUpLibrary, 1);
        setFlag(library::OptionFlags::BackUpKeyFile, 1);
        addFolder(QStringLiteral("$System"));
        addBackupTitle(bk, kbk);
        addTitle(QStringLiteral("銀行"), QStringLiteral("ROOT\\"), QStringLiteral("x"));
        for (int i = 1; i <= extra; ++i) addTitle(QStringLiteral("追加%1").arg(i), QStringLiteral("ROOT\\"), {});
        form.titles.setChanged(true);
    }
    int16_t save() { return SaveLibraryFile(form.titles, lib, key, true, Code); }
    // The library of two titles, its key and backups, kept to be put back.
    void makeOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        fill(0);
        ASSERT_EQ(save(), 0);
        for (const QString& f : {lib, key, bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5")})
            old.insert(f, readFile(f));
    }
    void restoreOldState() {
        for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
        QDir().mkpath(bk + QStringLiteral("Data"));
        for (auto it = old.cbegin(); it != old.cend(); ++it) writeFile(it.key(), it.value());
    }
    // Titles of the library that libPath and keyPath open (read as a plain
    // library, without taking it as this copy's own); -1 when they do not.
    static int titlesIn(const QString& libPath, const QString& keyPath) {
        library::TitleModel other;
        library::ResetTitles(other);
        if (LoadLibraryFile(other, libPath, keyPath, Code) != 0) return -1;
        return other.master.count();
    }

    QString libDir, bk, kbk, lib, key;
    QMap<QString, QByteArray> old;
};

TEST_F(TwoCopies, AnOpenOrASaveBesideASaveWaitsForItAtEachOfItsSteps) {
    makeOldState();
    const QStringList dirs{home};
    restoreOldState();
    const int calls = faulttable::countCalls(dirs, [&] {
        fill(1);
        ASSERT_EQ(save(), 0);
    });
    ASSERT_GT(calls, 20);
    enum Second { Open, Save };
    for (const Second second : {Open, Save}) {
        for (int at = 1; at <= calls; ++at) {
            const std::string what = std::string(second == Open ? "open" : "save") + " while the save is at call " +
                                     std::to_string(at);
            restoreOldState();
            // The first copy saves three titles and stops before the call.
            fill(1);
            const pid_t first = startChild([&] {
                faultinject::Scope stop(dirs, at, EIO, QStringLiteral("all"), QStringLiteral("stop"));
                return save() == 0 ? 0 : 1;
            });
            int status = 0;
            ASSERT_EQ(::waitpid(first, &status, WUNTRACED), first) << what;
            if (WIFEXITED(status)) {
                // The plaintext's random filler changes the number of writes
                // now and then: a save with fewer calls ran whole.
                EXPECT_GE(at, calls - 1) << what;
                continue;
            }
            ASSERT_TRUE(WIFSTOPPED(status)) << what;
            // The second copy opens the library, or saves four titles.
            fill(2);
            const pid_t other = startChild([&] {
                if (second == Open) return titlesIn(lib, key) + 10;
                return save() == 0 ? 0 : 1;
            });
            // Time for the second copy to go wrong, were it not to wait.
            for (int i = 0; i < 20; ++i) {
                int otherStatus = 0;
                if (::waitpid(other, &otherStatus, WNOHANG | WNOWAIT | WEXITED) != 0) break;
                ::usleep(10000);
            }
            ::kill(first, SIGCONT);
            EXPECT_EQ(waitChild(first), 0) << what;
            const int otherResult = waitChild(other);
            if (second == Open)
                EXPECT_TRUE(otherResult == 12 || otherResult == 13) << what << ": " << otherResult;
            else
                EXPECT_EQ(otherResult, 0) << what;

            const int titles = titlesIn(lib, key);
            const int backup = titlesIn(bk + QStringLiteral("lib.de5"), kbk + QStringLiteral("lib.ky5"));
            // The second save ran after the first: its library stands.
            EXPECT_EQ(titles, second == Open ? 3 : 4) << what;
            EXPECT_EQ(backup, titles) << what;
            EXPECT_EQ(faulttable::entries(libDir), (QStringList{QStringLiteral("lib.de5"), QStringLiteral("lib.ky5")}))
                << what;
        }
    }
}

TEST_F(TwoCopies, OnlyTheCopyThatHasTheLibraryOpenWritesIt) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    fill(0);
    ASSERT_EQ(save(), 0);
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
    const QByteArray saved = readFile(lib);

    // A second copy of the program: neither opens nor saves the library,
    // and says why.
    auto secondCopy = [&] {
        return waitChild(startChild([&] {
            // What the fork copied of the first copy's claim is not its own.
            LibraryClaim::release();
            mainwin::Form2State second;
            mainwin::ResetLibrary(second);
            platform::FakeDialogs boxes;
            const int16_t opened = mainwin::PassModule1::LoadLibraryFile(second, lib, key, Code, nullptr, nullptr, 0);
            if (opened != 0) {
                ShowErrorMessage(1, opened);
                const bool told = boxes.requests.size() == 1 &&
                                  boxes.requests[0].text.contains(QStringLiteral("他で起動しているプログラムで開かれています"));
                libtest::addTitle(second.titles, QStringLiteral("別"), QStringLiteral("ROOT\\"), {});
                const int16_t saved = mainwin::PassModule1::SaveLibraryFile(second, lib, key, false, Code);
                return told && saved == OpenElsewhere ? 1 : 2;
            }
            return 0;
        }));
    };
    EXPECT_EQ(secondCopy(), 1);
    EXPECT_EQ(readFile(lib), saved);

    // Once the first copy closed it, the second opens it.
    mainwin::ResetLibrary(form);
    EXPECT_EQ(secondCopy(), 0);
}

TEST_F(TwoCopies, ASaveOverALibraryChangedElsewhereAsksFirst) {
    for (const QString& d : {libDir, bk, kbk}) faulttable::freshFolder(d);
    const QString elsewhere = home + QStringLiteral("elsewhere.de5");
    fill(0);
    ASSERT_EQ(save(), 0);
    fill(1);
    ASSERT_EQ(SaveLibraryFile(form.titles, elsewhere, key, false, Code), 0);
    ASSERT_EQ(mainwin::PassModule1::LoadLibraryFile(form, lib, key, Code, nullptr, nullptr, 0), 0);
    // A writer that takes no lock (another user, a copy put over the file)
    // replaces the library with one of three titles.
    ASSERT_EQ(::rename(qPrintable(elsewhere), qPrintable(lib)), 0);
    const QByteArray other = readFile(lib);

    ASSERT_TRUE(dialogs.requests.isEmpty());
    dialogs.answerButton(platform::vbNo);
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), SaveRefused);
    ASSERT_EQ(dialogs.requests.size(), 1);
    EXPECT_EQ(dialogs.requests[0].text, ChangedElsewhereText);
    EXPECT_EQ(readFile(lib), other);

    dialogs.answerButton(platform::vbYes);
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), 0);
    EXPECT_EQ(titlesIn(lib, key), 2);
    // Saved by this copy: the next save does not ask.
    dialogs.requests.clear();
    EXPECT_EQ(mainwin::PassModule1::SaveLibraryFile(form, lib, key, false, Code), 0);
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

}  // namespace
