// A save read back and found to hold its source is looked at again at the
// moment the source goes: a record changed in between (one byte, with its
// modification time put back) keeps the source, whatever the deletion
// kind, for record files and containers alike. A record only touched (its
// contents the same) still lets the source go.
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "engine/an9_record.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using namespace engine;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QString Password = QStringLiteral("pass");

// Acts once the deletion stage has dealt with its first source: every
// record is written and read back by then, and the other source is still
// to go.
class DeletionWindow : public RecordingProgressWindow {
public:
    std::function<void()> onFirstDeleted;
    void setJobTitle(const QString& text) override {
        RecordingProgressWindow::setJobTitle(text);
        deleting = text == QStringLiteral("ファイルの削除");
    }
    void setRunBar(int percent) override {
        RecordingProgressWindow::setRunBar(percent);
        if (deleting && onFirstDeleted) std::exchange(onFirstDeleted, nullptr)();
    }

private:
    bool deleting = false;
};

// Flips one byte of the record data at offset and puts the modification
// time back, as a program that hides its write would.
void changeBehindItsTime(const QString& path, qint64 offset) {
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    char byte = 0;
    ASSERT_TRUE(f.getChar(&byte));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_TRUE(f.putChar(char(byte ^ 0x5a)));
    f.close();
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Only the change time moves: the same bytes, the same times.
void touchOnlyItsInode(const QString& path) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), st.st_mode & 07777), 0);
}

}  // namespace

TEST(RecordChangedBeforeDeletion, TheSourceStaysAndIsNamed) {
    struct Case {
        int op;            // 0: record files, 2: a container
        int16_t afterDel;  // 1, 7, 8: deletion kinds 1, 2, 3
        bool changed;      // a byte changed, or only the inode touched
        // The record of the source already set aside to be wiped (kinds 2
        // and 3), rather than of the one still to go.
        bool ofSetAside = false;
    };
    const Case cases[] = {{0, 1, true},  {0, 7, true},       {0, 8, true},      {2, 1, true},
                          {2, 7, true},  {2, 8, true},       {0, 8, false},     {2, 8, false},
                          {0, 7, true, true}, {2, 8, true, true}};
    const QString home = testsupport::tempHome();
    int n = 0;
    for (const Case& c : cases) {
        const std::string what = "op " + std::to_string(c.op) + ", deletion " + std::to_string(c.afterDel) +
                                 (c.changed ? ", byte changed" : ", inode touched") +
                                 (c.ofSetAside ? ", of the file set aside" : "");
        SCOPED_TRACE(what);
        MainModule::StopRequested = 0;
        MainModule::batchKeyState().erase();
        MainModule::batchKeyState().flag = 0;
        platform::FakeDialogs dialogs;
        DeletionWindow window;
        const QString dir = home + "/case" + QString::number(n++);
        const QString source = dir + "/data";
        QMap<QString, QByteArray> files;
        for (const char* name : {"a.txt", "b.txt"}) {
            const QString path = source + "/" + name;
            files.insert(path, QByteArray("the file ") + name + QByteArray(3000, name[0]));
            writeFile(path, files[path]);
        }
        const QString save = c.op == 0 ? dir + "/enc" : dir + "/box.AF9";
        // The source still to go, or the one set aside; its record: its
        // own file, or its record in the container (which ends with its
        // name).
        QString kept, record;
        window.onFirstDeleted = [&] {
            for (const QString& path : files.keys())
                if (QFileInfo::exists(path) != c.ofSetAside) kept = path;
            ASSERT_FALSE(kept.isEmpty());
            record = c.op == 0 ? save + "/" + QFileInfo(kept).fileName() + ".an9" : save;
            const QByteArray name = QFileInfo(kept).fileName().toLatin1();
            const qint64 offset = (c.op == 2 ? readFile(record).indexOf(name) : QFileInfo(record).size() - name.size()) - 1000;
            if (c.changed) changeBehindItsTime(record, offset);
            else touchOnlyItsInode(record);
        };
        QString type = QString::number(c.op);
        const int16_t status = InterFace().EncodeForFile(source, save, Password, false, c.afterDel, QString(),
                                                         type, QString(), QString(), QString(), QString());
        ASSERT_FALSE(window.onFirstDeleted) << "the deletion never reached its second file";
        if (!c.changed) {
            EXPECT_EQ(status, 0);
            EXPECT_FALSE(QFileInfo::exists(source));
            continue;
        }
        EXPECT_EQ(status, 50);
        EXPECT_EQ(readFile(kept), files[kept]);
        if (dialogs.requests.isEmpty()) {
            ADD_FAILURE() << "no message";
            continue;
        }
        const QString message = dialogs.requests.last().text;
        EXPECT_TRUE(message.contains(kept)) << message.toStdString();
        EXPECT_TRUE(message.contains(record)) << message.toStdString();
    }
}
