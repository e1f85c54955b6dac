// Two source folders whose files have the same names, sizes and
// modification times (one program wrote them in one second) encrypted in
// turn into one save with deletion on, directly and through the wizard's
// row loop, N type and F type, every deletion kind: every content the user
// had is afterwards still in its source, or in a save the program restores,
// older versions of a name included.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "wizard_test_support.h"

#include <utime.h>

using namespace engineui;
using testsupport::patternBytes;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pw");
constexpr time_t Stamp = 1700000000;

void setModified(const QString& path) {
    const utimbuf t{Stamp, Stamp};
    ::utime(QFile::encodeName(path).constData(), &t);
}

// Relative path -> contents of every file below folder.
QMap<QString, QByteArray> filesIn(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        files.insert(p.mid(folder.size() + 1), readFile(p));
    }
    return files;
}

// A name with a number behind it ("x(2)", "x.an9(1)") without the number.
QString withoutNumber(const QString& name) {
    static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)$"));
    return QString(name).remove(numbered);
}

class EqualStamps : public ::testing::Test {
protected:
    void SetUp() override {
        home = testsupport::tempHome();
        engine::MainModule::batchKeyState().erase();
        engine::MainModule::batchKeyState().flag = 0;
    }
    void TearDown() override {
        engine::MainModule::batchKeyState().erase();
        engine::MainModule::batchKeyState().flag = 0;
    }
    // Restores one save (a container, an .an9 tree, or one .an9 file) into
    // out; the restore of the wizard's decryption rows or the engine's.
    void restore(const QString& save, const QString& out, bool wizard) {
        if (wizard) {
            ASSERT_EQ(runDecryptRows({{save, out + "/"}}, Password, true), 0) << save.toStdString();
            return;
        }
        QString op = save.toUpper().endsWith(".AF9") ? "3" : "1";
        ASSERT_EQ(engine::InterFace().EncodeForFile(save, out, Password, false, 0, "000", op,
                                                    QString(), QString(), QString(), QString()),
                  0)
            << save.toStdString();
    }
    QString home;
    platform::FakeDialogs dialogs;
};

}  // namespace

TEST_F(EqualStamps, NoContentIsLostWhenTwoFoldersShareNamesSizesAndTimes) {
    struct Case {
        bool container;  // F type into box.AF9, else N type into enc/
        int kind;        // deletion kind 1, 2, 3
        bool wizard;     // through the wizard's row loop, else one engine call
        bool compress;
        QString encodeType = "0";  // direct calls: "1" encrypts every file again
    };
    QList<Case> cases;
    for (bool container : {false, true})
        for (int kind : {1, 2, 3})
            for (bool wizard : {false, true}) cases << Case{container, kind, wizard, false};
    cases << Case{false, 2, false, true} << Case{true, 2, true, true} << Case{false, 1, false, false, "1"};

    // DELETE-TYPE of the wizard by kind: "2" DOS (1), "0" standard (2), "1" safe (3).
    const char* deleteType[] = {"", "2", "0", "1"};
    int n = 0;
    for (const Case& c : cases) {
        const QString base = home + "/case" + QString::number(n++);
        SCOPED_TRACE(QString("%1, kind %2, %3%4, type %5")
                         .arg(c.container ? "F type" : "N type")
                         .arg(c.kind)
                         .arg(c.wizard ? "wizard" : "direct")
                         .arg(c.compress ? ", compressed" : "")
                         .arg(c.encodeType)
                         .toStdString());
        const QString s1 = base + "/s1", s2 = base + "/s2", enc = base + "/enc";
        const QString save = c.container ? enc + "/box.AF9" : enc;
        // The user's files: same names, sizes and times in both folders;
        // s2 holds every name of s1, and a file whose name is a numbered
        // form of another.
        QMap<QString, QByteArray> s1Files{{"same.txt", "ONE"},
                                          {"sub/deep.bin", patternBytes(3000, 'a')}};
        QMap<QString, QByteArray> s2Files{{"same.txt", "TWO"},
                                          {"sub/deep.bin", patternBytes(3000, 'b')},
                                          {"same.txt(1)", "THREE"}};
        for (const auto& [rel, data] : s1Files.asKeyValueRange()) setModified(writeFile(s1 + "/" + rel, data));
        for (const auto& [rel, data] : s2Files.asKeyValueRange()) setModified(writeFile(s2 + "/" + rel, data));

        wizardtest::setSetting("DELETE-TYPE", deleteType[c.kind]);
        // Digit 3 compresses, digit 4 chooses F type, digit 7 deletes.
        const QString digits = QString("00") + (c.compress ? "1" : "0") + (c.container ? "1" : "0") +
                               "00100000000000";
        for (const QString& s : {s1, s2}) {
            int16_t status = 0;
            if (c.wizard) {
                status = runEncryptRows({{s + "/", save, "", "", digits}}, Password);
            } else {
                QString op = c.container ? "2" : "0";
                status = engine::InterFace().EncodeForFile(s, save, Password, c.compress,
                                                           int16_t(c.kind), c.encodeType, op,
                                                           QString(), QString(), QString(), QString());
            }
            EXPECT_EQ(status, 0) << s.toStdString();
            QCoreApplication::processEvents();
        }
        // The second folder's files were stored and deleted.
        EXPECT_FALSE(QFileInfo::exists(s2 + "/same.txt"));

        // Everything the saves give back, by relative name (a numbered
        // name also counts for the name without its number): every
        // container and every record file, numbered copies included.
        QMap<QString, QList<QByteArray>> restorable;
        int r = 0;
        const auto collect = [&](const QString& out) {
            for (const auto& [rel, data] : filesIn(out).asKeyValueRange()) {
                restorable[rel] << data;
                restorable[withoutNumber(rel)] << data;
            }
        };
        if (c.container) {
            for (const QString& box : QDir(enc).entryList(QDir::Files)) {
                const QString out = base + "/out" + QString::number(r++);
                restore(enc + "/" + box, out, c.wizard);
                collect(out);
            }
            // The newest record of a name under the name, the older one
            // beside it under the first number no record uses.
            if (!c.wizard) {
                const QMap<QString, QByteArray> all = filesIn(base + "/out0");
                EXPECT_EQ(all.value("same.txt"), "TWO");
                EXPECT_EQ(all.value("same.txt(1)"), "THREE");
                EXPECT_EQ(all.value("same.txt(2)"), "ONE");
                EXPECT_EQ(all.value("sub/deep.bin(1)"), patternBytes(3000, 'a'));
            }
        } else {
            // The tree as a whole; a numbered copy once renamed to .an9.
            restore(enc, base + "/tree", c.wizard);
            collect(base + "/tree");
            QDirIterator it(enc, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString p = it.next();
                if (!QRegularExpression("\\.an9\\(\\d+\\)$").match(p).hasMatch()) continue;
                const QString rel = withoutNumber(p.mid(enc.size() + 1));
                const QString copy = base + "/copies" + QString::number(r) + "/" + rel;
                QDir().mkpath(QFileInfo(copy).path());
                ASSERT_TRUE(QFile::copy(p, copy));
                const QString out = base + "/out" + QString::number(r++);
                restore(QFileInfo(copy).path(), out, false);
                for (const auto& [name, data] : filesIn(out).asKeyValueRange())
                    restorable[QFileInfo(rel).path() == "." ? name : QFileInfo(rel).path() + "/" + name]
                        << data;
            }
        }
        for (const auto& [folder, files] : {std::pair{s1, s1Files}, std::pair{s2, s2Files}}) {
            for (const auto& [rel, data] : files.asKeyValueRange()) {
                const QString path = folder + "/" + rel;
                if (QFileInfo(path).isFile() && readFile(path) == data) continue;
                EXPECT_TRUE(restorable.value(rel).contains(data)) << "lost: " << path.toStdString();
            }
        }
    }
}
