// Decryption rows for a save file and the copy the engine kept of its
// earlier version ("x.an9(1)"): the copy's row restores it beside the
// newest under its number, never under the newest's name, and a file of
// the user's at that number stays.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_messages.h"
#include "engine/engine_state.h"
#include "engineui/decrypt_rows.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "qstring_print.h"
#include "temp_home.h"

#include <utime.h>

using namespace engineui;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::writeFile;

TEST(NumberedRows, TheKeptCopyRestoresBesideTheNewestUnderItsNumber) {
    const QString home = testsupport::tempHome();
    platform::FakeDialogs dialogs;
    const QString enc = home + "/enc";
    // One name, size and time from two folders, encrypted in turn with
    // deletion into one save folder: the second keeps the first's save.
    for (const auto& [folder, data] : {std::pair{"/p1", "version one"}, std::pair{"/p2", "version two"}}) {
        const QString file = writeFile(home + folder + "/same.txt", data);
        const utimbuf t{1600000000, 1600000000};
        ::utime(QFile::encodeName(file).constData(), &t);
        QString op = "0";
        ASSERT_EQ(engine::InterFace().EncodeForFile(home + folder, enc, "pw", false, 1, QString(), op,
                                                    QString(), QString(), QString(), QString()),
                  0);
    }
    const QString kept = enc + "/same.txt.an9(1)";
    ASSERT_TRUE(QFileInfo::exists(kept));

    const struct {
        const char* what;
        QStringList dropped;
        QMap<QString, QByteArray> before, after;
    } cases[] = {
        {"the copy before the newest", {kept, enc + "/same.txt.an9"}, {},
         {{"same.txt", "version two"}, {"same.txt(1)", "version one"}}},
        {"the copy alone, a file of the user's at its number", {kept}, {{"same.txt(1)", "mine"}},
         {{"same.txt(1)", "mine"}, {"same.txt(2)", "version one"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : QDir(enc).entryList({"same.txt", "same.txt(*)"}, QDir::Files))
            QFile::remove(enc + "/" + f);
        for (const auto& [name, data] : c.before.asKeyValueRange()) writeFile(enc + "/" + name, data);
        const QList<DecryptRow> rows = decryptRowsFromDrop(c.dropped);
        dialogs.requests.clear();
        EXPECT_EQ(runDecryptRows(rows, "pw", false), 0);
        QMap<QString, QByteArray> plain = filesBelow(enc);
        plain.removeIf([](const auto& it) { return it.key().contains(".an9"); });
        EXPECT_EQ(plain, c.after);
    }
    // The second case says where the copy went.
    ASSERT_FALSE(dialogs.requests.isEmpty());
    EXPECT_EQ(dialogs.requests.last().text,
              engine::messages::earlierVersionsRestored({"same.txt.an9(1) → " + enc + "/same.txt(2)"}));
}
