// A protected folder's check-in and check-out with each of their file calls
// failing in turn, alone or with every later call (a drive that went away).
// Once the fault is lifted: the failure was reported, the save restores the
// old files or the new ones (an old container kept aside is named), no
// edited file has left the check-out folder unless the save holds it, no
// half-restored plaintext is left, and the next run completes.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "fault_table.h"
#include "library/program_state.h"
#include "mainwin/main_window_commands.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "protect/checkin_state.h"
#include "protect/protect_services.h"
#include "protect/protected_folder_commands.h"
#include "temp_home.h"

using namespace protect;
using testsupport::filesBelow;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class ProtectedFolderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        saved = services();
        services().playSound = [this](const QString& p) { sounds << p; };
        services().openPath = [](const QString&, const QString&) {};
        for (const char* k : {"END-ENCODE", "END-DECODE", "NOT-PASSWORD", "STOP-PROCESS", "OTHER-ERRORS"})
            platform::SettingsStore().save("BREVANE", "V800\\SOUND", k, QString(k) + ".wav");
        // Restored files replace those a failed check-out left.
        platform::SettingsStore().save("BREVANE", "V800\\SETTING", "DECODE-STYLE", "2");
        home = testsupport::tempHome();
        engine::MainModule::StopRequested = 0;
    }
    void TearDown() override {
        services() = saved;
        mainwin::neighbours() = mainwin::Form2Neighbours{};
    }
    static QByteArray body(int i, const char* tag) {
        // The last one takes several writes to overwrite.
        return QByteArray(tag) + QByteArray::number(i) + " PLAINTEXT-MARKER " +
               QByteArray(i == 3 ? 70000 : 3000, char('a' + i));
    }
    static QString name(int i) { return QString(i < 2 ? "f%1.txt" : "sub/f%1.txt").arg(i); }
    static QMap<QString, QByteArray> files(const QList<int>& edited = {}) {
        QMap<QString, QByteArray> m;
        for (int i = 0; i < 4; ++i) m.insert(name(i), body(i, edited.contains(i) ? "new" : "old"));
        return m;
    }
    // Files by name and the start of their contents, for a failure message.
    static std::string shown(const QMap<QString, QByteArray>& m) {
        QStringList lines;
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            lines << it.key() + QLatin1Char('=') + QString::fromLatin1(it.value().left(4).toHex());
        return lines.join(QLatin1Char(' ')).toStdString();
    }
    // A title on a fresh target, encoded into a fresh save.
    int16_t encoded(bool container) {
        for (const char* f : {"/target", "/save", "/checkout"}) faulttable::freshFolder(home + f);
        mainwin::ResetLibrary(form);
        FolderEditorValues v;
        v.Text1 = QStringLiteral("docs");
        v.Text2 = QStringLiteral("pw A");
        v.Text4 = home + "/target";
        v.Text5 = home + "/backup";
        v.Text7 = container ? home + "/save/data.AF9" : home + "/save/";
        v.Text8 = home + "/checkout/";
        v.Option1F = container;
        v.Option2 = 2;  // CheckI/O
        v.Check1 = {0, 1, 0};  // mirroring
        const QMap<QString, QByteArray> all = files();
        for (auto it = all.cbegin(); it != all.cend(); ++it) writeFile(home + "/target/" + it.key(), it.value());
        QString key, title;
        TQInputbv(form).SetEncodeTitle(key, title, v);
        const int16_t t = int16_t(form.titles.master.count());
        EXPECT_EQ(run(ModeEncode, t), 0);
        QDir(home + "/target").removeRecursively();
        return t;
    }
    int16_t run(int16_t mode, int16_t t) {
        TQInputbv op(form);
        op.ProcessBV8(mode, t);
        return op.lastStatus();
    }
    // What the save restores, decoded into a fresh folder.
    QMap<QString, QByteArray> restored(int16_t t) {
        QDir(home + "/target").removeRecursively();
        platform::FakeDialogs quiet;
        EXPECT_EQ(run(ModeDecode, t), 0);
        return filesBelow(home + "/target");
    }
    bool told(const QString& words) const {
        for (const auto& r : dialogs.requests)
            if (r.text.contains(words)) return true;
        return false;
    }
    template <class Requests>
    static std::string shownTexts(const Requests& requests) {
        QStringList texts;
        for (const auto& r : requests) texts << r.text;
        return "\n" + texts.join("\n--\n").toStdString();
    }
    std::string said() const { return shownTexts(dialogs.requests); }
    // A warning was shown (the question before a container is replaced
    // does not count).
    bool warned() const {
        for (const auto& r : dialogs.requests)
            if ((r.style & 0x70) == platform::vbExclamation && !r.text.startsWith(QStringLiteral("すでに暗号化済みの")))
                return true;
        return false;
    }
    // Files below folder that a job left half written (staged parts and
    // work files).
    static QStringList partsIn(const QString& folder) {
        QStringList out;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.contains("~tsl-staged-") || f.contains(".~")) out << f;
        }
        return out;
    }
    // The files of the save but its lock.
    QStringList saveFiles() const {
        QStringList out = filesBelow(home + "/save").keys();
        for (const QString& f : QStringList(out))
            if (f.endsWith(".lock")) out.removeAll(f);
        return out;
    }
    QStringList dirs() const { return {home + "/save", home + "/checkout", platform::workFolder()}; }

    mainwin::Form2State form;
    platform::FakeDialogs dialogs;
    engine::RecordingProgressWindow window;
    ProtectServices saved;
    QStringList sounds;
    QString home;
};

// Closes come after the data was synced (or dropped): they are not counted.
const QString Kinds = QStringLiteral("write,fsync,rename,link");

TEST_F(ProtectedFolderFaults, CheckIn) {
    const QList<int> edited{0, 3};
    for (const bool container : {false, true}) {
        SCOPED_TRACE(container ? "container" : "folder of .an9 files");
        int16_t t = 0;
        const auto prepare = [&] {
            t = encoded(container);
            EXPECT_EQ(run(ModeCheckOutAll, t), 0);
            for (int i : edited) writeFile(home + "/checkout/" + name(i), body(i, "new"));
            dialogs.requests.clear();
            sounds.clear();
        };
        prepare();
        const int calls = faulttable::countCalls(dirs(), [&] {
            dialogs.answerButton(platform::vbYes);  // the container is replaced
            EXPECT_EQ(run(ModeCheckIn, t), 0);
        }, Kinds);
        ASSERT_GT(calls, 0);
        ASSERT_EQ(restored(t), files(edited));
        for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
            prepare();
            std::string what;
            {
                faultinject::Scope fail(dirs(), at, faulttable::errnoFor(at), Kinds, action);
                dialogs.answerButton(platform::vbYes);
                run(ModeCheckIn, t);
                what = action.toStdString() + " at call " + std::to_string(at) + " (" + faultinject::hitKind() +
                       " on " + faultinject::hitPath().toStdString() + ")";
            }
            if (sounds.contains("END-ENCODE.wav")) {
                // Done after all (a failure that lost nothing, such as the
                // lock's note): the save holds the edits.
                EXPECT_EQ(shown(restored(t)), shown(files(edited))) << what << said();
                continue;
            }
            EXPECT_TRUE(warned()) << what << " failed silently" << said();
            // No edited file left the check-out folder unless the save has it.
            const QMap<QString, QByteArray> now = filesBelow(home + "/checkout");
            bool allThere = true;
            for (int i : edited) allThere = allThere && now.value(name(i)) == body(i, "new");
            EXPECT_EQ(partsIn(home + "/save"), QStringList()) << what << said();
            EXPECT_EQ(faulttable::filesHolding(home + "/save", "PLAINTEXT-MARKER"), QStringList()) << what;
            // The old container is at its name or at one the user was told.
            if (container && !QFileInfo::exists(home + "/save/data.AF9")) {
                bool named = false;
                for (const QString& f : faulttable::entries(home + "/save"))
                    if (f.startsWith("data.AF9.") && !f.endsWith(".lock") && told(f)) named = true;
                EXPECT_TRUE(named) << what << ": the container is gone" << said();
            }
            // The next run recovers what was left and completes.
            const auto firstRun = dialogs.requests;
            dialogs.requests.clear();
            sounds.clear();
            dialogs.answerButton(platform::vbYes);
            dialogs.answerButton(platform::vbYes);
            const int16_t again = run(ModeCheckIn, t);
            const QMap<QString, QByteArray> back = restored(t);
            if (!allThere) {
                for (int i : edited) EXPECT_EQ(back.value(name(i)), body(i, "new")) << what << ": an edit is lost";
            }
            EXPECT_TRUE(again == 0 || again == -32768) << what << ": the next check-in " << again << said();
            // No plaintext stays in the check-out folder unnamed.
            const QMap<QString, QByteArray> stayed = filesBelow(home + "/checkout");
            for (auto it = stayed.cbegin(); it != stayed.cend(); ++it) {
                if (CheckoutFolderOwnFiles().contains(it.key())) continue;
                bool named = told(it.key());
                for (const auto& r : firstRun) named = named || r.text.contains(it.key());
                EXPECT_TRUE(named) << what << ": " << it.key().toStdString() << " left unnamed"
                                   << "\nfirst run:" << shownTexts(firstRun) << "\nnext run:" << said();
            }
            // (A file the user was told of under another name comes in too.)
            QMap<QString, QByteArray> want = files(edited);
            for (auto it = back.cbegin(); it != back.cend(); ++it)
                for (const auto& r : firstRun)
                    if (!want.contains(it.key()) && r.text.contains(it.key())) want.insert(it.key(), it.value());
            EXPECT_EQ(shown(back), shown(want)) << what << said();
            // Nothing half written is left; what was kept is a file the user
            // was told of (a partly built container, a source set aside).
            QStringList left = partsIn(home + "/save") + saveFiles().filter(QRegularExpression("\\.failed[0-9]*$"));
            for (const QString& f : QStringList(left))
                for (const auto& r : firstRun)
                    if (r.text.contains(QFileInfo(f).fileName().remove(QRegularExpression("\\.an9$")))) left.removeAll(f);
            EXPECT_EQ(left, QStringList()) << what << "\nfirst run:" << shownTexts(firstRun) << "\nnext run:" << said();
        }
    }
}

TEST_F(ProtectedFolderFaults, CheckOut) {
    for (const bool container : {false, true}) {
        SCOPED_TRACE(container ? "container" : "folder of .an9 files");
        const int16_t t = encoded(container);
        const QStringList save = saveFiles();
        const int calls = faulttable::countCalls(dirs(), [&] { EXPECT_EQ(run(ModeCheckOutAll, t), 0); }, Kinds);
        ASSERT_GT(calls, 0);
        for (const QString& action : faulttable::failActions()) for (int at = 1; at <= calls; ++at) {
            faulttable::freshFolder(home + "/checkout");
            dialogs.requests.clear();
            sounds.clear();
            std::string what;
            {
                faultinject::Scope fail(dirs(), at, faulttable::errnoFor(at), Kinds, action);
                run(ModeCheckOutAll, t);
                what = action.toStdString() + " at call " + std::to_string(at) + " (" + faultinject::hitKind() +
                       " on " + faultinject::hitPath().toStdString() + ")";
            }
            QMap<QString, QByteArray> out = filesBelow(home + "/checkout");
            if (sounds.contains("END-DECODE.wav")) {
                out.remove(AllCheckoutMarker);
                EXPECT_EQ(shown(out), shown(files())) << what << said();
                continue;
            }
            EXPECT_TRUE(warned()) << what << " failed silently" << said();
            EXPECT_FALSE(out.contains(AllCheckoutMarker)) << what << ": an incomplete check-out is marked whole";
            EXPECT_EQ(saveFiles(), save) << what;
            // The next check-out wipes what was half restored and completes.
            dialogs.requests.clear();
            dialogs.answerButton(platform::vbNo);  // restore all, were it asked
            EXPECT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
            out = filesBelow(home + "/checkout");
            out.remove(AllCheckoutMarker);
            EXPECT_EQ(shown(out), shown(files())) << what;
            EXPECT_EQ(partsIn(home + "/checkout"), QStringList()) << what;
        }
    }
}

}  // namespace

namespace {

// An F-type check-in on a drive that goes away right after the new
// container took the save's name (every call failing from then on): the
// run says what is where without calling the new container broken; with
// the drive back, the next check-in finds by contents that the container
// holds the check-out, wipes what is left of it and completes, and later
// check-ins run as usual.
TEST_F(ProtectedFolderFaults, ADriveGoneAfterTheNewContainerTookItsPlace) {
    const QList<int> edited{0, 3};
    const QString af9 = home + "/save/data.AF9";
    int16_t t = 0;
    const auto prepare = [&] {
        t = encoded(true);
        EXPECT_EQ(run(ModeCheckOutAll, t), 0);
        for (int i : edited) writeFile(home + "/checkout/" + name(i), body(i, "new"));
        dialogs.requests.clear();
    };
    prepare();
    const int calls = faulttable::countCalls(dirs(), [&] {
        dialogs.answerButton(platform::vbYes);
        run(ModeCheckIn, t);
    }, Kinds);
    bool met = false;
    for (int at = 1; at <= calls && !met; ++at) {
        prepare();
        {
            faultinject::Scope fail(dirs(), at, faulttable::errnoFor(at), Kinds, "fail-onward");
            dialogs.answerButton(platform::vbYes);
            run(ModeCheckIn, t);
        }
        // The new container at the save's name, the old one set aside.
        if (!QFileInfo::exists(af9 + ".old") || !QFileInfo(home + "/checkout").isDir()) continue;
        QMap<QString, QByteArray> inContainer;
        {
            platform::FakeDialogs quiet;
            QDir(home + "/peek").removeRecursively();
            EngineCall c;
            c.TargetName = af9;
            c.SaveName = home + "/peek/";
            c.Password = QStringLiteral("pw A");
            c.EncodeType2 = QStringLiteral("3");
            if (RunEngine(services().theEngine(), c) != 0) continue;
            inContainer = filesBelow(home + "/peek");
        }
        if (inContainer != files(edited)) continue;
        met = true;
        const std::string what = "fail-onward at call " + std::to_string(at);
        EXPECT_FALSE(told(QStringLiteral("が正しく作成されませんでした。"))) << what << said();
        EXPECT_TRUE(told(QStringLiteral("[") + af9 + QStringLiteral("]は処理中に作成されたファイルです"))) << what << said();
        dialogs.requests.clear();
        dialogs.answerButton(platform::vbYes);
        run(ModeCheckIn, t);
        EXPECT_TRUE(told(QStringLiteral("への保存は完了していました。"))) << what << said();
        EXPECT_EQ(shown(restored(t)), shown(files(edited))) << what;
        EXPECT_FALSE(QFileInfo::exists(af9 + ".old")) << what;
        EXPECT_EQ(faulttable::filesHolding(home + "/checkout", "PLAINTEXT-MARKER"), QStringList()) << what;
        // The ordinary road again.
        dialogs.requests.clear();
        EXPECT_EQ(run(ModeCheckOutAll, t), 0) << what << said();
        writeFile(home + "/checkout/" + name(1), body(1, "new"));
        dialogs.answerButton(platform::vbYes);
        EXPECT_EQ(run(ModeCheckIn, t), 0) << what << said();
        EXPECT_EQ(shown(restored(t)), shown(files({0, 1, 3}))) << what;
    }
    EXPECT_TRUE(met) << "no call left the new container at the save's name";
}

}  // namespace
