// The paper-backup window: printing a key file and restoring one, through
// the dialog seam and a recording printer.
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "temp_home.h"
#include "tools/paperbackup/paper_backup_window.h"
#include "tools/paperbackup/version_window.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/page_printer.h"
#include "tools/paperbackup/paper_backup_commands.h"
#include "tools/paperbackup/printing.h"

using paperbackup::Form1;
using paperbackup::PaperBackupCommands;
using platform::FakeDialogs;

namespace {

// Each call to printPage adds one entry to each of the four lists, so index n in any of them
// describes the n-th page. The entries are taken while the program waits for the print result, a
// moment the tests cannot observe from outside.
class RecordingPrinter : public paperbackup::PagePrinter {
public:
    RecordingPrinter() { paperbackup::setPagePrinter(this); }
    // Passing nullptr withdraws the pointer, so the program is not left holding a recorder that
    // has gone.
    ~RecordingPrinter() override { paperbackup::setPagePrinter(nullptr); }
    Result printPage(QWidget* page) override {
        auto* picture = page->findChild<QLabel*>(QStringLiteral("Picture1"));
        // A missing label or an empty picture is noted as an invalid QSize rather than skipped,
        // which keeps the lists the same length.
        pictureSizes.append(picture && !picture->pixmap().isNull() ? picture->pixmap().size() : QSize());
        auto* code = page->findChild<QLabel*>(QStringLiteral("CheckCode"));
        checkCodes.append(code ? code->text() : QString());
        // This has to be sampled here: once the click has returned, a bitmap deleted before
        // printing looks the same as one deleted after it.
        tempExisted.append(QFile::exists(PaperBackupCommands::TempBitmapPath()));
        bool shown = false;
        // The main window may be visible during printing, so visibility alone proves nothing. Only
        // a visible top-level window with a Picture1 child counts as the key page being on screen.
        for (QWidget* w : QApplication::topLevelWidgets())
            shown = shown || (w->isVisible() && w->findChild<QLabel*>(QStringLiteral("Picture1")));
        onScreen.append(shown);
        return result;
    }
    // The answer given to the program; a test that wants a failure or a cancel sets it before the
    // click.
    Result result = Result::Printed;
    QList<QSize> pictureSizes;
    QList<bool> tempExisted;
    QList<bool> onScreen;
    QStringList checkCodes;
};

// Windows created in a test body are destroyed before these members, so the fake dialogs and the
// recorder outlive every window that uses them.
class OskavelWindow : public ::testing::Test {
protected:
    // Byte i holds i modulo 256: in a file of 261 bytes, bytes 256 to 260 are 0 to 4 again. The
    // name depends on the size alone, so a second call with the same size rewrites the same file
    // with the same contents.
    QString keyFile(int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i) bytes[i] = char(i);
        return testsupport::writeFile(testsupport::tempHome() + QStringLiteral("/k%1.ky5").arg(size), bytes);
    }
    FakeDialogs fake;
    RecordingPrinter printer;
};

}  // namespace

// A key file is 261 bytes, a 5-byte header and 256 key bytes; the lengths just below and just
// above it are tried.
TEST_F(OskavelWindow, KeyFilesOfAnyOtherLengthAreRefused) {
    for (int size : {260, 262}) {
        // The fake is shared by both rounds, and the indices below count from the start of the
        // current one.
        fake.requests.clear();
        Form1 w;
        w.show();
        // The answer is queued first because click() runs the whole exchange before it returns.
        fake.answerText(keyFile(size));
        w.Command1->click();
        // ASSERT stops the test here, since the lines below index into the list.
        ASSERT_EQ(fake.requests.size(), 2);
        EXPECT_EQ(fake.requests[0].file.title, QStringLiteral("オスカベル化するキーファイルを選択してください。"));
        EXPECT_EQ(fake.requests[0].file.filter, QStringLiteral("キーファイル(*.ky5)|*.ky5"));
        EXPECT_EQ(fake.requests[1].text, QStringLiteral("無効なキーファイルを指定しました。"));
        EXPECT_EQ(fake.requests[1].caption, QStringLiteral("処理を中止"));
        EXPECT_EQ(fake.requests[1].style, platform::vbCritical);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(printer.pictureSizes.isEmpty());
    }
}

TEST_F(OskavelWindow, PrintingAKeyFileEndsTheProgramAndLeavesNoBitmap) {
    Form1 w;
    w.show();
    fake.answerText(keyFile(261));  // the first five bytes are not "-KY5-": accepted all the same
    w.Command1->click();
    ASSERT_EQ(printer.pictureSizes.size(), 1);
    EXPECT_EQ(printer.pictureSizes[0], QSize(460, 460));
    // The page carries the check code of the key bytes (offset 5 on).
    const QString code = paperbackup::HardBackup::CheckCode(testsupport::readFile(keyFile(261)).mid(5));
    // The label shows the code with each hyphen turned into a line break, and other text may stand
    // before it, so only the end is compared.
    EXPECT_TRUE(printer.checkCodes[0].endsWith(QString(code).replace(u'-', u'\n'))) << printer.checkCodes[0].toStdString();
    // While the print dialog is open the key page is neither in the memory
    // folder nor a window on the screen.
    EXPECT_FALSE(printer.tempExisted[0]);
    EXPECT_FALSE(printer.onScreen[0]);
    // One request chose the key file and the other is the closing message; nothing else was asked.
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_EQ(fake.requests[1].text,
              QStringLiteral("処理がすべて終了しました。\r\n現在印刷を行っております。Oskavelは終了します。"));
    EXPECT_EQ(fake.requests[1].caption, QStringLiteral("報告"));
    EXPECT_EQ(fake.requests[1].style, platform::vbInformation);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(QFile::exists(PaperBackupCommands::TempBitmapPath()));
    EXPECT_EQ(PaperBackupCommands::TempBitmapPath(), platform::memoryWorkFolder() + QStringLiteral("/temp"));
}

// The key page of a run that was ended while its print dialog was open is
// gone as soon as the program starts again.
TEST_F(OskavelWindow, AKeyPageLeftByAnEndedRunGoesAtStart) {
    // The contents are no bitmap at all, so the clean-up cannot depend on the file being a
    // readable key page.
    const QString temp = testsupport::writeFile(PaperBackupCommands::TempBitmapPath(), QByteArray(5000, 'k'));
    // Constructing the window is enough: it is neither shown nor clicked before the check.
    Form1 w;
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_TRUE(fake.requests.isEmpty());
}

TEST_F(OskavelWindow, FailedOrCancelledPrintKeepsTheWindow) {
    // A failure is reported; a print dialog closed by the user is not.
    for (const auto result : {paperbackup::PagePrinter::Result::Failed, paperbackup::PagePrinter::Result::Cancelled}) {
        fake.requests.clear();
        printer.result = result;
        Form1 w;
        w.show();
        fake.answerText(keyFile(261));
        w.Command1->click();
        if (result == paperbackup::PagePrinter::Result::Failed) {
            ASSERT_EQ(fake.requests.size(), 2);
            EXPECT_EQ(fake.requests[1].text, PaperBackupCommands::PrintFailedText);
        } else {
            // The single request is the file choice, so the cancel added no message.
            EXPECT_EQ(fake.requests.size(), 1);
        }
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(QFile::exists(PaperBackupCommands::TempBitmapPath()));
    }
}

// The first window is cancelled at each of its two file prompts and must stay open with nothing
// written; the second goes through to the end.
TEST_F(OskavelWindow, RestoreAndItsCancels) {
    const QString scan = QStringLiteral(TEST_DATA_DIR "/golden_key.bmp");
    const QString key = testsupport::tempHome() + QStringLiteral("/restored.ky5");
    {
        Form1 w;
        w.show();
        fake.answerCancel();
        w.Command2->click();
        fake.answerText(scan);
        fake.answerCancel();
        w.Command2->click();
        // The first click stops at the open prompt (one request); the second passes it and stops
        // at the save prompt (two more).
        EXPECT_EQ(fake.requests.size(), 3);
        EXPECT_EQ(fake.requests[0].file.title,
                  QStringLiteral("オスカベル化のデータをスキャンしたビットマップファイルを指定してください。"));
        EXPECT_EQ(fake.requests[0].file.filter, QStringLiteral("ビットマップファイル(*.bmp)|*.bmp"));
        EXPECT_EQ(fake.requests[2].kind, FakeDialogs::Request::SaveFile);
        EXPECT_EQ(fake.requests[2].file.title, QStringLiteral("キーファイルの復元先を指定してください。"));
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(QFile::exists(key));
    }
    fake.requests.clear();
    Form1 w;
    w.show();
    // Answers are used up in the order they are queued: the scan, the key file to write, then the
    // check code.
    fake.answerText(scan);
    fake.answerText(key);
    QByteArray golden;
    for (int i = 0; i < 256; ++i) golden.append(char(i));
    // The code is computed from the bytes 0 to 255 in order, the key that the golden scan must
    // hold for the typed code to match.
    fake.answerText(paperbackup::HardBackup::CheckCode(golden));
    w.Command2->click();
    ASSERT_EQ(fake.requests.size(), 4);
    EXPECT_EQ(fake.requests[2].kind, FakeDialogs::Request::Input);
    EXPECT_EQ(fake.requests[3].text, QStringLiteral("処理がすべて終了しました。"));
    // 5 header bytes and 256 key bytes.
    EXPECT_EQ(testsupport::readFile(key).size(), 261);
    EXPECT_TRUE(testsupport::readFile(key).startsWith("-KY5-"));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(OskavelWindow, PlaceIsRestoredButNotTheSize) {
    platform::SettingsStore store;
    // The place is read during construction, so the settings must be stored before the window
    // exists.
    store.save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"), QStringLiteral("JM1L"), QStringLiteral("1500"));
    store.save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"), QStringLiteral("JM1T"), QStringLiteral("3000"));
    store.save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"), QStringLiteral("JM1W"), QStringLiteral("15000"));
    Form1 w;
    EXPECT_EQ(platform::twipsLeft(&w), 1500);
    EXPECT_EQ(platform::twipsTop(&w), 3000);
    // The stored width of 15000 is ignored and the form keeps its own.
    EXPECT_EQ(platform::twipsWidth(&w), 4680);
    w.show();
    w.move(40, 60);
    w.Command5->click();
    EXPECT_FALSE(w.isVisible());
    // Places are stored in twips, 15 to a pixel at 96 dpi: the move to x = 40 gives 40 * 15 = 600.
    EXPECT_EQ(store.get(QStringLiteral("TESSALINE"), QStringLiteral("V500\\FORM"), QStringLiteral("JM1L")),
              QStringLiteral("600"));
}

TEST_F(OskavelWindow, VersionWindowAndHelp) {
    paperbackup::Form2 about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Oskavel バージョン情報"));
    EXPECT_EQ(about.Text1->text().count(QLatin1Char('.')), 2);
    about.show();
    about.Command1->click();
    EXPECT_FALSE(about.isVisible());

    // The manual button works only where the manual is installed.
    platform::LaunchRecorder launches;
    const QString manual = platform::programFolder() + QStringLiteral("/tqhtml/oskavel.html");
    // Remembered so that the clean-up removes only a manual this test wrote itself, not one that
    // was already installed.
    const bool shipped = QFileInfo::exists(manual);
    if (!shipped) {
        Form1 bare;
        EXPECT_FALSE(bare.Command3->isEnabled());
        testsupport::writeFile(manual, "<html></html>");
    }
    // A new window is made after the manual is in place, because the button's state is checked
    // straight after construction.
    Form1 w;
    EXPECT_TRUE(w.Command3->isEnabled());
    w.Command3->click();
    if (!shipped) {
        QFile::remove(manual);
        QDir().rmdir(QFileInfo(manual).path());  // only when it is empty
    }
    // Checked only after the clean-up: a failing ASSERT leaves the test at once and would
    // otherwise leave the stub manual behind.
    ASSERT_EQ(launches.records.size(), 1);
    EXPECT_EQ(launches.records[0].args, QStringList{manual});
}

// A PDF file of the key page is its owner's alone: made private before the
// printer writes into it (a new file, an existing readable one), never
// through a link; the print dialog says the page holds the key.
TEST(PrintedKeyFile, PdfOutputIsOwnerOnly) {
    const QString dir = testsupport::tempHome();
    const QString fresh = dir + QStringLiteral("/new.pdf");
    const QString readable = testsupport::writeFile(dir + QStringLiteral("/old.pdf"), QByteArray(100000, 'o'));
    // Group and others can read this file beforehand, so the permission check below shows that
    // access was narrowed, not merely left as it was.
    QFile::setPermissions(readable, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    paperbackup::Printing page;
    QPrinter printer(QPrinter::HighResolution);
    for (const QString& file : {fresh, readable}) {
        ASSERT_TRUE(paperbackup::printPdfPrivately(&page, file, printer.pageLayout(), printer.resolution()))
            << file.toStdString();
        const QByteArray pdf = testsupport::readFile(file);
        EXPECT_TRUE(pdf.startsWith("%PDF")) << file.toStdString();
        EXPECT_FALSE(pdf.contains("ooooo")) << "an older, longer file is emptied first";
        // Qt reports the rights of the owner and of the current user as separate flags. The test
        // owns the file, so both pairs are set, and any group or other flag would break the
        // equality.
        EXPECT_EQ(QFileInfo(file).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser)
            << file.toStdString();
    }
    // A link, and a file that another name still shows, are not written.
    const QString target = testsupport::writeFile(dir + QStringLiteral("/target"), "someone's file");
    ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/link.pdf")));
    // QFile::link makes only symbolic links here, so the second name for the same file needs the
    // system call.
    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(dir + "/hard.pdf").constData()), 0);
    for (const char* name : {"/link.pdf", "/hard.pdf"})
        EXPECT_FALSE(paperbackup::printPdfPrivately(&page, dir + QString::fromLatin1(name), printer.pageLayout(),
                                                    printer.resolution()))
            << name;
    // Both names lead to this one file, so emptying or writing through either of them would show
    // here.
    EXPECT_EQ(testsupport::readFile(target), QByteArray("someone's file"));
    EXPECT_TRUE(paperbackup::PrintDialogTitle.contains(QStringLiteral("キーが含まれます")));
}
