// What the row loop of the encryption wizard and of the password window
// does with an existing save file it moved aside: the old file goes only
// once a row has stored its sources in the new one (also when a source
// could not be removed afterwards, status 50) and the new one holds
// everything the old one held; it comes back when the row wrote nothing.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engineui/drop_password_window.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "undeletable.h"
#include "wizard_test_support.h"

using namespace engineui;
using testsupport::readFile;
using testsupport::writeFile;
using wizardtest::setSetting;

namespace {

const QString F = QStringLiteral("000110000000000000");         // F type
const QString FDelete = QStringLiteral("000100100000000000");   // F type, deletion on

class RowOutputs : public ::testing::Test {
protected:
    void SetUp() override { home = testsupport::tempHome(); }
    void TearDown() override {
        if (PassFrm* p = PassFrm::loaded()) p->unload();
        if (Wizard01* w = Wizard01::loaded()) w->unload();
        QCoreApplication::processEvents();
    }
    // An existing container of the save name, holding old.txt.
    QByteArray oldContainer(const QString& box) {
        writeFile(home + "/old/old.txt", "from the old container");
        EXPECT_EQ(runEncryptRows({{home + "/old/old.txt", box, "", "", F}}, "pw"), 0);
        return readFile(box);
    }
    // Relative path -> contents of every file the container restores.
    QMap<QString, QByteArray> restored(const QString& box, const QString& out,
                                       const QString& password = "pw") {
        EXPECT_EQ(runDecryptRows({{box, out + "/"}}, password, true), 0);
        QMap<QString, QByteArray> files;
        QDirIterator it(out, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            files.insert(p.mid(out.size() + 1), readFile(p));
        }
        return files;
    }
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QString home;
    platform::FakeDialogs dialogs;
};

// The two row loops: the wizard's start and the password window's.
struct Loop {
    const char* what;
    std::function<int16_t(const EncryptRow&)> run;
};

const Loop loops[] = {
    {"encryption wizard",
     [](const EncryptRow& row) -> int16_t {
         Wizard01* w = Wizard01::instance();
         w->appendRow(row);
         w->Text1->setText("pw");
         w->Text2->setText("pw");
         w->startClicked();
         // The wizard closes after success and stays after a failure.
         const bool failed = Wizard01::loaded() != nullptr;
         if (failed) w->unload();
         QCoreApplication::processEvents();
         return failed ? -1 : 0;
     }},
    {"password window",
     [](const EncryptRow& row) -> int16_t {
         Wizard01::instance()->appendRow(row);
         PassFrm* p = PassFrm::instance();
         p->Text1->setText("pw");
         p->Text2->setText("pw");
         p->startClicked();
         const bool failed = PassFrm::loaded() != nullptr;
         if (failed) p->unload();
         if (Wizard01* w = Wizard01::loaded()) w->unload();
         QCoreApplication::processEvents();
         return failed ? -1 : 0;
     }},
};

}  // namespace

// Status 50: the sources before the undeletable one are gone and live only
// in the new container, which is kept (with the message naming the file).
TEST_F(RowOutputs, AContainerWhoseSourceStaysIsKept) {
    // Deletion method: 0 standard (kind 2), 1 safe (kind 3), 2 DOS (kind 1).
    for (const char* method : {"0", "1", "2"}) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(QString("%1, DELETE-TYPE %2").arg(loop.what, method).toStdString());
            setSetting("DELETE-TYPE", method);
            const QString base = home + "/" + loop.what + method;
            const QString box = base + "/enc/box.AF9";
            const QByteArray old = oldContainer(box);
            const QString s = base + "/s";
            writeFile(s + "/a.txt", "alpha");
            writeFile(s + "/sub/b.txt", "bravo");
            testsupport::Undeletable pinned(s + "/sub/b.txt");
            if (!pinned.active()) GTEST_SKIP() << "no way to make a file undeletable here";
            dialogs.requests.clear();

            EXPECT_EQ(loop.run({s, box, "", "", FDelete}), -1);  // a failure, shown again
            ASSERT_EQ(dialogs.requests.size(), 2);
            EXPECT_EQ(dialogs.requests[0].text, engine::messages::sourceNotDeleted(s + "/sub/b.txt"));
            EXPECT_FALSE(QFileInfo::exists(s + "/a.txt"));
            EXPECT_EQ(readFile(s + "/sub/b.txt"), "bravo");
            // The new container took the old one's place: a.txt comes back.
            // The old one holds old.txt, which the new one does not: it
            // stays, under a name of its own.
            EXPECT_TRUE(readFile(box) != old) << "the old container came back";
            EXPECT_EQ(filesIn(base + "/enc"), (QStringList{"box(1).AF9", "box.AF9"}));
            EXPECT_TRUE(readFile(base + "/enc/box(1).AF9") == old);
            const QMap<QString, QByteArray> expected{{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}};
            EXPECT_EQ(restored(box, base + "/out"), expected);
        }
    }
}

// A row that wrote nothing usable gives the old container back, whole.
TEST_F(RowOutputs, TheOldContainerComesBackWhenNothingWasWritten) {
    setSetting("DELETE-TYPE", "0");
    struct Case {
        const char* what;
        std::function<QString(const QString&)> source;  // made below base
    };
    const Case cases[] = {
        {"a source that is not there (status 1)", [](const QString& b) { return b + "/missing"; }},
        {"a source folder without files (status 0)",
         [](const QString& b) {
             QDir().mkpath(b + "/empty");
             return b + "/empty";
         }},
    };
    for (const Case& c : cases) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(QString("%1, %2").arg(loop.what, c.what).toStdString());
            const QString base = home + "/" + loop.what + QString::number(&c - cases);
            const QString box = base + "/enc/box.AF9";
            const QByteArray old = oldContainer(box);
            loop.run({c.source(base), box, "", "", FDelete});
            EXPECT_TRUE(readFile(box) == old) << "the old container is not back whole";
            EXPECT_EQ(filesIn(base + "/enc"), QStringList{"box.AF9"});
            EXPECT_EQ(restored(box, base + "/out"),
                      (QMap<QString, QByteArray>{{"old.txt", "from the old container"}}));
        }
    }
}

// Replacing a container keeps the old one when it holds a file the new one
// lacks (one whose source is gone), or was made with another password: it
// stays as box(N).AF9, the first free name, and one message says so. An
// old container whose every name is in the new one goes without a word.
TEST_F(RowOutputs, AnOldContainerGoesOnlyWhenTheNewOneHoldsAllOfIt) {
    setSetting("DELETE-TYPE", "0");
    const QMap<QString, QByteArray> both{{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}};
    struct Case {
        const char* what;
        const char* firstPassword;
        bool bPinned;          // the first run cannot remove sub/b.txt (status 50)
        const char* occupied;  // a file of the user's already has that name
        const char* kept;      // the name the old container stays under, or ""
        QMap<QString, QByteArray> inKept;
        QMap<QString, QByteArray> inNew;
    };
    const Case cases[] = {
        {"re-run after a source could not be removed", "pw", true, "box(1).AF9", "box(2).AF9",
         both, {{"sub/b.txt", "bravo"}}},
        {"re-run storing every earlier name", "pw", false, "", "", {}, both},
        {"earlier container of another password", "other", false, "", "box(1).AF9", both, both},
    };
    for (const Case& c : cases) {
        for (const Loop& loop : loops) {
            SCOPED_TRACE(QString("%1, %2").arg(loop.what, c.what).toStdString());
            const QString base = home + "/" + loop.what + QString::number(&c - cases);
            const QString enc = base + "/enc", box = enc + "/box.AF9", s = base + "/s";
            writeFile(s + "/a.txt", "alpha");
            writeFile(s + "/sub/b.txt", "bravo");
            if (*c.occupied) writeFile(enc + "/" + c.occupied, "the user's own");
            {
                std::optional<testsupport::Undeletable> pinned;
                if (c.bPinned) {
                    pinned.emplace(s + "/sub/b.txt");
                    if (!pinned->active()) GTEST_SKIP() << "no way to make a file undeletable here";
                }
                EXPECT_EQ(runEncryptRows({{s, box, "", "", c.bPinned ? FDelete : F}}, c.firstPassword),
                          c.bPinned ? 50 : 0);
            }
            dialogs.requests.clear();

            EXPECT_EQ(loop.run({s, box, "", "", FDelete}), 0);
            QStringList expected{"box.AF9"};
            if (*c.occupied) expected << c.occupied;
            if (*c.kept) expected << c.kept;
            expected.sort();
            EXPECT_EQ(filesIn(enc), expected);
            if (*c.occupied) EXPECT_EQ(readFile(enc + "/" + c.occupied), "the user's own");
            EXPECT_EQ(restored(box, base + "/new"), c.inNew);
            if (!*c.kept) {
                EXPECT_TRUE(dialogs.requests.isEmpty());
                continue;
            }
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_TRUE(dialogs.requests[0].text.contains(enc + "/" + c.kept));
            if (c.bPinned) EXPECT_TRUE(dialogs.requests[0].text.contains("a.txt"));
            EXPECT_EQ(restored(enc + "/" + c.kept, base + "/old", c.firstPassword), c.inKept);
        }
    }
}

// A record file has no names to compare: the old one goes as before, unless
// it was made with another password or is no record at all.
TEST_F(RowOutputs, AnOldRecordFileOfAnotherPasswordOrNoRecordIsKept) {
    const QString N = QStringLiteral("000010000000000000");  // N type
    // The password of the earlier record, or none: a file of the user's that
    // is no record.
    for (const char* first : {"pw", "other", ""}) {
        SCOPED_TRACE(first);
        const QString base = home + "/" + (*first ? first : "mine");
        const QString a = writeFile(base + "/s/a.txt", "alpha");
        const QString saved = base + "/enc/a.txt.AN9";
        if (*first) ASSERT_EQ(runEncryptRows({{a, saved, "", "", N}}, first), 0);
        else writeFile(saved, "the user's own file, no record");
        const QByteArray old = readFile(saved);
        dialogs.requests.clear();

        EXPECT_EQ(loops[0].run({a, saved, "", "", N}), 0);  // the wizard replaces record files
        const bool kept = QString(first) != "pw";
        EXPECT_EQ(filesIn(base + "/enc"),
                  kept ? QStringList({"a.txt(1).AN9", "a.txt.AN9"}) : QStringList({"a.txt.AN9"}));
        EXPECT_EQ(dialogs.requests.size(), kept ? 1 : 0);
        if (kept) EXPECT_TRUE(readFile(base + "/enc/a.txt(1).AN9") == old);
    }
}

// A decryption row restoring into the folder that holds a later row's
// container (here reached through a link) would overwrite it before it is
// read: the run is refused before anything is written, naming both; in
// the other order both rows run.
TEST_F(RowOutputs, ADecryptRowIntoALaterRowsSourceFolderIsRefused) {
    setSetting("DECODE-STYLE", "2");
    writeFile(home + "/photos/p.jpg", "only photo");
    const QString box2 = home + "/d/box2.AF9";
    ASSERT_EQ(runEncryptRows({{home + "/photos/", box2, "", "", FDelete}}, "pw"), 0);
    writeFile(home + "/old/box2.AF9", "an older, other file");
    ASSERT_EQ(runEncryptRows({{home + "/old/", home + "/box1.AF9", "", "", F}}, "pw"), 0);
    ASSERT_TRUE(QFile::link(home + "/d", home + "/lnk"));
    const QByteArray before = readFile(box2);
    dialogs.requests.clear();
    EXPECT_EQ(runDecryptRows({{home + "/box1.AF9", home + "/lnk/"}, {box2, home + "/out/"}}, "pw", true),
              20);
    ASSERT_EQ(dialogs.requests.size(), 1);
    const QString text = dialogs.requests.first().text;
    EXPECT_TRUE(text.startsWith("復号化先に、後の行で復号化するファイルがあるため、復号化できません。"));
    EXPECT_TRUE(text.contains(home + "/lnk/") && text.contains(box2)) << text.toStdString();
    EXPECT_EQ(readFile(box2), before);
    EXPECT_EQ(filesIn(home + "/d"), QStringList{"box2.AF9"});
    EXPECT_FALSE(QFileInfo::exists(home + "/out"));

    EXPECT_EQ(runDecryptRows({{box2, home + "/out/"}, {home + "/box1.AF9", home + "/lnk/"}}, "pw", true), 0);
    EXPECT_EQ(readFile(home + "/out/p.jpg"), "only photo");
}
