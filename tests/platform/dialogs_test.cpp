/*
 * Checks the message boxes and the input, file, folder and colour dialogs twice over: as real Qt
 * widgets, and as the scripted FakeDialogs that answers from a queue. A FakeDialogs object
 * installs itself on construction, after which dialogs() and msgBox() reach it;
 * setDialogs(nullptr) goes back to the real ones. A real dialog blocks its caller in a modal event
 * loop, so a test first arms whenModalShown and only then makes the call. Fakes work the other way
 * round: the answers are queued first, in the order in which the calls will use them. The current
 * dialogs, the translator and the default locale are shared by the whole process, so tests set or
 * restore them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDialogButtonBox>
#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <optional>

#include <sys/stat.h>

#include "platform/dialogs.h"
#include "label_fit.h"
#include "platform/qt_translations.h"
#include "temp_home.h"

using namespace platform;

namespace {

// Acts on the next modal dialog once it is shown.
void whenModalShown(std::function<void(QWidget*)> act) {
    // The timer has no parent because it must outlive this call: it fires later, from the event
    // loop of the dialog the caller opens next. The first tick that finds a modal widget also
    // disposes of it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // Until the dialog is up there is no modal widget; such a tick does nothing and the next
        // comes 10 ms later.
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Stopped before act runs, because act may itself run a nested event loop, as a
            // question box does, and another tick there would apply act to the wrong window. The
            // timer is inside its own signal at this point, hence deleteLater rather than delete.
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

}  // namespace

// The input alternates descriptions and patterns between bars, with semicolons between the
// patterns of one pair. Each letter of a pattern turns into a class of both its cases while digits
// stay, so "*.ky5" gives "*.[kK][yY]5". "*.*" becomes "*", which also takes names without a dot. A
// last description without a pattern is dropped.
TEST(QtNameFilters, TranslatesPairsAndIgnoresCase) {
    struct Case { QString vb; QStringList qt; };
    const Case cases[] = {
        {QString::fromUtf8("テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"),
         {QString::fromUtf8("テキストファイル(*.txt) (*.[tT][xX][tT])"),
          QString::fromUtf8("すべてのファイル(*.*) (*)")}},
        {"Keys|*.ky5;*.de5", {"Keys (*.[kK][yY]5 *.[dD][eE]5)"}},
        {"Odd|*.a|Dangling", {"Odd (*.[aA])"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(qtNameFilters(c.vb), c.qt) << c.vb.toStdString();

    // The translated pattern matches whatever the letter case of the name.
    const QRegularExpression re =
        QRegularExpression::fromWildcard(QStringLiteral("*.[kK][yY]5"), Qt::CaseSensitive);
    EXPECT_TRUE(re.match("A.KY5").hasMatch());
    EXPECT_TRUE(re.match("b.kY5").hasMatch());
    EXPECT_FALSE(re.match("b.ky6").hasMatch());
}

// The index counts pairs from zero. Pair 0 gives "de5" in lower case from "*.DE5", and pair 1
// gives the first of its two patterns. A wildcard in the extension, an empty pattern, "*.*" and an
// index of -1 all give no suffix, so nothing is added to the saved name.
TEST(QtNameFilters, SavedNamesGetTheChosenFiltersExtension) {
    const QString filter = QString::fromUtf8("ライブラリ(*.DE5)|*.DE5|Keys|*.ky5;*.de5|Odd|*.k?5|Empty||All|*.*");
    struct Case { int index; QString suffix; };
    const Case cases[] = {{0, "de5"}, {1, "ky5"}, {2, ""}, {3, ""}, {4, ""}, {-1, ""}};
    for (const Case& c : cases) EXPECT_EQ(defaultSuffix(filter, c.index), c.suffix) << c.index;
    EXPECT_EQ(defaultSuffix(QString()), QString());
}

// A style is the sum of a button set, an icon and the position of the default button. With nothing
// queued the answer follows from the style alone: vbYesNoCancel + vbDefaultButton3 means the third
// button, Cancel. The icon must not change the answer, as the vbQuestion and vbExclamation rows
// show.
TEST(FakeDialogs, EmptyQueueAnswersTheDefaultButton) {
    struct Case { int style; int answer; };
    const Case cases[] = {
        {vbOKOnly, vbOK},
        {vbOKCancel, vbOK},
        {vbOKCancel + vbDefaultButton2, vbCancel},
        {vbAbortRetryIgnore + vbDefaultButton3, vbIgnore},
        {vbYesNoCancel + vbQuestion, vbYes},
        {vbYesNoCancel + vbDefaultButton2, vbNo},
        {vbYesNoCancel + vbDefaultButton3, vbCancel},
        {vbYesNo + vbExclamation + vbDefaultButton2, vbNo},
        {vbRetryCancel + vbDefaultButton2, vbCancel},
        {vbYesNo + vbDefaultButton3, vbYes},   // no third button: the first
        {vbOKOnly + vbDefaultButton2, vbOK},
    };
    // Has to exist before the loop, since the free msgBox goes to whichever dialogs are installed
    // at the time.
    FakeDialogs fake;
    for (const Case& c : cases) EXPECT_EQ(msgBox("?", c.style), c.answer) << c.style;

    // These requests have no default button to fall back on, so an empty queue counts as cancelled
    // and gives no value.
    EXPECT_FALSE(fake.inputBox("p", "c", "d"));
    EXPECT_FALSE(fake.openFile({}));
    EXPECT_FALSE(fake.saveFile({}));
    EXPECT_FALSE(fake.chooseFolder("p"));
    EXPECT_FALSE(fake.chooseFont(QFont(), "t"));
    EXPECT_FALSE(fake.chooseColor(0));
}

// One queue serves dialogs of every kind, first in, first out. Seven answers are queued and eight
// calls made, so the last msgBox finds the queue empty and gets its default, vbOK.
TEST(FakeDialogs, RecordsRequestsAndAnswersFromTheQueue) {
    FakeDialogs fake;
    const QString home = testsupport::tempHome();
    // The folder must really exist, because the fake refuses a folder that is missing, as the real
    // dialog does.
    QDir(home).mkdir("Data");
    fake.answerButton(vbNo);
    fake.answerText("typed");
    fake.answerCancel();
    fake.answerText(home + "/out.txt");
    fake.answerText(home + "/Data");
    fake.answerColor(0x00336699);
    fake.answerCancel();

    EXPECT_EQ(msgBox(QString::fromUtf8("保存しますか？"), vbYesNo + vbQuestion, "Cap"), vbNo);
    EXPECT_EQ(dialogs().inputBox("Prompt", "InCap", "def"), QString("typed"));
    const FileDialogRequest open{"Open it", "/home/u", "a.txt", "Text|*.txt"};
    EXPECT_FALSE(dialogs().openFile(open));
    EXPECT_EQ(dialogs().saveFile({"Save it", "", "", ""}), home + "/out.txt");
    EXPECT_EQ(dialogs().chooseFolder("Pick"), home + "/Data");
    EXPECT_EQ(dialogs().chooseColor(0x00FF0000), 0x00336699u);
    EXPECT_EQ(msgBox("again", vbRetryCancel), vbCancel);  // a cancel answer
    EXPECT_EQ(msgBox("empty queue", vbOKCancel), vbOK);

    // An ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(fake.requests.size(), 8);
    const auto& r = fake.requests;
    EXPECT_EQ(r[0].kind, FakeDialogs::Request::Message);
    EXPECT_EQ(r[0].text, QString::fromUtf8("保存しますか？"));
    EXPECT_EQ(r[0].caption, "Cap");
    EXPECT_EQ(r[0].style, vbYesNo + vbQuestion);
    EXPECT_EQ(r[1].kind, FakeDialogs::Request::Input);
    EXPECT_EQ(r[1].text, "Prompt");
    EXPECT_EQ(r[1].caption, "InCap");
    EXPECT_EQ(r[1].defaultText, "def");
    EXPECT_EQ(r[2].kind, FakeDialogs::Request::OpenFile);
    EXPECT_EQ(r[2].text, "Open it");
    EXPECT_EQ(r[2].file.folder, "/home/u");
    EXPECT_EQ(r[2].file.defaultName, "a.txt");
    EXPECT_EQ(r[2].file.filter, "Text|*.txt");
    EXPECT_EQ(r[3].kind, FakeDialogs::Request::SaveFile);
    EXPECT_EQ(r[4].kind, FakeDialogs::Request::Folder);
    EXPECT_EQ(r[4].text, "Pick");
    EXPECT_EQ(r[5].kind, FakeDialogs::Request::Color);
    EXPECT_EQ(r[5].color, 0x00FF0000u);
    // Each call took one answer, the cancelled ones included; a leftover here would mean that a
    // call skipped the queue.
    EXPECT_TRUE(fake.answers.isEmpty());
}

// As the real open dialog: a name of no existing file, a folder, a named
// pipe or a device does not close it; the next answer is the user's next
// try.
TEST(FakeDialogs, OpenTakesOnlyAnExistingFile) {
    FakeDialogs fake;
    const QString dir = testsupport::tempHome();
    const QString existing = testsupport::writeFile(dir + "/there.txt", "x");
    // Without the pipe on disk its name would be merely one more missing file, and the refusal of
    // pipes would go untested.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    fake.answerText(dir + "/missing.txt");
    fake.answerText(dir);
    fake.answerText(dir + "/pipe");
    fake.answerText("/dev/zero");
    fake.answerText(existing);
    // Left over for the second openFile call: the name is refused, the queue is then empty, and
    // the call ends as cancelled.
    fake.answerText(dir + "/missing.txt");
    EXPECT_EQ(dialogs().openFile({"Open", "", "", ""}), existing);
    EXPECT_FALSE(dialogs().openFile({"Open", "", "", ""})) << "given up: cancelled";
    // The list runs across both calls: four refusals before the existing file is taken, then the
    // fifth from the second call.
    EXPECT_EQ(fake.refusedOpens, (QStringList{dir + "/missing.txt", dir, dir + "/pipe", "/dev/zero",
                                              dir + "/missing.txt"}));
    // Five names were refused but only four explained: the missing file twice, the pipe and the
    // device.
    EXPECT_EQ(fake.refusalMessages.size(), 4) << "a folder is only shown";
    // Further tries belong to the dialog already open, so six answers make just two requests.
    EXPECT_EQ(fake.requests.size(), 2);
    // The save dialog takes a new name.
    fake.answerText(dir + "/new.txt");
    EXPECT_EQ(dialogs().saveFile({"Save", "", "", ""}), dir + "/new.txt");
}

// Saved names as the real save dialog gives them: the filter's extension
// added to a name without one, none to the name of a folder (which is
// shown, not taken); a replaced file is asked about once.
TEST(FakeDialogs, SaveNamesAsTheRealDialog) {
    FakeDialogs fake;
    const QString dir = testsupport::tempHome();
    QDir(dir).mkdir("Data");
    const QString old = testsupport::writeFile(dir + "/old.txt", "x");
    // Names without a leading slash count from the request's folder. "Data" is an existing folder,
    // so it gets no extension and is refused, and the same call goes on to the next answer.
    // "Data/../out" is cleaned to "out" and given the lower-case form of "*.TXT", hence out.txt.
    // The third answer waits for the second saveFile.
    fake.answerText("Data");
    fake.answerText("Data/../out");
    fake.answerText(old);
    EXPECT_EQ(dialogs().saveFile({"Save", dir, "", "Text|*.TXT"}), dir + "/out.txt");
    EXPECT_EQ(fake.refusedOpens, QStringList{dir + "/Data"});
    EXPECT_TRUE(fake.refusalMessages.isEmpty());
    EXPECT_EQ(dialogs().saveFile({"Save", dir, "", "Text|*.TXT"}), old);
    EXPECT_EQ(fake.replaceQuestions, QStringList{old});
    fake.answerText(old);
    // The last field, false, switches off the question about replacing, so the list still holds
    // only the entry of the call before.
    EXPECT_EQ(dialogs().saveFile({"Save", dir, "", "Text|*.TXT", false}), old);
    EXPECT_EQ(fake.replaceQuestions, QStringList{old}) << "the caller asks its own question";
}

// Fakes nest like a stack: each puts back what was installed before it, so they must be destroyed
// in the reverse order of their construction. Scoped local objects ensure that.
TEST(FakeDialogs, InstallsItselfAndRestoresThePrevious) {
    Dialogs* before = &dialogs();
    // Fails if an earlier test left a fake installed.
    EXPECT_EQ(dynamic_cast<FakeDialogs*>(before), nullptr);
    {
        FakeDialogs outer;
        EXPECT_EQ(&dialogs(), &outer);
        {
            FakeDialogs inner;
            EXPECT_EQ(&dialogs(), &inner);
            msgBox("to inner");
            EXPECT_EQ(inner.requests.size(), 1);
        }
        EXPECT_EQ(&dialogs(), &outer);
        EXPECT_TRUE(outer.requests.isEmpty());
    }
    EXPECT_EQ(&dialogs(), before);
}

// buildMessageBox hands back a box that has not been shown, so its properties can be read without
// an event loop. The button, icon and default parts of the style are checked independently of each
// other.
TEST(QtMessageBox, StyleGivesButtonsIconAndDefault) {
    struct Case {
        int style;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    };
    const Case cases[] = {
        {vbYesNoCancel + vbQuestion + vbDefaultButton2,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Question,
         QMessageBox::No},
        {vbOKOnly, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok},
        {vbOKCancel + vbExclamation, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Warning,
         QMessageBox::Ok},
        {vbAbortRetryIgnore + vbCritical + vbDefaultButton3,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Critical,
         QMessageBox::Ignore},
        {vbYesNo + vbInformation, QMessageBox::Yes | QMessageBox::No, QMessageBox::Information,
         QMessageBox::Yes},
        {vbRetryCancel + vbDefaultButton2, QMessageBox::Retry | QMessageBox::Cancel,
         QMessageBox::NoIcon, QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        // The text holds a Windows line end and markup on purpose: "\r\n" must come out as "\n",
        // and "<b>" must stay visible as typed rather than turn the line bold.
        const auto box = buildMessageBox(QString::fromUtf8("一行目\r\n<b>二行目</b>"), c.style,
                                         QStringLiteral("Caption"));
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.style;
        EXPECT_EQ(box->icon(), c.icon) << c.style;
        // defaultButton() gives a pointer to the widget, so the expected enum value is first
        // looked up as a button of the same box.
        EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton)) << c.style;
        EXPECT_EQ(box->windowTitle(), "Caption");
        EXPECT_EQ(box->text(), QString::fromUtf8("一行目\n<b>二行目</b>"));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
    }
}

// "abc" alone would make a box narrower than its Japanese caption. The width must cover the
// caption's text plus CaptionBarExtra.
TEST(MessageBoxes, AShortTextKeepsTheCaptionWhole) {
    const auto box = buildMessageBox(QStringLiteral("abc"), vbOKOnly,
                                     QStringLiteral("パスワード表示"));
    // Shown first because a box gets its final size from its layout on being shown.
    box->show();
    const int caption = QFontMetrics(box->font()).horizontalAdvance(box->windowTitle());
    EXPECT_GE(box->width(), caption + CaptionBarExtra);
    box->hide();
}

// Red sits in the lowest byte and blue in the third: red 0x12, green 0x34 and blue 0x56 make
// 0x00563412, and 0x000000FF is pure red.
TEST(Colors, BgrNumbersAndQColor) {
    EXPECT_EQ(bgrFromColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    EXPECT_EQ(colorFromBgr(0x00563412u), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(colorFromBgr(0x000000FFu), QColor(Qt::red));
}

TEST(QtDialogs, MessageBoxAnswersTheClickedButton) {
    // Makes msgBox open a real box, whatever was installed before.
    setDialogs(nullptr);
    whenModalShown([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(msgBox("q", vbYesNoCancel), vbNo);

    // Closing the window answers Cancel where the style has one.
    whenModalShown([](QWidget* w) { w->close(); });
    // The default button here is No, so vbCancel can only come from the closing of the window.
    EXPECT_EQ(msgBox("q", vbYesNoCancel + vbDefaultButton2), vbCancel);
}

// Closing a box without a button answers what the real box answers, for
// every style.
TEST(QtDialogs, ClosingABoxAnswersAsTheFake) {
    for (const int style : {int(vbOKOnly), int(vbOKCancel), int(vbAbortRetryIgnore),
                            int(vbYesNoCancel), int(vbYesNo), int(vbRetryCancel)}) {
        // The real box has to answer before either fake is constructed, since each of them
        // redirects msgBox. Its answer is then the value both fakes must match.
        setDialogs(nullptr);
        whenModalShown([](QWidget* w) { w->close(); });
        const int real = msgBox("q", style);
        FakeDialogs fake;
        fake.answerCancel();
        EXPECT_EQ(msgBox("q", style), real) << style;
        // Scripts message boxes only, with a queue of its own; realDialog relies on this to keep
        // the file dialogs real. It is tried while the other fake is still installed, whose queue
        // is empty by now.
        FakeMessageBoxes boxes;
        boxes.answerCancel();
        EXPECT_EQ(msgBox("q", style), real) << style;
    }
}

namespace {

// A name typed into one kind of dialog, and what must come of it. Neither taken nor told is the
// case of a folder typed into a file dialog, which moves into the folder without a message.
struct Typed {
    FakeDialogs::Request::Kind kind;
    QString typed;
    QString filter;
    bool taken;
    QString handed;  // relative to the folder; "" when not taken
    bool told;       // a message says why
};

// The dialog of t's kind, shown by d.
std::optional<QString> ask(Dialogs& d, const Typed& t, const QString& dir) {
    // The closing false switches off the question about replacing; otherwise saving to "there.txt"
    // would add a message to those being compared.
    const FileDialogRequest request{"T", dir, "", t.filter, false};
    if (t.kind == FakeDialogs::Request::OpenFile) return d.openFile(request);
    if (t.kind == FakeDialogs::Request::SaveFile) return d.saveFile(request);
    // Takes neither folder nor filter, which is why the folder cases type absolute paths.
    return d.chooseFolder("T");
}

// The real dialog, given the typed name and its accept button: the path it
// hands back, or nullopt when it stays open (then it is cancelled).
std::optional<QString> realDialog(const Typed& t, const QString& dir, QStringList& told) {
    // The order matters: first the real dialogs, then the scripted boxes on top, so that the
    // dialog's refusals are recorded instead of waiting for a click.
    setDialogs(nullptr);
    FakeMessageBoxes boxes;
    // A box of Qt's own (not through msgBox) is closed and counted, so that
    // it fails the comparison rather than waiting for a user.
    QTimer qtBoxes;
    QObject::connect(&qtBoxes, &QTimer::timeout, [&told] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            told << QStringLiteral("Qt: ") + box->text();
            box->reject();
        }
    });
    qtBoxes.start(20);
    whenModalShown([t](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        // This is the object name inside Qt's own widget dialog; a native dialog would have no
        // such child.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        edit->setText(t.typed);
        // Called through QDialog because QFileDialog declares accept() protected; being virtual,
        // it still runs the file dialog's checks.
        static_cast<QDialog*>(dialog)->accept();
        // Still visible after accepting means that the name was refused. Rejecting then ends the
        // modal loop, so that the call below returns with no value.
        if (dialog->isVisible()) dialog->reject();
    });
    // Blocks until the action armed above has closed the dialog, so the recorded requests are
    // complete when read.
    const std::optional<QString> chosen = ask(dialogs(), t, dir);
    for (const auto& r : boxes.requests) told << r.text;
    return chosen;
}

}  // namespace

// The fake dialogs take and refuse what the real ones do, and hand back
// the same paths.
TEST(QtDialogs, FakeFileDialogsTakeWhatTheRealOnesTake) {
    // Cleaned because the results are compared as strings: a doubled slash in the folder itself
    // would make equal paths look different.
    const QString dir = QDir::cleanPath(testsupport::tempHome());
    QDir(dir).mkdir("Data");
    testsupport::writeFile(dir + "/there.txt", "x");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe").constData(), 0600), 0);
    using K = FakeDialogs::Request;
    const QString text = "Text|*.txt", all = "All|*.*";
    // Relative names count from dir, and the path handed back is always clean:
    // "./Data/../there.txt" gives dir/there.txt. "new" gains the filter's extension, while
    // "new.dat" keeps its own.
    const Typed cases[] = {
        {K::OpenFile, "there.txt", text, true, "there.txt", false},
        {K::OpenFile, "./Data/../there.txt", text, true, "there.txt", false},
        {K::OpenFile, dir + "//there.txt", text, true, "there.txt", false},
        {K::OpenFile, "missing.txt", text, false, "", true},
        {K::OpenFile, "pipe", all, false, "", true},
        {K::OpenFile, "/dev/zero", all, false, "", true},
        {K::OpenFile, "Data", text, false, "", false},
        {K::SaveFile, "new", text, true, "new.txt", false},
        {K::SaveFile, "new.dat", text, true, "new.dat", false},
        {K::SaveFile, "there.txt", text, true, "there.txt", false},
        {K::SaveFile, "Data", text, false, "", false},
        {K::SaveFile, dir + "/Data", text, false, "", false},
        // Taken as the real one takes it: the caller makes the folder.
        {K::SaveFile, "nowhere/new", text, true, "nowhere/new.txt", false},
        {K::SaveFile, "pipe", all, false, "", true},
        {K::SaveFile, "/dev/null", all, false, "", true},
        {K::Folder, dir + "/Data", "", true, "Data", false},
        {K::Folder, dir + "/Data/", "", true, "Data", false},
        {K::Folder, dir + "/there.txt", "", false, "", true},
        {K::Folder, dir + "/nowhere", "", false, "", true},
    };
    for (const Typed& t : cases) {
        const std::string what = t.typed.toStdString() + " kind " + std::to_string(t.kind);
        QStringList realTold;
        // Runs before the fake below exists, because it resets the installed dialogs; the fake
        // lives for one case only.
        const std::optional<QString> real = realDialog(t, dir, realTold);
        FakeDialogs fake;
        fake.answerText(t.typed);
        const std::optional<QString> faked = ask(fake, t, dir);
        EXPECT_EQ(real.has_value(), t.taken) << what;
        if (t.taken) {
            EXPECT_EQ(real.value_or(""), dir + "/" + t.handed) << what;
        }
        // Compares the optionals themselves, so two refusals count as equal while a refusal
        // against a path does not.
        EXPECT_EQ(faked, real) << what;
        EXPECT_EQ(realTold.size(), t.told ? 1 : 0) << what;
        // The wording must agree too, not just the number of messages. A text recorded with the
        // "Qt: " prefix fails here, which exposes a box that Qt opened by itself.
        EXPECT_EQ(fake.refusalMessages, realTold) << what;
    }
}

TEST(QtDialogs, SaveTakesANewFileAndOpenAnExistingOne) {
    setDialogs(nullptr);
    const QString dir = testsupport::tempHome();
    // Nothing is typed: the dialog already holds the default name, and accepting it is enough.
    whenModalShown([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(dialogs().saveFile({"Save", dir, "new.txt", "Text|*.txt"}), dir + "/new.txt");

    // The extension is in upper case while the filter says "*.txt": the file must still be
    // accepted, and its name come back with its case unchanged.
    const QString existing = testsupport::writeFile(dir + "/Old.TXT", "x");
    whenModalShown([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(dialogs().openFile({"Open", dir, "Old.TXT", "Text|*.txt"}), existing);

    whenModalShown([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(dialogs().openFile({"Open", dir, "", ""}));
}

// Replacing an existing file is asked in the program's own box, under the
// dialog's title (kept whole), never in a box of Qt's; No keeps the dialog
// open.
TEST(QtDialogs, ReplacingAFileIsAskedUnderTheDialogsTitle) {
    setDialogs(nullptr);
    const QString dir = QDir::cleanPath(testsupport::tempHome());
    const QString old = testsupport::writeFile(dir + "/old.txt", "x");
    for (const int answer : {vbNo, vbYes}) {
        SCOPED_TRACE(answer);
        FakeMessageBoxes boxes;
        boxes.answerButton(answer);
        QStringList qtBoxes;
        QTimer watch;
        // Looks for a box that Qt might open over the dialog. It is noted and dismissed, so the
        // test fails instead of hanging.
        QObject::connect(&watch, &QTimer::timeout, [&qtBoxes] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                qtBoxes << box->windowTitle();
                box->reject();
            }
        });
        watch.start(20);
        whenModalShown([](QWidget* w) {
            auto* dialog = static_cast<QDialog*>(w);
            dialog->accept();
            // After No the dialog is still open and has to be cancelled here, which gives no
            // value; after Yes it has already closed with the old file's path.
            if (dialog->isVisible()) dialog->reject();
        });
        const std::optional<QString> chosen =
            dialogs().saveFile({QStringLiteral("ライブラリを保存します"), dir, "old.txt", "Text|*.txt"});
        EXPECT_TRUE(qtBoxes.isEmpty()) << qtBoxes.join(", ").toStdString();
        ASSERT_EQ(boxes.requests.size(), 1);
        EXPECT_EQ(boxes.requests[0].caption, QStringLiteral("ライブラリを保存します"));
        EXPECT_EQ(boxes.requests[0].text,
                  "[" + old + "]\r\n" + QStringLiteral("同じ名前のファイルがすでに存在します。上書きしてよろしいですか？"));
        // The second button, No, is the default, so pressing Enter does not overwrite the file.
        EXPECT_EQ(boxes.requests[0].style, vbYesNo | vbQuestion | vbDefaultButton2);
        EXPECT_EQ(chosen, answer == vbYes ? std::optional<QString>(old) : std::nullopt);
    }
    // The box is as wide as that caption.
    const auto box = buildMessageBox("q", vbYesNo, QStringLiteral("ライブラリを保存します"));
    EXPECT_TRUE(testsupport::clippedTexts(box.get()).isEmpty());
}

TEST(QtTranslations, MessageBoxesAndFileDialogsSpeakJapanese) {
    // Read before the translations are installed, as that may change the default locale; the
    // destructor below puts this one back.
    const QLocale desktop;
    ASSERT_TRUE(installQtTranslations());
    ASSERT_TRUE(installQtTranslations()) << "a second call keeps the one translator";
    // Other tests of this program see Qt's own texts again.
    struct Remove {
        // Runs on every way out of the test from here on, a failed ASSERT included. It finds the
        // translator as a direct child of qApp, so it depends on installQtTranslations giving it
        // that parent.
        ~Remove() {
            if (auto* t = qApp->findChild<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
            QLocale::setDefault(desktop);
        }
        QLocale desktop;
    } remove{desktop};
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    setDialogs(nullptr);

    // The buttons of a real message box, as the user sees it.
    QMap<QMessageBox::StandardButton, QString> seen;
    const QMessageBox::StandardButton kinds[] = {QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::Yes,
                                                 QMessageBox::No, QMessageBox::Abort, QMessageBox::Ignore};
    // Arms the reading of the next box: the text of each button it has goes into seen, then the
    // button named by answer is clicked. Three boxes are needed because no single style has all
    // six buttons.
    auto readButtons = [&](int answer) {
        // answer is captured by value because the action runs after readButtons has returned; the
        // rest refers to locals of the test, which are still alive then.
        whenModalShown([&, answer](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            for (QMessageBox::StandardButton k : kinds)
                if (QAbstractButton* b = box->button(k)) seen[k] = b->text();
            box->button(QMessageBox::StandardButton(answer))->click();
        });
    };
    readButtons(QMessageBox::Cancel);
    EXPECT_EQ(msgBox(QString::fromUtf8("再試行しますか"), vbRetryCancel + vbExclamation), vbCancel);
    readButtons(QMessageBox::No);
    EXPECT_EQ(msgBox(QString::fromUtf8("よろしいですか"), vbYesNoCancel + vbQuestion), vbNo);
    readButtons(QMessageBox::Ignore);
    EXPECT_EQ(msgBox(QString::fromUtf8("中止しますか"), vbAbortRetryIgnore), vbIgnore);
    const QMap<QMessageBox::StandardButton, QString> japanese = {
        {QMessageBox::Retry, QString::fromUtf8("再試行")}, {QMessageBox::Cancel, QString::fromUtf8("キャンセル")},
        {QMessageBox::Yes, QString::fromUtf8("はい(&Y)")},   {QMessageBox::No, QString::fromUtf8("いいえ(&N)")},
        {QMessageBox::Abort, QString::fromUtf8("中止")},     {QMessageBox::Ignore, QString::fromUtf8("無視")},
    };
    EXPECT_EQ(seen, japanese);

    // The folder label and the accept button of a save dialog; its kind
    // and date columns.
    QString lookIn, accept, folderKind, fileKind;
    // Starts as a value the last check rejects, so an action that never ran cannot pass.
    QLocale::Language dates = QLocale::AnyLanguage;
    whenModalShown([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        folderKind = dialog->iconProvider()->type(QFileInfo(testsupport::tempHome()));
        fileKind = dialog->iconProvider()->type(QFileInfo(testsupport::tempHome() + "/a.txt"));
        dates = dialog->locale().language();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"))) lookIn = label->text();
        if (auto* box = dialog->findChild<QDialogButtonBox*>())
            if (QPushButton* save = box->button(QDialogButtonBox::Save)) accept = save->text();
        // Cancelled once everything is read, so no file is chosen and saveFile gives no value.
        dialog->reject();
    });
    EXPECT_FALSE(dialogs().saveFile({"Save", testsupport::tempHome(), "new.txt", "Text|*.txt"}));
    EXPECT_EQ(lookIn, QString::fromUtf8("アドレス:"));
    EXPECT_EQ(accept, QString::fromUtf8("保存(&S)"));
    EXPECT_EQ(folderKind, QString::fromUtf8("フォルダー"));
    EXPECT_EQ(fileKind, QString::fromUtf8("TXT ファイル"));
    EXPECT_EQ(dates, QLocale::Japanese);
}
