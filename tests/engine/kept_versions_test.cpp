// What the engine keeps under another name comes back through the engine:
// a save file kept under a generation name ("x.an9(1)") restores through
// every restore path, and an earlier version in a container beside the
// newest, each under a numbered name that is free in the destination when
// the file takes it (a file of the user's there is never written over),
// fitted to the longest name a file may have. The message names what was
// written.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engine/restore_names.h"
#include "platform/dialogs.h"
#include "qstring_print.h"
#include "temp_home.h"

#include <utime.h>

using namespace engine;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pw");
const QString Photo = QStringLiteral("IMG_0001.JPG");
// Two photos of one name, size and time from two folders: the 2019 one
// is the earlier save.
const QByteArray Photo2019 = "photo of 2019", Photo2020 = "photo of 2020";

// Relative path -> contents of every regular file below folder.
QMap<QString, QByteArray> tree(const QString& folder) {
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(p.mid(folder.size() + 1), readFile(p));
    }
    return out;
}

class KeptVersions : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    void TearDown() override {
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
    }
    int16_t run(int op, const QString& target, const QString& save, const QString& encodeType = {},
                int16_t afterDel = 0, bool compress = false) {
        QString op2 = QString::number(op);
        return InterFace().EncodeForFile(target, save, Password, compress, afterDel, encodeType, op2,
                                         QString(), QString(), QString(), QString());
    }
    QStringList messages() const {
        QStringList texts;
        for (const auto& r : dialogs.requests) texts << r.text;
        return texts;
    }
    // An .an9 tree where the 2020 photo's save replaced the 2019 one's,
    // which the second job kept as IMG_0001.JPG.an9(1); both sources went.
    QString numberedSaves() {
        const QString enc = home + "/enc";
        for (const auto& [year, data] : {std::pair{"2019", Photo2019}, std::pair{"2020", Photo2020}}) {
            const QString photo = writeFile(home + "/" + year + "/" + Photo, data);
            const utimbuf t{1600000000, 1600000000};
            ::utime(QFile::encodeName(photo).constData(), &t);
            EXPECT_EQ(run(0, home + "/" + year, enc, {}, 1), 0);
        }
        EXPECT_EQ(tree(enc).keys(), (QStringList{Photo + ".an9", Photo + ".an9(1)"}));
        dialogs.requests.clear();
        return enc;
    }
    // A container holding the 2019 photo, and the 2020 one added by a
    // later job under the same name (each compressed first, or not).
    QString containerWithVersions(bool compress = false) {
        const QString box = home + (compress ? "/lha.AF9" : "/box.AF9");
        writeFile(home + "/photos/" + Photo, Photo2019);
        EXPECT_EQ(run(2, home + "/photos", box, {}, 0, compress), 0);
        writeFile(home + "/photos/" + Photo, Photo2020);
        EXPECT_EQ(run(2, home + "/photos", box, {}, 0, compress), 0);
        dialogs.requests.clear();
        return box;
    }
    QString home;
    platform::FakeDialogs dialogs;
    RecordingProgressWindow window;
};

}  // namespace

// A tree as text, for failures.
std::string shown(const QMap<QString, QByteArray>& files) {
    std::string text;
    for (const auto& [name, data] : files.asKeyValueRange())
        text += name.toStdString() + "=" + data.toStdString() + "; ";
    return text;
}

// The generation copy, restored as it lies: the whole tree, the copy alone
// into a folder or to a file name (free, or the user's file there).
TEST_F(KeptVersions, ANumberedSaveRestoresThroughEveryPath) {
    const QString enc = numberedSaves();
    const QString out = home + "/out";
    const QString numbered = enc + "/" + Photo + ".an9(1)";
    const struct {
        const char* what;
        QString source, save;
        QMap<QString, QByteArray> before, after;
        QStringList told;
    } rows[] = {
        {"the tree", enc, out, {}, {{Photo, Photo2020}, {Photo + "(1)", Photo2019}},
         {messages::earlierVersionsRestored({Photo + ".an9(1) → " + Photo + "(1)"})}},
        {"the copy into a folder", numbered, out, {{"x.txt", "mine"}}, {{"x.txt", "mine"}, {Photo + "(1)", Photo2019}},
         {messages::earlierVersionsRestored({Photo + ".an9(1) → " + Photo + "(1)"})}},
        {"the copy to a file name", numbered, out + "/2019.jpg", {}, {{"2019.jpg", Photo2019}}, {}},
        {"the copy to a file name taken", numbered, out + "/2019.jpg", {{"2019.jpg", "mine"}},
         {{"2019.jpg", "mine"}, {"2019.jpg(1)", Photo2019}},
         {messages::earlierVersionsRestored({Photo + ".an9(1) → " + out + "/2019.jpg(1)"})}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        for (const auto& [name, data] : row.before.asKeyValueRange()) writeFile(out + "/" + name, data);
        dialogs.requests.clear();
        EXPECT_EQ(run(1, row.source, row.save, "002"), 0);
        EXPECT_EQ(tree(out), row.after) << shown(tree(out));
        EXPECT_EQ(messages(), row.told) << messages().join("|").toStdString();
    }
    // However many copies came before it: the thousandth restores too.
    ASSERT_TRUE(QFile::rename(numbered, enc + "/" + Photo + ".an9(1000)"));
    QDir(out).removeRecursively();
    EXPECT_EQ(run(1, enc, out, "002"), 0);
    EXPECT_EQ(tree(out), (QMap<QString, QByteArray>{{Photo, Photo2020}, {Photo + "(1000)", Photo2019}}))
        << shown(tree(out));
}

// The user's own IMG_0001.JPG(1) in the destination stays whatever the
// decode style; the earlier version takes the next free name, and a second
// restore finds it there and writes no third copy.
TEST_F(KeptVersions, AUsersNumberedFileIsNeverTakenForAVersion) {
    const QString enc = numberedSaves();
    const QString box = containerWithVersions();
    const QString compressed = containerWithVersions(true);
    const struct {
        const char* what;
        int op;
        QString source;
        QString told;
    } jobs[] = {
        {"a tree of saves", 1, enc,
         messages::earlierVersionsRestored({Photo + ".an9(1) → " + Photo + "(2)"})},
        {"a container", 3, box, messages::olderVersionsRestored({Photo + " → " + Photo + "(2)"})},
        {"a container of compressed records", 3, compressed,
         messages::olderVersionsRestored({Photo + " → " + Photo + "(2)"})},
    };
    int n = 0;
    for (const auto& job : jobs) {
        for (const char* style : {"000", "001", "002", "003"}) {
            SCOPED_TRACE(QString("%1, style %2").arg(job.what, style).toStdString());
            const QString out = home + "/out" + QString::number(n++);
            writeFile(out + "/" + Photo + "(1)", "my own file");
            for (int again = 0; again < 2; ++again) {
                dialogs.requests.clear();
                EXPECT_EQ(run(job.op, job.source, out, style), 0);
                EXPECT_EQ(messages(), QStringList{job.told}) << messages().join("|").toStdString();
                const QMap<QString, QByteArray> now = tree(out);
                SCOPED_TRACE(shown(now));
                EXPECT_EQ(now.value(Photo + "(1)"), "my own file");
                EXPECT_EQ(now.value(Photo + "(2)"), Photo2019);
                EXPECT_EQ(now.value(Photo), Photo2020);
                EXPECT_FALSE(now.contains(Photo + "(3)"));
            }
        }
    }
}

// A tree restored, encrypted back into its saves and restored again (as a
// protected folder's check-out and check-in do): the earlier version now
// also has a save of its own at IMG_0001.JPG(1).an9, and comes back once.
TEST_F(KeptVersions, AVersionAnotherSaveHoldsIsRestoredOnce) {
    const QString enc = numberedSaves();
    ASSERT_EQ(run(1, enc, home + "/out1"), 0);
    ASSERT_EQ(run(0, home + "/out1", enc), 0);
    ASSERT_TRUE(QFileInfo::exists(enc + "/" + Photo + "(1).an9"));
    dialogs.requests.clear();
    ASSERT_EQ(run(1, enc, home + "/out2"), 0);
    EXPECT_EQ(tree(home + "/out2"), (QMap<QString, QByteArray>{{Photo, Photo2020}, {Photo + "(1)", Photo2019}}));
    EXPECT_EQ(messages(),
              QStringList{messages::earlierVersionsRestored({Photo + ".an9(1) → " + Photo + "(1)"})});
}

// The name is looked at again when the file takes it: a file of the
// user's that appears at IMG_0001.JPG(1) while the earlier version is being
// deciphered stays, and the version takes the next name.
TEST_F(KeptVersions, ANameTakenWhileTheVersionIsWrittenStaysTheUsers) {
    const QByteArray big = testsupport::patternBytes(300 * 1024, '9');
    const QString box = home + "/box.AF9";
    writeFile(home + "/photos/" + Photo, big);
    ASSERT_EQ(run(2, home + "/photos", box), 0);
    writeFile(home + "/photos/" + Photo, Photo2020);
    ASSERT_EQ(run(2, home + "/photos", box), 0);
    const QString out = home + "/out";
    bool planted = false;
    window.onRecordBar = [&](int percent) {
        if (planted || percent >= 100) return;
        writeFile(out + "/" + Photo + "(1)", "my own file");
        planted = true;
    };
    dialogs.requests.clear();
    EXPECT_EQ(run(3, box, out, "002"), 0);
    window.onRecordBar = nullptr;
    EXPECT_TRUE(planted);
    EXPECT_EQ(tree(out), (QMap<QString, QByteArray>{
                             {Photo, Photo2020}, {Photo + "(1)", "my own file"}, {Photo + "(2)", big}}));
    EXPECT_EQ(messages(), QStringList{messages::olderVersionsRestored({Photo + " → " + Photo + "(2)"})});
}

// Two versions of a 253-byte name and other.txt in one container: all come
// back, the earlier version under a name cut to fit with its extension and
// number in view, also where a second restore keeps the newest as .OLD or
// writes .FUK beside it.
TEST_F(KeptVersions, VersionsOfALongNameRestoreUnderNamesThatFit) {
    const QString stem = QString(83, QChar(0x6F22));  // 83 kanji, 249 bytes
    const QString name = stem + ".txt";
    ASSERT_EQ(QFile::encodeName(name).size(), 253);
    const QString src = home + "/long";
    writeFile(src + "/" + name, "first version");
    writeFile(src + "/other.txt", "other");
    const QString box = home + "/long.AF9";
    ASSERT_EQ(run(2, src, box), 0);
    writeFile(src + "/" + name, "second version");
    ASSERT_EQ(run(2, src, box), 0);

    const QString numbered = stem.chopped(1) + ".txt(1)";
    const struct {
        const char* style;
        QString companion;  // what a second restore writes beside the newest
    } rows[] = {{"000", stem.chopped(1) + ".txt.OLD"}, {"001", stem.chopped(1) + ".txt.FUK"}};
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.style);
        const QString out = home + "/out" + QString::number(n++);
        QMap<QString, QByteArray> expected{{name, "second version"}, {numbered, "first version"}, {"other.txt", "other"}};
        dialogs.requests.clear();
        ASSERT_EQ(run(3, box, out, row.style), 0);
        EXPECT_EQ(tree(out), expected);
        EXPECT_EQ(messages(), QStringList{messages::olderVersionsRestored({name + " → " + numbered})});

        dialogs.requests.clear();
        ASSERT_EQ(run(3, box, out, row.style), 0) << messages().join("|").toStdString();
        const QMap<QString, QByteArray> again = tree(out);
        SCOPED_TRACE(shown(again));
        EXPECT_EQ(again.value(row.companion), "second version");
        EXPECT_EQ(again.value(numbered), "first version");
        for (const QString& written : again.keys()) EXPECT_LE(QFile::encodeName(written).size(), 255);
    }
}

// Names cut to fit: whole characters from the end of the stem, the
// extension and the suffix kept.
TEST(RestoreNames, ANameTooLongForItsSuffixIsCutInItsStem) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // 4 bytes, two halves in a QString
    const struct {
        QString name, suffix, fitted;
    } rows[] = {
        {"a.txt", "(1)", "a.txt(1)"},
        {QString(83, QChar(0x6F22)) + ".txt", "(12)", QString(82, QChar(0x6F22)) + ".txt(12)"},
        {emoji.repeated(62) + ".b", ".OLD(1)", emoji.repeated(61) + ".b.OLD(1)"},
        {"x." + QString(252, 'e'), "(1)", "x." + QString(250, 'e') + "(1)"},
    };
    for (const auto& row : rows) {
        const QString fitted = nameWithSuffix(row.name, row.suffix);
        EXPECT_EQ(fitted, row.fitted) << row.name.toStdString();
        EXPECT_LE(QFile::encodeName(fitted).size(), NameMaxBytes);
    }
}
