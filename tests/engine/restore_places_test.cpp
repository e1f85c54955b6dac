// What may stand where a job writes: a named pipe, a device or a link to
// one where a restored file (or its .OLD or .FUK companion) or an N-type
// save file goes, and a link planted among the folders of a restore. Each
// job either writes only regular files through real folders, or ends with
// a status and a message naming what was in the way; nothing outside the
// job's folders changes and nothing blocks.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "engine/engine_entry.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "platform/dialogs.h"
#include "temp_home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace engine;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pw");

// The kind of what a name is, links not followed.
enum class Kind { Missing, File, Folder, Link, Pipe, Device, Other };

Kind kindOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return Kind::Missing;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    if (S_ISFIFO(st.st_mode)) return Kind::Pipe;
    if (S_ISCHR(st.st_mode)) return Kind::Device;
    return Kind::Other;
}

// Relative path -> contents of every regular file below folder.
QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (kindOf(p) == Kind::File) out.insert(p.mid(folder.size() + 1), readFile(p));
    }
    return out;
}

// Should a job open one of the pipes and wait for a writer, the watchdog
// opens them for writing after a while, so the job goes on and the test
// fails instead of hanging.
class PipeWatchdog {
public:
    explicit PipeWatchdog(QStringList pipes) : pipes_(std::move(pipes)), thread_([this] { watch(); }) {}
    ~PipeWatchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    bool fired() const { return fired_; }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(m_);
        if (cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
        while (!done_) {
            fired_ = true;
            for (const QString& p : pipes_) {
                const int fd = ::open(QFile::encodeName(p).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
            cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return done_; });
        }
    }
    QStringList pipes_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

// What is put in the way: a pipe, a link to the system's null device, and
// (with the right to make one) a device node of the test's own.
struct Blocker {
    const char* what;
    Kind kind;
    std::function<bool(const QString&)> make;
};

const Blocker blockers[] = {
    {"a named pipe", Kind::Pipe,
     [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
    {"a link to /dev/null", Kind::Link,
     [](const QString& p) { return QFile::link("/dev/null", p); }},
    {"a device node", Kind::Device,
     [](const QString& p) {
         return ::mknod(QFile::encodeName(p).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
     }},
};

class RestorePlaces : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
        src = home + "/data";
        writeFile(src + "/a.txt", "alpha");
        writeFile(src + "/sub/f.txt", "in sub");
        ASSERT_EQ(run(0, src, home + "/enc"), 0);
        ASSERT_EQ(run(2, src, home + "/box.AF9"), 0);
    }
    void TearDown() override {
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    int16_t run(int op, const QString& target, const QString& save, const QString& encodeType = {},
                int16_t afterDel = 0) {
        QString op2 = QString::number(op);
        return InterFace().EncodeForFile(target, save, Password, false, afterDel, encodeType, op2,
                                         QString(), QString(), QString(), QString());
    }
    QStringList messages() const {
        QStringList texts;
        for (const auto& r : dialogs.requests) texts << r.text;
        return texts;
    }
    QString home, src;
    platform::FakeDialogs dialogs;
    RecordingProgressWindow window;
};

// The two restore jobs: N type from the .an9 tree, F type from the
// container; a failure inside a record ends the first with 1 and the
// second with the record's own status.
struct Job {
    const char* what;
    int op;
    const char* source;
    int16_t wayBlocked;  // something in the way of a file
    int16_t folderLink;  // a folder on the way is a link
};
const Job jobs[] = {{"N type", 1, "/enc", 1, 1}, {"container", 3, "/box.AF9", 2, 3}};

}  // namespace

TEST_F(RestorePlaces, SomethingThatIsNoFileInTheWayOfARestoredFile) {
    int n = 0;
    for (const Blocker& b : blockers) {
        for (const Job& j : jobs) {
            // Decode styles: [OLD], [FUK], overwrite, leave alone. Where
            // the style replaces or copies the name in the way, the job
            // fails naming it; a taken .OLD or .FUK name is left alone and
            // the next free name used, so the job goes on.
            struct Style {
                const char* style;
                const char* blocked;  // the name put in the way
                const char* regular;  // a file of the user beside it, "" for none
                bool fails;
                const char* written;  // the name the restored a.txt gets, "" for none
                const char* mine;     // where the user's file is afterwards, "" at regular
            };
            const Style styles[] = {
                {"000", "a.txt", "", true, "", ""},
                {"002", "a.txt", "", true, "", ""},
                {"001", "a.txt", "", false, "a.txt.FUK", ""},
                {"003", "a.txt", "", false, "", ""},
                {"000", "a.txt.OLD", "a.txt", false, "a.txt", "a.txt.OLD(1)"},
                {"001", "a.txt.FUK", "a.txt", false, "a.txt.FUK(1)", ""},
            };
            for (const Style& st : styles) {
                SCOPED_TRACE(QString("%1, %2, style %3, %4 at %5")
                                 .arg(b.what, j.what, st.style, b.what, st.blocked)
                                 .toStdString());
                const QString out = home + "/out" + QString::number(n++);
                const QString blocked = out + "/" + st.blocked;
                QDir().mkpath(out);
                if (!b.make(blocked)) {
                    if (b.kind == Kind::Device) GTEST_SKIP() << "no right to make a device node";
                    FAIL() << "cannot make " << b.what;
                }
                if (*st.regular) writeFile(out + "/" + st.regular, "mine");
                dialogs.requests.clear();
                int16_t status = 0;
                {
                    PipeWatchdog watchdog({blocked});
                    status = run(j.op, home + j.source, out, st.style);
                    EXPECT_FALSE(watchdog.fired()) << "the job waited on the pipe";
                }
                EXPECT_EQ(kindOf(blocked), b.kind);
                if (b.kind == Kind::Link) {
                    EXPECT_EQ(QFile::symLinkTarget(blocked), "/dev/null");
                }
                EXPECT_EQ(kindOf("/dev/null"), Kind::Device);
                QMap<QString, QByteArray> expected;
                if (*st.regular) expected.insert(*st.mine ? st.mine : st.regular, "mine");
                if (st.fails) {
                    EXPECT_EQ(status, j.wayBlocked);
                    EXPECT_EQ(messages(), QStringList{messages::restoreTargetNotAFile(blocked)});
                } else {
                    EXPECT_EQ(status, 0);
                    EXPECT_TRUE(messages().isEmpty());
                    expected.insert("sub/f.txt", "in sub");
                    if (*st.written) expected.insert(st.written, "alpha");
                }
                EXPECT_EQ(tree(out), expected);
            }
        }
    }
}

TEST_F(RestorePlaces, ASingleRecordRestoredOntoSomethingThatIsNoFile) {
    for (const Blocker& b : blockers) {
        SCOPED_TRACE(b.what);
        const QString at = home + "/single-" + QString::number(&b - blockers);
        if (!b.make(at)) {
            if (b.kind == Kind::Device) GTEST_SKIP() << "no right to make a device node";
            FAIL() << "cannot make " << b.what;
        }
        dialogs.requests.clear();
        {
            PipeWatchdog watchdog({at});
            EXPECT_EQ(run(1, home + "/enc/a.txt.an9", at, "002"), 1);
            EXPECT_FALSE(watchdog.fired());
        }
        EXPECT_EQ(messages(), QStringList{messages::restoreTargetNotAFile(at)});
        EXPECT_EQ(kindOf(at), b.kind);
        EXPECT_EQ(kindOf("/dev/null"), Kind::Device);
    }
}

// A folder of the destination that is a link the job did not make: nothing
// is written through it, whatever the style; the folder it points at (a
// test folder) keeps exactly what it held.
TEST_F(RestorePlaces, ALinkPlantedAmongTheRestoredFoldersIsNotFollowed) {
    const QString outside = home + "/outside";
    writeFile(outside + "/f.txt", "outside's own f.txt");
    writeFile(outside + "/other.txt", "other");
    const QMap<QString, QByteArray> outsideBefore = tree(outside);
    // An .an9 tree that also holds a plain file below the linked folder.
    QDir().mkpath(home + "/encp/sub");
    QFile::copy(home + "/enc/a.txt.an9", home + "/encp/a.txt.an9");
    writeFile(home + "/encp/sub/f.txt", "plain copy");
    struct Source {
        const char* what;
        int op;
        const char* path;
        int16_t status;
    };
    const Source sources[] = {{"records of an .an9 tree", 1, "/enc", 1},
                              {"a plain file of an .an9 tree", 1, "/encp", 1},
                              {"container records", 3, "/box.AF9", 3}};
    int n = 0;
    for (const Source& s : sources) {
        for (const char* style : {"000", "001", "002"}) {
            SCOPED_TRACE(QString("%1, style %2").arg(s.what, style).toStdString());
            const QString out = home + "/planted" + QString::number(n++);
            QDir().mkpath(out);
            ASSERT_TRUE(QFile::link(outside, out + "/sub"));
            dialogs.requests.clear();
            EXPECT_EQ(run(s.op, home + s.path, out, style), s.status);
            EXPECT_EQ(messages(), QStringList{messages::restoreFolderIsLink(out + "/sub")});
            EXPECT_EQ(tree(outside), outsideBefore);
            EXPECT_EQ(kindOf(out + "/sub"), Kind::Link);
            // What comes before the link is restored.
            EXPECT_EQ(readFile(out + "/a.txt"), "alpha");
        }
    }
    // The same tree into real folders: everything comes back.
    EXPECT_EQ(run(3, home + "/box.AF9", home + "/real"), 0);
    EXPECT_EQ(tree(home + "/real"), (QMap<QString, QByteArray>{{"a.txt", "alpha"}, {"sub/f.txt", "in sub"}}));
}

// An N-type save named as something that is no file is never replaced by
// the record, as for a container: the job fails naming it and keeps the
// source.
TEST_F(RestorePlaces, AnNTypeSaveNamedAsSomethingThatIsNoFile) {
    for (const Blocker& b : blockers) {
        SCOPED_TRACE(b.what);
        const QString i = QString::number(&b - blockers);
        // A single file's save, and a save file in the tree of a folder job.
        const QString single = home + "/save" + i + ".an9";
        const QString tree = home + "/tree" + i;
        QDir().mkpath(tree);
        if (!b.make(single) || !b.make(tree + "/a.txt.an9")) {
            if (b.kind == Kind::Device) GTEST_SKIP() << "no right to make a device node";
            FAIL() << "cannot make " << b.what;
        }
        const struct {
            QString target, save, blocked;
        } cases[] = {{src + "/a.txt", single, single}, {src, tree, tree + "/a.txt.an9"}};
        for (const auto& c : cases) {
            dialogs.requests.clear();
            {
                PipeWatchdog watchdog({c.blocked});
                EXPECT_EQ(run(0, c.target, c.save, {}, 1), 1);
                EXPECT_FALSE(watchdog.fired());
            }
            EXPECT_EQ(messages(), QStringList{messages::containerNotAFile(c.blocked)});
            EXPECT_EQ(kindOf(c.blocked), b.kind);
            EXPECT_EQ(readFile(src + "/a.txt"), "alpha");
            EXPECT_EQ(readFile(src + "/sub/f.txt"), "in sub");
        }
        EXPECT_EQ(kindOf("/dev/null"), Kind::Device);
    }
}

// A record whose restored file would be the very file being read: a
// container holding a record named as itself, restored into its own
// folder, and a single record restored onto its own name. In every style
// the job stops at that record naming it, and the record file stays whole
// and restorable (no .OLD, .FUK or copy of it made); what came before is
// restored.
TEST_F(RestorePlaces, ARecordIsNeverRestoredOverTheFileItIsReadFrom) {
    int n = 0;
    for (const Job& j : jobs) {
        for (const char* style : {"000", "001", "002", "003"}) {
            SCOPED_TRACE(QString("%1, style %2").arg(j.what, style).toStdString());
            const QString d = home + "/self" + QString::number(n++);
            QMap<QString, QByteArray> restorable;  // what the record file holds
            QString record;
            if (j.op == 3) {
                // The source folder held an older container of the new
                // one's name; the trailing "/" gives names without folder.
                restorable = {{"a.txt", "a"}, {"docs.AF9", "an older container"}, {"z.txt", "z"}};
                for (const auto& [name, data] : restorable.asKeyValueRange())
                    writeFile(d + "/docs/" + name, data);
                record = d + "/docs.AF9";
                ASSERT_EQ(run(2, d + "/docs/", record, {}, 1), 0);
                ASSERT_FALSE(QFileInfo::exists(d + "/docs"));
            } else {
                restorable = {{"a.txt", "alpha"}};
                record = d + "/a.txt.an9";
                QDir().mkpath(d);
                ASSERT_TRUE(QFile::copy(home + "/enc/a.txt.an9", record));
            }
            const QByteArray before = readFile(record);
            dialogs.requests.clear();
            EXPECT_EQ(run(j.op, record, j.op == 3 ? d + "/" : record, style), j.wayBlocked);
            EXPECT_EQ(messages(), QStringList{messages::restoredIsRecordFile(record)});
            EXPECT_EQ(readFile(record), before);
            // Besides it, only records restored before it, whole.
            for (const auto& [name, data] : tree(d).asKeyValueRange())
                if (d + "/" + name != record) EXPECT_EQ(restorable.value(name), data) << name.toStdString();
            // Restored elsewhere, it gives back everything.
            EXPECT_EQ(run(j.op, record, d + "/elsewhere/"), 0);
            EXPECT_EQ(tree(d + "/elsewhere"), restorable);
        }
    }
}

// A container that a later job added to holds two versions of a.txt: the
// restore gives the newer one in every style, and the style applies to the
// file that was there before (kept as .OLD, left alone, or replaced). The
// older version comes back beside it as a.txt(1), and the user is told; a
// second record of sub/f.txt with the same contents adds nothing.
TEST_F(RestorePlaces, AContainerAddedToRestoresTheNewestVersionOfEachName) {
    writeFile(src + "/a.txt", "alpha, second version");
    ASSERT_EQ(run(2, src, home + "/box.AF9"), 0);  // appended
    const struct {
        const char* style;
        bool before;  // a file of the user's at a.txt
        const char* atName;
        const char* old;  // a.txt.OLD, "" for none
    } rows[] = {
        {"000", false, "alpha, second version", ""},
        {"000", true, "alpha, second version", "mine"},
        {"002", true, "alpha, second version", ""},
        {"003", false, "alpha, second version", ""},
        {"003", true, "mine", ""},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.style) + (row.before ? ", a file there" : ""));
        const QString out = home + "/newest" + QString::number(n++);
        if (row.before) writeFile(out + "/a.txt", "mine");
        dialogs.requests.clear();
        ASSERT_EQ(run(3, home + "/box.AF9", out, row.style), 0);
        EXPECT_EQ(readFile(out + "/a.txt"), row.atName);
        EXPECT_EQ(readFile(out + "/a.txt.OLD"), row.old);
        EXPECT_EQ(readFile(out + "/sub/f.txt"), "in sub");
        EXPECT_EQ(readFile(out + "/a.txt(1)"), "alpha");
        EXPECT_FALSE(QFileInfo::exists(out + "/sub/f.txt(1)"));
        EXPECT_EQ(messages(), QStringList{messages::olderVersionsRestored({"a.txt → a.txt(1)"})});
    }
}

// A .OLD or .FUK name that is taken is never replaced: the user's own file
// of that name, and the .OLD copy an earlier restore of the same records
// made of the user's original, both survive a repeated restore; the
// restored data takes the next free name.
TEST_F(RestorePlaces, ARepeatedRestoreKeepsEveryFileTheUserHad) {
    const struct {
        const char* style;
        const char* taken;  // the user's own file at a companion name
        QMap<QString, QByteArray> after;
    } rows[] = {
        {"000", "a.txt.OLD",
         {{"a.txt", "alpha"}, {"a.txt.OLD", "my own .OLD"}, {"a.txt.OLD(1)", "mine"},
          {"a.txt.OLD(2)", "alpha"}, {"sub/f.txt", "in sub"}, {"sub/f.txt.OLD", "in sub"}}},
        {"001", "a.txt.FUK",
         {{"a.txt", "mine"}, {"a.txt.FUK", "my own .FUK"}, {"a.txt.FUK(1)", "alpha"},
          {"a.txt.FUK(2)", "alpha"}, {"sub/f.txt", "in sub"}, {"sub/f.txt.FUK", "in sub"}}},
    };
    int n = 0;
    for (const Job& j : jobs) {
        for (const auto& row : rows) {
            SCOPED_TRACE(QString("%1, style %2").arg(j.what, row.style).toStdString());
            const QString out = home + "/again" + QString::number(n++);
            writeFile(out + "/a.txt", "mine");
            writeFile(out + "/" + row.taken, "my own ." + QByteArray(row.taken).right(3));
            dialogs.requests.clear();
            EXPECT_EQ(run(j.op, home + j.source, out, row.style), 0);
            EXPECT_EQ(run(j.op, home + j.source, out, row.style), 0);
            EXPECT_TRUE(messages().isEmpty());
            EXPECT_EQ(tree(out), row.after);
        }
    }
}

// An .an9 tree restored into a folder inside itself that holds records of
// it (also reached through a link) would leave those records out as the
// job's own output: refused before anything is written, naming the
// destination. Into a new folder inside it, or into its own folder, it
// restores as before.
TEST_F(RestorePlaces, AnNTypeRestoreIntoItsOwnRecordsIsRefused) {
    ASSERT_TRUE(QFile::link(home + "/enc/sub", home + "/lnk"));
    const QMap<QString, QByteArray> before = tree(home + "/enc");
    for (const QString& dest : {home + "/enc/sub", home + "/lnk"}) {
        SCOPED_TRACE(dest.toStdString());
        dialogs.requests.clear();
        EXPECT_EQ(run(1, home + "/enc", dest), 1);
        EXPECT_EQ(messages(), QStringList{messages::restoreInsideRecordTree(dest)});
        EXPECT_EQ(tree(home + "/enc"), before);
    }
    const QMap<QString, QByteArray> all{{"a.txt", "alpha"}, {"sub/f.txt", "in sub"}};
    dialogs.requests.clear();
    EXPECT_EQ(run(1, home + "/enc", home + "/enc/new"), 0);
    EXPECT_EQ(tree(home + "/enc/new"), all);
    EXPECT_EQ(run(1, home + "/enc", home + "/enc"), 0);
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(readFile(home + "/enc/a.txt"), "alpha");
    EXPECT_EQ(readFile(home + "/enc/sub/f.txt"), "in sub");
}
