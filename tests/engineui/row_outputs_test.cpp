// What the row loop of the encryption wizard and of the password window
// does with an existing save file it moved aside: the old file goes only
// once a row has stored its sources in the new one (also when a source
// could not be removed afterwards, status 50), and comes back when the row
// wrote nothing.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <functional>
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
    QMap<QString, QByteArray> restored(const QString& box, const QString& out) {
        EXPECT_EQ(runDecryptRows({{box, out + "/"}}, "pw", true), 0);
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
            ASSERT_EQ(dialogs.requests.size(), 1);
            EXPECT_EQ(dialogs.requests[0].text, engine::messages::sourceNotDeleted(s + "/sub/b.txt"));
            EXPECT_FALSE(QFileInfo::exists(s + "/a.txt"));
            EXPECT_EQ(readFile(s + "/sub/b.txt"), "bravo");
            // The new container took the old one's place: a.txt comes back.
            EXPECT_TRUE(readFile(box) != old) << "the old container came back";
            EXPECT_EQ(filesIn(base + "/enc"), QStringList{"box.AF9"});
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
