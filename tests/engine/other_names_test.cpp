// Encryption jobs with deletion on, where a file has other names or another
// actor is at work: links into the source, a save inside it, two source
// folders into one save, hard links, a file that grows while it is read,
// a second job at the same new container, a mount point as the source.
// Every job ends with nothing lost (each file the user had is still there
// as it is, or comes back from the saves) and nothing written outside the
// job's folders; a job that keeps a file says so with a non-zero status and
// a message that names it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "temp_home.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace engine;
using testsupport::filesBelow;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("秘密 pass");

void setModified(const QString& path, time_t when) {
    const utimbuf t{when, when};
    ::utime(QFile::encodeName(path).constData(), &t);
}

// One job of a row.
struct Job {
    Job(int o, const QString& from, const QString& to, int16_t del = 1, const QString& type = {},
        const QString& digits = {}, const QString& pw = Password, const QString& excluded = {},
        bool compress = false)
        : op(o), source(from), save(to), afterDel(del), encodeType(type), noType(digits),
          password(pw), noExtention(excluded), lha(compress) {}
    int op;  // 0 N type, 2 container
    QString source, save;
    int16_t afterDel;
    QString encodeType, noType;
    QString password;
    QString noExtention;
    bool lha;
};

// A row: what was made and run before, the job under test, and what to
// check afterwards.
struct Expect {
    explicit Expect(const Job& j) : job(j) {}
    Job job;                 // run by the table
    int16_t status = 0;      // its status
    QString message;         // its one message, "" for none
    // Every plain file the user had, by absolute path; each is either still
    // there with these contents, or restored from a save at its path below
    // root.
    QString root;
    QMap<QString, QByteArray> plain;
    // Saves to restore (an .an9 tree or a container), with their password.
    QList<QPair<QString, QString>> saves;
    // Files outside the job's folders that must be left as they are.
    QMap<QString, QByteArray> outside;
    std::function<void()> during;  // installed as the record bar's hook
    std::function<void()> after;   // more checks once the job has run
};

Expect expect(const Job& job, int16_t status, const QString& message, const QString& root,
              const QMap<QString, QByteArray>& plain) {
    Expect e{job};
    e.status = status;
    e.message = message;
    e.root = root;
    e.plain = plain;
    return e;
}

class OtherNames : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    void TearDown() override {
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    int16_t run(const Job& j) {
        QString op = QString::number(j.op);
        return InterFace().EncodeForFile(j.source, j.save, j.password, j.lha, j.afterDel,
                                         j.encodeType, op, QString(), j.noExtention, j.noType,
                                         QString());
    }
    // The files below root as they are now, by absolute path.
    static QMap<QString, QByteArray> plainFiles(const QString& root) {
        QMap<QString, QByteArray> out;
        for (const auto& [rel, data] : filesBelow(root).asKeyValueRange()) out.insert(root + "/" + rel, data);
        return out;
    }
    void check(const Expect& e, const QString& restoreBase) {
        QList<QMap<QString, QByteArray>> restored;
        int n = 0;
        for (const auto& [save, password] : e.saves) {
            const QString out = restoreBase + "-out" + QString::number(n++);
            QString op = save.toUpper().endsWith(".AF9") ? "3" : "1";
            ASSERT_EQ(InterFace().EncodeForFile(save, out, password, false, 0, "000", op,
                                                QString(), QString(), QString(), QString()),
                      0)
                << save.toStdString();
            restored << filesBelow(out);
        }
        for (const auto& [path, data] : e.plain.asKeyValueRange()) {
            if (QFileInfo(path).isFile() && readFile(path) == data) continue;
            const QString rel = path.mid(e.root.size() + 1);
            const bool back = std::any_of(restored.begin(), restored.end(), [&](const auto& t) {
                return t.value(rel) == data || t.value(rel + ".OLD") == data;
            });
            EXPECT_TRUE(back) << "lost: " << path.toStdString();
        }
        for (const auto& [path, data] : e.outside.asKeyValueRange())
            EXPECT_EQ(readFile(path), data) << "changed outside: " << path.toStdString();
    }
    QString home;
    platform::FakeDialogs dialogs;
    RecordingProgressWindow window;
};

void hardLink(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).path());
    ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

// A folder bound onto another (as root where the sandbox allows it); gone
// again on destruction.
struct BindMount {
    QString point;
    bool active = false;
    BindMount(const QString& from, const QString& to) : point(to) {
        QDir().mkpath(to);
        active = ::mount(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(),
                         nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (active) ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    }
};

}  // namespace

TEST_F(OtherNames, JobsKeepEveryFileThroughOtherNamesAndOtherActors) {
    struct Case {
        const char* what;
        // Makes the files below dir and runs what comes before the job.
        std::function<Expect(const QString& dir)> make;
    };
    std::vector<Case> cases = {
        {"container reached through a link into its own source",
         [this](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/sub/b.txt", "b");
             QFile::link(s, dir + "/link");
             const QString box = dir + "/link/box.AF9";
             EXPECT_EQ(run(Job{2, s, box, 0}), 0);
             writeFile(s + "/c.txt", "c");
             Expect e = expect(Job{2, s, box, 1}, 0, {}, s, plainFiles(s));
             e.plain.remove(s + "/box.AF9");
             e.saves = {{box, Password}};
             e.after = [s] {
                 // The sources are gone, the container stays.
                 EXPECT_EQ(QDir(s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                           QStringList{"box.AF9"});
             };
             return e;
         }},
        {"save folder reached through a link into the source",
         [this](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/sub/b.txt", "b");
             QFile::link(s, dir + "/link");
             EXPECT_EQ(run(Job{0, s, dir + "/link/enc", 0}), 0);
             writeFile(s + "/c.txt", "c");
             Expect e = expect(Job{0, s, dir + "/link/enc", 1}, 0, {}, s, plainFiles(s));
             for (const QString& f : e.plain.keys())
                 if (f.startsWith(s + "/enc/")) e.plain.remove(f);
             e.saves = {{s + "/enc", Password}};
             return e;
         }},
        {"save folder inside the source holding a file of the user, mirroring on",
         [](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/sub/b.txt", "mine, never encrypted");
             // Digit 2 mirrors, digit 6 deletes with a two-character mode.
             Expect e = expect(Job{0, s, s + "/sub", 1, "01", "010002"}, 0, {}, s, plainFiles(s));
             e.saves = {{s + "/sub", Password}};
             return e;
         }},
        {"the same through a link to the save folder",
         [](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/sub/b.txt", "mine, never encrypted");
             QFile::link(s + "/sub", dir + "/link");
             Expect e = expect(Job{0, s, dir + "/link", 1, "01", "010002"}, 0, {}, s, plainFiles(s));
             e.saves = {{s + "/sub", Password}};
             return e;
         }},
        {"save folder that is the source under another name, plain copies on",
         [](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "filtered out, copied plain");
             writeFile(s + "/b.doc", "b");
             QFile::link(s, dir + "/link");
             // Filter on (digit 8), rejected files copied plain (digit 9),
             // deletion with a two-character mode (digit 6).
             Expect e = expect(Job{0, s, dir + "/link", 1, "00", "000002011", Password, ".TXT"}, 0,
                               {}, s, plainFiles(s));
             e.saves = {{s, Password}};
             e.after = [s] { EXPECT_EQ(readFile(s + "/a.txt"), "filtered out, copied plain"); };
             return e;
         }},
        {"two source folders with a same-named file into one save folder",
         [this](const QString& dir) {
             const QString p2019 = dir + "/p2019", p2020 = dir + "/p2020", enc = dir + "/enc";
             writeFile(p2019 + "/IMG_0001.JPG", patternBytes(5000, '9'));
             writeFile(p2020 + "/IMG_0001.JPG", patternBytes(7000, '0'));
             setModified(p2020 + "/IMG_0001.JPG", time(nullptr) - 3600);  // older than the save
             const QByteArray photo2019 = readFile(p2019 + "/IMG_0001.JPG");
             // Earlier save files are kept under generation names (digits 6
             // and 15), so the 2019 photo stays restorable.
             const QString keep = "000003000000001";
             EXPECT_EQ(run(Job{0, p2019, enc, 1, "0", keep}), 0);
             EXPECT_FALSE(QFileInfo::exists(p2019));
             Expect e = expect(Job{0, p2020, enc, 1, "0", keep}, 0, {}, p2020, plainFiles(p2020));
             e.saves = {{enc, Password}};
             e.after = [this, dir, enc, photo2019] {
                 QDir().mkpath(dir + "/y2019");
                 ASSERT_TRUE(QFile::rename(enc + "/IMG_0001.JPG.an9(1)", dir + "/y2019/IMG_0001.JPG.an9"));
                 EXPECT_EQ(run(Job{1, dir + "/y2019", dir + "/back2019", 0}), 0);
                 EXPECT_EQ(readFile(dir + "/back2019/IMG_0001.JPG"), photo2019);
             };
             return e;
         }},
        {"a folder link planted in the save tree",
         [this](const QString& dir) {
             const QString s = dir + "/s", enc = dir + "/enc";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/sub/b.txt", "b");
             EXPECT_EQ(run(Job{0, s, enc, 0}), 0);
             writeFile(s + "/sub/b.txt", "b, changed");
             writeFile(dir + "/outside/b.txt.an9", "not the job's");
             QDir(enc + "/sub").removeRecursively();
             QFile::link(dir + "/outside", enc + "/sub");
             Expect e = expect(Job{0, s, enc, 1, "1"}, 1, messages::saveFolderIsLink(enc + "/sub"), s,
                               plainFiles(s));
             e.outside = {{dir + "/outside/b.txt.an9", "not the job's"}};
             e.after = [s] { EXPECT_EQ(readFile(s + "/sub/b.txt"), "b, changed"); };
             return e;
         }},
        {"a pipe at the name of a plain copy",
         [](const QString& dir) {
             const QString s = dir + "/s", enc = dir + "/enc";
             writeFile(s + "/x.an9", "encrypted elsewhere");
             QDir().mkpath(enc);
             EXPECT_EQ(::mkfifo(QFile::encodeName(enc + "/x.an9").constData(), 0600), 0);
             // Already encrypted files are copied as they are (digit 6).
             Expect e = expect(Job{0, s, enc, 1, "0", "000001"}, 1,
                               messages::containerNotAFile(enc + "/x.an9"), s, plainFiles(s));
             e.after = [enc] {
                 struct stat st {};
                 EXPECT_EQ(::lstat(QFile::encodeName(enc + "/x.an9").constData(), &st), 0);
                 EXPECT_TRUE(S_ISFIFO(st.st_mode));
             };
             return e;
         }},
        {"a file and its name with \".an9\", plain copies on",
         [](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a", "plain a");
             writeFile(s + "/a.an9", "encrypted elsewhere");
             // Already encrypted files copied as they are (digit 6): the copy
             // of a.an9 and the save file of a would share one name.
             return expect(Job{0, s, dir + "/enc", 1, "00", "000003"}, 1,
                           messages::saveNamesMeet({s + "/a", s + "/a.an9"}), s, plainFiles(s));
         }},
        {"a save file removed by another job while the job runs",
         [this](const QString& dir) {
             const QString s = dir + "/s", enc = dir + "/enc";
             writeFile(s + "/a.txt", "a");
             writeFile(s + "/b.log", patternBytes(3 * 1024 * 1024, 'b'));
             Expect e = expect(Job{0, s, enc, 1}, 50,
                               messages::saveChanged(s + "/a.txt", enc + "/a.txt.an9"), s, plainFiles(s));
             auto once = std::make_shared<bool>(false);
             e.during = [this, enc, once] {
                 if (*once || window.fileLines.value(window.fileLines.size() - 1) != "b.log") return;
                 *once = true;
                 ASSERT_TRUE(QFile::remove(enc + "/a.txt.an9"));
             };
             e.saves = {{enc, Password}};
             e.after = [s, once] {
                 EXPECT_TRUE(*once);
                 EXPECT_EQ(readFile(s + "/a.txt"), "a");
             };
             return e;
         }},
        {"a file rewritten between runs, its time put back",
         [this](const QString& dir) {
             const QString s = dir + "/s", enc = dir + "/enc";
             writeFile(s + "/vol.img", patternBytes(4096, 'A'));
             setModified(s + "/vol.img", 1700000000);
             EXPECT_EQ(run(Job{0, s, enc, 0, "0"}), 0);
             writeFile(s + "/vol.img", patternBytes(4096, 'B'));
             setModified(s + "/vol.img", 1700000000);
             // Size and time match the save, its contents do not: with
             // deletion on, the file is encrypted again first, and the
             // earlier save, whose contents differ, is kept and named.
             Expect e = expect(Job{0, s, enc, 1, "0"}, 0,
                               messages::earlierSavesKept({enc + "/vol.img.an9 → vol.img.an9(1)"}), s,
                               plainFiles(s));
             e.saves = {{enc, Password}};
             e.after = [s, enc] {
                 EXPECT_FALSE(QFileInfo::exists(s + "/vol.img"));
                 EXPECT_TRUE(QFileInfo::exists(enc + "/vol.img.an9(1)"));
             };
             return e;
         }},
        {"two source folders into one save folder, the second file newer",
         [this](const QString& dir) {
             const QString p2019 = dir + "/Photos", p2020 = dir + "/2020/Photos", enc = dir + "/enc";
             writeFile(p2019 + "/IMG_0001.JPG", patternBytes(5000, '9'));
             setModified(p2019 + "/IMG_0001.JPG", time(nullptr) - 400 * 86400);
             writeFile(p2020 + "/IMG_0001.JPG", patternBytes(7000, '0'));
             setModified(p2020 + "/IMG_0001.JPG", time(nullptr) - 30 * 86400);
             const QByteArray photo2019 = readFile(p2019 + "/IMG_0001.JPG");
             EXPECT_EQ(run(Job{0, p2019, enc, 1}), 0);
             EXPECT_FALSE(QFileInfo::exists(p2019));
             const QString kept = enc + "/IMG_0001.JPG.an9(1)";
             Expect e = expect(Job{0, p2020, enc, 1}, 0,
                               messages::earlierSavesKept({enc + "/IMG_0001.JPG.an9 → IMG_0001.JPG.an9(1)"}), p2020,
                               plainFiles(p2020));
             e.saves = {{enc, Password}};
             e.after = [this, dir, kept, photo2019] {
                 QDir().mkpath(dir + "/y2019");
                 ASSERT_TRUE(QFile::rename(kept, dir + "/y2019/IMG_0001.JPG.an9"));
                 EXPECT_EQ(run(Job{1, dir + "/y2019", dir + "/back2019", 0}), 0);
                 EXPECT_EQ(readFile(dir + "/back2019/IMG_0001.JPG"), photo2019);
             };
             return e;
         }},
        {"hard link inside the source, secure deletion",
         [](const QString& dir) {
             const QString s = dir + "/s";
             writeFile(s + "/a.txt", "twice named");
             hardLink(s + "/a.txt", s + "/sub/a2.txt");
             // Both names are the job's: the contents go with the last one.
             Expect e = expect(Job{0, s, dir + "/enc", 3}, 0, {}, s, plainFiles(s));
             e.saves = {{dir + "/enc", Password}};
             e.after = [s] { EXPECT_FALSE(QFileInfo::exists(s)); };
             return e;
         }},
        {"a second job with another password at the same new container",
         [this](const QString& dir) {
             writeFile(dir + "/one/a.txt", patternBytes(2 * 1024 * 1024, 'a'));
             writeFile(dir + "/two/b.txt", "b");
             const QString box = dir + "/box.AF9";
             // (The second job's file comes back from the container by its
             // name below its own folder.)
             Expect e = expect(Job{2, dir + "/one", box, 1}, 6, messages::containerOtherPassword(box),
                      dir + "/two", plainFiles(dir));
             // While the job reads its file, the second one makes the
             // container.
             auto once = std::make_shared<bool>(false);
             e.during = [this, dir, box, once] {
                 if (*once) return;
                 *once = true;
                 EXPECT_EQ(run(Job{2, dir + "/two", box, 1, "", "", "second"}), 0);
             };
             e.saves = {{box, "second"}};
             e.after = [dir, once] {
                 EXPECT_TRUE(*once);
                 EXPECT_TRUE(QFileInfo::exists(dir + "/one/a.txt"));
             };
             return e;
         }},
    };
    // A save named as the single source file, or as another name of it:
    // nothing can be stored, which the job says; the file stays where it is.
    for (int op : {0, 2}) {
        const int16_t refused = op == 0 ? 1 : 10;
        cases.push_back({"save named as the single source file", [op, refused](const QString& dir) {
            writeFile(dir + "/a.txt", "a");
            Expect e = expect(Job{op, dir + "/a.txt", dir + "/a.txt", 1}, refused,
                              messages::containerIsSource(dir + "/a.txt"), dir, plainFiles(dir));
            e.after = [dir] { EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"a.txt"}); };
            return e;
        }});
        cases.push_back({"save name a hard link to the single source file", [op, refused](const QString& dir) {
            writeFile(dir + "/a.txt", "a");
            hardLink(dir + "/a.txt", dir + "/h.save");
            return expect(Job{op, dir + "/a.txt", dir + "/h.save", 1}, refused,
                          messages::containerIsSource(dir + "/h.save"), dir, plainFiles(dir));
        }});
    }
    // Kinds of deletion against a hard link outside and a file that grows
    // while it is read, for both job types.
    for (int op : {0, 2}) {
        for (int16_t kind : {1, 2, 3}) {
            cases.push_back({"hard link outside the source", [op, kind](const QString& dir) {
                const QString s = dir + "/s";
                writeFile(s + "/report.txt", "the report");
                writeFile(s + "/z.txt", "z");
                hardLink(s + "/report.txt", dir + "/backup/report.txt");
                const QString save = dir + (op == 0 ? "/enc" : "/box.AF9");
                // The plain deletion removes the name; wiping is refused.
                Expect e = expect(Job{op, s, save, kind}, int16_t(kind == 1 ? 0 : 50),
                         kind == 1 ? QString() : messages::sourceHasOtherNames(s + "/report.txt"),
                         s, plainFiles(s));
                e.outside = {{dir + "/backup/report.txt", "the report"}};
                e.saves = {{save, Password}};
                e.after = [s, kind] {
                    EXPECT_EQ(QFileInfo::exists(s + "/report.txt"), kind != 1);
                };
                return e;
            }});
        }
        cases.push_back({"a file rewritten in place, its time put back, while it is read",
                         [this, op](const QString& dir) {
            const QString s = dir + "/s";
            writeFile(s + "/a.txt", "a");
            const QByteArray before = patternBytes(3 * 1024 * 1024, 'v');
            writeFile(s + "/vol.img", before);
            setModified(s + "/vol.img", 1700000000);
            const QString save = dir + (op == 0 ? "/enc" : "/box.AF9");
            Expect e = expect(Job{op, s, save, 3}, 50, messages::sourceChanged(s + "/vol.img"), s, {});
            auto once = std::make_shared<bool>(false);
            const QByteArray after = patternBytes(3 * 1024 * 1024, 'w');
            e.during = [this, s, once, after] {
                if (*once || window.fileLines.value(window.fileLines.size() - 1) != "vol.img") return;
                *once = true;
                QFile f(s + "/vol.img");
                ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                f.write(after);
                f.close();
                setModified(s + "/vol.img", 1700000000);
            };
            e.saves = {{save, Password}};
            e.after = [s, once, after] {
                EXPECT_TRUE(*once);
                EXPECT_EQ(readFile(s + "/vol.img"), after);
            };
            e.plain = {{s + "/a.txt", "a"}, {s + "/vol.img", after}};
            return e;
        }});
        cases.push_back({"a file that grows while it is read", [this, op](const QString& dir) {
            const QString s = dir + "/s";
            writeFile(s + "/a.txt", "a");
            writeFile(s + "/grows.log", patternBytes(3 * 1024 * 1024, 'g'));
            const QString save = dir + (op == 0 ? "/enc" : "/box.AF9");
            Expect e = expect(Job{op, s, save, 3}, 50, messages::sourceChanged(s + "/grows.log"), s, {});
            auto once = std::make_shared<bool>(false);
            e.during = [this, s, once] {
                if (*once || window.fileLines.value(window.fileLines.size() - 1) != "grows.log") return;
                *once = true;
                QFile f(s + "/grows.log");
                f.open(QIODevice::Append);
                f.write(patternBytes(1024 * 1024, 'h'));
            };
            e.saves = {{save, Password}};
            e.after = [s, once, this] {
                EXPECT_TRUE(*once);
                EXPECT_EQ(QFileInfo(s + "/grows.log").size(), 4 * 1024 * 1024);
            };
            // What the user has once the other writer is done.
            QByteArray grown = readFile(s + "/grows.log") + patternBytes(1024 * 1024, 'h');
            e.plain = {{s + "/a.txt", "a"}, {s + "/grows.log", grown}};
            return e;
        }});
    }
    // A link (dangling), a pipe or a folder at a work name: planted before
    // the job, the job writes under another name; put in place of the work
    // file while the job writes it, the job stops and names it. Nothing is
    // written outside, and the save never becomes a link.
    enum Planted { Link, Pipe, Folder };
    const auto plant = [](Planted kind, const QString& at, const QString& elsewhere) {
        QDir().mkpath(QFileInfo(at).path());
        if (kind == Link) ASSERT_TRUE(QFile::link(elsewhere, at));
        if (kind == Pipe) ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        if (kind == Folder) ASSERT_TRUE(QDir().mkpath(at));
    };
    const auto isKind = [](Planted kind, const QString& at) {
        struct stat st {};
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0) return false;
        return kind == Link ? S_ISLNK(st.st_mode) : kind == Pipe ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode);
    };
    for (int op : {0, 2}) {
        for (Planted kind : {Link, Pipe, Folder}) {
            cases.push_back({"something planted at the first work name before the job",
                             [op, kind, plant, isKind](const QString& dir) {
                const QString s = dir + "/s", elsewhere = dir + "/elsewhere/x";
                writeFile(s + "/a.txt", "a");
                QDir().mkpath(dir + "/elsewhere");
                const QString save = op == 0 ? dir + "/enc" : dir + "/box.AF9";
                const QString work = op == 0 ? save + "/a.txt.an9.~1" : save + ".~1";
                plant(kind, work, elsewhere);
                Expect e = expect(Job{op, s, save, 1}, 0, {}, s, plainFiles(s));
                e.saves = {{save, Password}};
                e.after = [=] {
                    EXPECT_TRUE(isKind(kind, work));
                    EXPECT_FALSE(QFileInfo::exists(elsewhere));
                    const QString made = op == 0 ? save + "/a.txt.an9" : save;
                    EXPECT_TRUE(QFileInfo(made).isFile() && !QFileInfo(made).isSymLink());
                };
                return e;
            }});
            cases.push_back({"something put in place of the work file while the job writes it",
                             [this, op, kind, plant, isKind](const QString& dir) {
                const QString s = dir + "/s", elsewhere = dir + "/elsewhere/x";
                writeFile(s + "/big.bin", patternBytes(3 * 1024 * 1024, 'q'));
                QDir().mkpath(dir + "/elsewhere");
                const QString save = op == 0 ? dir + "/enc" : dir + "/box.AF9";
                const QString work = op == 0 ? save + "/big.bin.an9.~1" : save + ".~1";
                Expect e = expect(Job{op, s, save, 1}, int16_t(op == 0 ? 1 : 10),
                                  messages::workFileReplaced(work), s, plainFiles(s));
                auto once = std::make_shared<bool>(false);
                e.during = [=] {
                    if (*once || !QFileInfo(work).isFile()) return;
                    *once = true;
                    ASSERT_TRUE(QFile::remove(work));
                    plant(kind, work, elsewhere);
                };
                e.after = [=] {
                    EXPECT_TRUE(*once);
                    EXPECT_TRUE(isKind(kind, work));  // named and left
                    EXPECT_FALSE(QFileInfo::exists(elsewhere));
                    const QString made = op == 0 ? save + "/big.bin.an9" : save;
                    EXPECT_FALSE(QFileInfo(made).isSymLink());
                    EXPECT_FALSE(QFileInfo::exists(made));
                    if (kind == Folder) QDir(work).removeRecursively();
                    else QFile::remove(work);
                };
                return e;
            }});
        }
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(n));
        const QString dir = home + "/row" + QString::number(n++);
        QDir().mkpath(dir);
        dialogs.requests.clear();
        const Expect e = c.make(dir);
        dialogs.requests.clear();
        if (e.during) window.onRecordBar = [&](int percent) {
            if (percent < 100) e.during();
        };
        const int16_t status = run(e.job);
        window.onRecordBar = nullptr;
        EXPECT_EQ(status, e.status);
        // One message at most, the one that names the file.
        EXPECT_EQ(dialogs.requests.size(), e.message.isEmpty() ? 0 : 1);
        if (!dialogs.requests.isEmpty()) {
            // (Stored files after the one named are named as kept too.)
            EXPECT_TRUE(dialogs.requests[0].text.startsWith(e.message))
                << qPrintable(dialogs.requests[0].text) << "\n" << qPrintable(e.message);
        }
        if (e.after) e.after();
        check(e, dir);
    }
}

// A mount point as the source: its files stay, and the job says so.
TEST_F(OtherNames, AMountPointAsTheSourceKeepsItsFilesAndSaysSo) {
    const QString real = home + "/stick", point = home + "/media/stick";
    writeFile(real + "/a.txt", "on the stick");
    BindMount mount(real, point);
    if (!mount.active) GTEST_SKIP() << "no bind mount here (needs root in a mount-capable sandbox)";
    for (int op : {0, 2}) {
        SCOPED_TRACE(op);
        dialogs.requests.clear();
        const QString save = home + (op == 0 ? "/enc" : "/box.AF9");
        EXPECT_EQ(run(Job{op, point, save, 1}), 50);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text, messages::sourceIsDriveRoot(point));
        EXPECT_EQ(readFile(point + "/a.txt"), "on the stick");
        // Through a link to it as well.
        QFile::link(point, home + "/stick-link" + QString::number(op));
        dialogs.requests.clear();
        EXPECT_EQ(run(Job{op, home + "/stick-link" + QString::number(op), save + "2", 1}), 50);
        EXPECT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(readFile(point + "/a.txt"), "on the stick");
    }
}

// A save file counts as up to date only when it was made from this very
// file: an unchanged file is passed over (its save stays as it is, also a
// compressed one), a same-named file of another folder is encrypted, even
// when it is older than the save. The save it replaces was made from a file
// changed after this one, so it is no earlier save of it: with the first
// folder's source deleted it is that file's only copy, and it keeps a
// generation name.
TEST_F(OtherNames, ASaveIsUpToDateOnlyWhenItWasMadeFromThisFile) {
    for (bool lha : {false, true}) {
        SCOPED_TRACE(lha ? "compressed" : "plain");
        dialogs.requests.clear();
        const QString dir = home + (lha ? "/z" : "/p");
        const QString enc = dir + "/enc";
        writeFile(dir + "/one/IMG_0001.JPG", patternBytes(5000, '1'));
        writeFile(dir + "/two/IMG_0001.JPG", patternBytes(5000, '2'));  // same size
        ASSERT_EQ(run(Job{0, dir + "/one", enc, 0, "0", {}, Password, {}, lha}), 0);
        const QByteArray save = readFile(enc + "/IMG_0001.JPG.an9");
        ASSERT_EQ(run(Job{0, dir + "/one", enc, 1, "0", {}, Password, {}, lha}), 0);
        EXPECT_EQ(readFile(enc + "/IMG_0001.JPG.an9"), save);
        EXPECT_FALSE(QFileInfo::exists(dir + "/one/IMG_0001.JPG"));
        EXPECT_TRUE(dialogs.requests.isEmpty());
        // Same name and size, another time, older than the save.
        setModified(dir + "/two/IMG_0001.JPG", time(nullptr) - 3600);
        ASSERT_EQ(run(Job{0, dir + "/two", enc, 1, "0", {}, Password, {}, lha}), 0);
        EXPECT_FALSE(QFileInfo::exists(dir + "/two/IMG_0001.JPG"));
        const QString kept = enc + "/IMG_0001.JPG.an9(1)";
        EXPECT_EQ(readFile(kept), save);
        ASSERT_EQ(dialogs.requests.size(), 1);
        EXPECT_EQ(dialogs.requests[0].text,
                  messages::earlierSavesKept({enc + "/IMG_0001.JPG.an9 → IMG_0001.JPG.an9(1)"}));
        ASSERT_EQ(run(Job{1, enc, dir + "/out", 0}), 0);
        EXPECT_EQ(readFile(dir + "/out/IMG_0001.JPG"), patternBytes(5000, '2'));
        // The kept one restores the first folder's photo.
        writeFile(dir + "/gen/IMG_0001.JPG.an9", readFile(kept));
        ASSERT_EQ(run(Job{1, dir + "/gen", dir + "/out1", 0}), 0);
        EXPECT_EQ(readFile(dir + "/out1/IMG_0001.JPG"), patternBytes(5000, '1'));
    }
}

// What stands at a save name and was made from no earlier state of the
// file now encrypted is never replaced: a record of another password, a
// file that is no record. It keeps a generation name and the user is told;
// a save of this file's earlier state is replaced as before.
TEST_F(OtherNames, ASaveOfAnotherFileIsKeptWhenItsNameIsTaken) {
    struct Row {
        const char* what;
        std::function<void(const QString& enc)> before;
        bool kept;
        bool opens = true;  // the kept save opens with the restore's password
    };
    const QString src = home + "/src";
    const Row rows[] = {
        {"another password's save",
         [&](const QString& enc) {
             writeFile(home + "/other/a.txt", "someone else's");
             ASSERT_EQ(run(Job{0, home + "/other", enc, 0, "1", {}, "other"}), 0);
         },
         true, false},
        {"no record", [&](const QString& enc) { writeFile(enc + "/a.txt.an9", "mine, not a record"); },
         true},
        {"this file's earlier save",
         [&](const QString& enc) {
             writeFile(src + "/a.txt", "earlier");
             setModified(src + "/a.txt", time(nullptr) - 3600);
             ASSERT_EQ(run(Job{0, src, enc, 0, "1"}), 0);
         },
         false},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString enc = home + "/enc" + QString::number(++n);
        row.before(enc);
        const QByteArray old = readFile(enc + "/a.txt.an9");
        dialogs.requests.clear();
        writeFile(src + "/a.txt", "now");
        ASSERT_EQ(run(Job{0, src, enc, 0, "1"}), 0);
        EXPECT_EQ(readFile(enc + "/a.txt.an9(1)"), row.kept ? old : QByteArray());
        EXPECT_EQ(dialogs.requests.size(), row.kept ? 1 : 0);
        // The restore names a kept save this password does not open; one
        // that is no record comes back as it is.
        dialogs.requests.clear();
        const bool closed = row.kept && !row.opens;
        ASSERT_EQ(run(Job{1, enc, home + "/out" + QString::number(n), 0}), closed ? 1 : 0);
        EXPECT_EQ(readFile(home + "/out" + QString::number(n) + "/a.txt"), "now");
        if (closed)
            EXPECT_EQ(dialogs.requests.value(0).text, messages::keptSavesNotRestored({enc + "/a.txt.an9(1)"}));
        if (row.kept && !closed)
            EXPECT_EQ(readFile(home + "/out" + QString::number(n) + "/a.txt.an9(1)"), old);
    }
}

// A link to a folder inside the source is left out of the job (its files
// are not the source's) and named, also when the job ends with 50 because
// a source had to stay.
TEST_F(OtherNames, ALinkedFolderLeftOutIsNamedWhateverTheEnd) {
    for (int op : {0, 2}) {
        for (const bool pinned : {false, true}) {
            SCOPED_TRACE(std::to_string(op) + (pinned ? ", a source stays" : ""));
            const QString dir = home + "/links" + QString::number(op) + (pinned ? "p" : "");
            const QString s = dir + "/s";
            writeFile(s + "/a.txt", "a");
            writeFile(dir + "/elsewhere/e.txt", "not the source's");
            QFile::link(dir + "/elsewhere", s + "/lnk");
            // A second name outside keeps a wiped source in place (50).
            if (pinned) hardLink(s + "/a.txt", dir + "/backup/a.txt");
            dialogs.requests.clear();
            EXPECT_EQ(run(Job{op, s, dir + (op == 0 ? "/enc" : "/box.AF9"), 3}), pinned ? 50 : 0);
            QStringList texts;
            for (const auto& r : dialogs.requests) texts << r.text;
            EXPECT_TRUE(texts.join("\n").contains(s + "/lnk")) << texts.join("\n").toStdString();
            EXPECT_EQ(readFile(dir + "/elsewhere/e.txt"), "not the source's");
        }
    }
}
