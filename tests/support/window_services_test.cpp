/*
 * Checks the toolbox's services around windows: saving and restoring position, size and fonts,
 * option groups, the common dialogs, the topmost style and the foreground window. Positions and
 * fonts go through the settings store under "V500\FORM" and "V500\FONT", with keys made of a
 * prefix and a suffix. Tests either save from one widget and load into another, or write the
 * stored texts directly to try values that no save would produce. Dialogs and the foreground
 * window are replaced by fakes, which have to exist before the toolbox call that uses them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "platform/dialogs.h"
#include "platform/foreground_window.h"
#include "temp_home.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"
#include "support/font_sizes.h"
#include "support/support_toolbox.h"

using support::SupportClass1;

namespace {

const QString App = QStringLiteral("TESSALINE");
const QString Sec = QStringLiteral("V500");
// Returned as the default for an absent key, so that a value never written can be told from one
// stored as empty text.
const QString Missing = QStringLiteral("<missing>");

// Reads through a new store object each time, so the tests see what was really saved and not
// something a toolbox object holds.
QString stored(const QString& section, const QString& key) {
    return platform::SettingsStore().get(App, section, key, Missing);
}

// A window 200 x 100 pixels at (30, 40): 3000 x 1500 twips at (450, 600).
std::unique_ptr<QWidget> windowAt(int border, int state) {
    auto w = std::make_unique<QWidget>();
    platform::setBorderStyle(w.get(), border);
    w->move(30, 40);
    if (border == platform::BorderSizable || border == platform::BorderSizableToolWindow)
        w->resize(200, 100);
    else
        w->setFixedSize(200, 100);
    // The state is set last so that the move and the size above count as the window's normal
    // geometry.
    platform::setWindowState(w.get(), state);
    return w;
}

}  // namespace

TEST(FormPosition, SavedKeysFollowStateAndBorderStyle) {
    // States are 0 for normal, 1 for minimised and 2 for maximised. A sizable window saves its
    // size and place only while normal, and a minimised one is stored as "0" so that it does not
    // come back minimised. The fixed frames in the table save everything, with state "0".
    struct Case { int border; int state; bool sizeAndPlace; QString savedState; };
    const Case cases[] = {
        {platform::BorderSizable, 0, true, "0"},
        {platform::BorderSizable, 2, false, "2"},
        {platform::BorderSizable, 1, false, "0"},
        {platform::BorderSizableToolWindow, 2, false, "2"},
        // Fixed frames have no state worth keeping: always normal.
        {platform::BorderFixedDialog, 2, true, "0"},
        {platform::BorderFixedSingle, 1, true, "0"},
        {platform::BorderNone, 2, true, "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own prefix, F0, F1 and so on. With a shared one, the sizes saved by
        // the first case would be found where later cases expect nothing.
        const QString frm = QStringLiteral("F%1").arg(n++);
        auto w = windowAt(c.border, c.state);
        SupportClass1().SaveRegFormPosition(w.get(), frm, App, Sec);
        SCOPED_TRACE(frm.toStdString());
        const QString section = QStringLiteral("V500\\FORM");
        EXPECT_EQ(stored(section, frm + "S"), c.savedState);
        EXPECT_EQ(stored(section, frm + "H"), c.sizeAndPlace ? "1500" : Missing);
        EXPECT_EQ(stored(section, frm + "W"), c.sizeAndPlace ? "3000" : Missing);
        EXPECT_EQ(stored(section, frm + "L"), c.sizeAndPlace ? "450" : Missing);
        EXPECT_EQ(stored(section, frm + "T"), c.sizeAndPlace ? "600" : Missing);
    }
}

// Where a window of that size sits when centred on the primary screen.
static QPoint screenCentre(QSize size) {
    // The result goes through QRect::center() because the tests compare it with another such
    // centre and both must round alike: a width of 120 starting at 0 has its centre at 59, not 60.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height())
        .center();
}

TEST(FormPosition, RoundTripKeepsTheLastNormalSize) {
    SupportClass1 s;
    // This first save stores W 3000, H 1500, L 450 and T 600. The save made while maximised
    // changes only the state, and the restores further down depend on those four numbers still
    // being there.
    auto w = windowAt(platform::BorderSizable, 0);
    s.SaveRegFormPosition(w.get(), "2", App, Sec);
    // Maximised later: the normal size and place stay as saved.
    platform::setWindowState(w.get(), 2);
    s.SaveRegFormPosition(w.get(), "2", App, Sec);
    EXPECT_EQ(stored("V500\\FORM", "2S"), "2");
    EXPECT_EQ(stored("V500\\FORM", "2W"), "3000");

    // State 2 restored: maximised, size left alone, place set.
    QWidget restored;
    // An odd size that is stored nowhere, so any resizing by the load would show.
    restored.resize(77, 55);
    s.LoadRegFormPosition(&restored, "2", true, App, Sec);
    EXPECT_EQ(platform::windowState(&restored), 2);
    EXPECT_EQ(restored.size(), QSize(77, 55));

    // A normal state restores size and place, even over a maximised window.
    platform::SettingsStore().save(App, "V500\\FORM", "2S", "0");
    QWidget normal;
    normal.resize(50, 50);
    platform::setWindowState(&normal, 2);
    s.LoadRegFormPosition(&normal, "2", true, App, Sec);
    EXPECT_EQ(platform::windowState(&normal), 0);
    EXPECT_EQ(normal.size(), QSize(200, 100));
    EXPECT_EQ(normal.pos(), QPoint(30, 40));

    // Without the state only the place comes back.
    QWidget placeOnly;
    placeOnly.resize(60, 70);
    platform::setWindowState(&placeOnly, 2);
    // With the flag false neither the stored state nor the stored size is applied, so the window
    // stays maximised and keeps its 60 x 70.
    s.LoadRegFormPosition(&placeOnly, "2", false, App, Sec);
    EXPECT_EQ(platform::windowState(&placeOnly), 2);
    EXPECT_EQ(placeOnly.size(), QSize(60, 70));
    EXPECT_EQ(placeOnly.pos(), QPoint(30, 40));

    // The engine's application and section are its own: nothing saved
    // there, so the window opens centred.
    QWidget engine;
    engine.resize(60, 70);
    s.LoadRegFormPosition(&engine, "2", true, "BREVANE", "V800");
    EXPECT_EQ(engine.geometry().center(), screenCentre(engine.size()));
}

TEST(FormPosition, AWindowIsPlacedAtItsFinalSizeWhenShown) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 40, area.top() + 30, 300, 200);
    owner.show();
    // Restored while still small (its controls come later), then grown:
    // centred on its owner at the size it is shown with.
    QWidget dialog(&owner, Qt::Dialog);
    dialog.resize(100, 30);
    // Nothing is stored under this prefix, so there is no place to restore. The centring cannot be
    // finished here, because it has to use the size the dialog has when it is shown.
    SupportClass1().LoadRegFormPosition(&dialog, "Z", false, App, Sec);
    dialog.resize(200, 120);
    dialog.show();
    EXPECT_EQ(dialog.frameGeometry().center(), owner.frameGeometry().center());

    // A saved place that a smaller screen cuts: the window is moved onto it.
    platform::SettingsStore().save(App, "V500\\FORM", "WL", QString::number((area.right() - 50) * 15));
    platform::SettingsStore().save(App, "V500\\FORM", "WT", QString::number((area.bottom() - 20) * 15));
    QWidget cut;
    cut.resize(150, 100);
    SupportClass1().LoadRegFormPosition(&cut, "W", false, App, Sec);
    cut.show();
    EXPECT_TRUE(area.contains(cut.frameGeometry())) << cut.frameGeometry().x() << "," << cut.frameGeometry().y();
    // Grown near the edge later, it stays on the screen too.
    cut.resize(150, 300);
    EXPECT_TRUE(area.contains(cut.frameGeometry()));
}

// A window without a saved place opens centred; one whose place lies on no
// screen (saved on a larger screen, or on one that is gone) opens as near
// to it as the screen allows, as one partly off the screen does.
TEST(FormPosition, NeverSavedPlacesOpenCentredAndLostOnesOnTheNearestEdge) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget w;
    // The window is moved first to show that its own earlier position does not count as a saved
    // one.
    w.move(100, 100);
    w.resize(120, 80);
    SupportClass1().LoadRegFormPosition(&w, "X", true, App, Sec);
    EXPECT_EQ(w.geometry().center(), screenCentre(w.size()));
    // -300000 twips are -20000 pixels, far off to the left, while 600 twips are an ordinary 40
    // pixels down. Only the left edge is corrected and the top stays at 40.
    platform::SettingsStore().save(App, "V500\\FORM", "YL", "-300000");
    platform::SettingsStore().save(App, "V500\\FORM", "YT", "600");
    QWidget lost;
    lost.resize(120, 80);
    SupportClass1().LoadRegFormPosition(&lost, "Y", false, App, Sec);
    EXPECT_EQ(lost.pos(), QPoint(area.left(), 40));
    platform::SettingsStore().save(App, "V500\\FORM", "VL", QString::number((area.right() + 500) * 15));
    platform::SettingsStore().save(App, "V500\\FORM", "VT", QString::number((area.bottom() + 500) * 15));
    QWidget larger;
    larger.resize(120, 80);
    SupportClass1().LoadRegFormPosition(&larger, "V", false, App, Sec);
    // QRect::right() is the last column inside the area, so one is added before the width is taken
    // off. The window then ends exactly on that column, and likewise on the last row.
    EXPECT_EQ(larger.pos(), QPoint(area.right() + 1 - 120, area.bottom() + 1 - 80)) << "the corner nearest to it";
    // The first window was loaded with the size flag on and no stored size. An absent number must
    // not be taken for a size of 0.
    EXPECT_EQ(w.size(), QSize(120, 80)) << "a missing size must not shrink the window to nothing";
    EXPECT_EQ(platform::windowState(&w), 0);
    EXPECT_THROW(SupportClass1().SaveRegFormPosition(nullptr, "X", App, Sec), platform::vb::Error);
}

// Stored numbers that no screen holds: the window ends up whole on the
// screen, at most as large as its free area.
TEST(FormPosition, StoredPlacesAndSizesAreFittedToTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QString l = QString::number(area.right() * 15);  // 1 pixel inside the right edge
    // An empty left text is a marker: the loop replaces it with the position computed from the
    // actual screen, which cannot be written into the table as a constant.
    struct Case { const char* left; const char* top; const char* width; const char* height;
                  QSize size; QPoint pos; };
    // Also a marker. Cases that carry it are checked against the centre of the screen, the others
    // against their exact corner.
    const QPoint centred(-1, -1);
    // 1e999 is beyond a double, and one such coordinate makes the whole place count as unsaved,
    // hence the centring. 1e30 is finite and is cut to the free area instead. -300 twips are 20
    // pixels above zero and are held to the top edge. Sizes also stand or fall together: a usable
    // width of 3000 is dropped when the height is not usable, and the window keeps 120 x 80.
    const Case cases[] = {
        {"1e999", "1e999", "1e999", "-1e999", QSize(120, 80), centred},
        {"-1e999", "600", "3000", "1500", QSize(200, 100), centred},
        {"1e30", "1e30", "1e30", "1e30", area.size(), area.topLeft()},
        {"450", "600", "9999999999", "9999999999", area.size(), area.topLeft()},
        {"450", "-300", "3000", "1500", QSize(200, 100), QPoint(30, area.top())},
        {"", "600", "3000", "1500", QSize(200, 100), QPoint(area.right() + 1 - 200, 40)},
        // Sizes of less than a pixel keep the window's own size.
        {"450", "600", "1", "1", QSize(120, 80), QPoint(30, 40)},
        {"450", "600", "1e-320", "1500", QSize(120, 80), QPoint(30, 40)},
        {"450", "600", "3000", "1,5", QSize(120, 80), QPoint(30, 40)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString frm = QStringLiteral("P%1").arg(n++);
        SCOPED_TRACE(frm.toStdString());
        platform::SettingsStore store;
        store.save(App, "V500\\FORM", frm + "L", *c.left ? QString::fromLatin1(c.left) : l);
        store.save(App, "V500\\FORM", frm + "T", QString::fromLatin1(c.top));
        store.save(App, "V500\\FORM", frm + "W", QString::fromLatin1(c.width));
        store.save(App, "V500\\FORM", frm + "H", QString::fromLatin1(c.height));
        // Every case also carries a state that is no usable number; it has to end as a normal
        // window without an error.
        store.save(App, "V500\\FORM", frm + "S", "1e999");
        QWidget w;
        w.resize(120, 80);
        ASSERT_NO_THROW(SupportClass1().LoadRegFormPosition(&w, frm, true, App, Sec));
        EXPECT_EQ(w.size(), c.size);
        EXPECT_EQ(platform::windowState(&w), 0);
        if (c.pos == centred)
            EXPECT_EQ(w.geometry().center(), screenCentre(w.size()));
        else
            EXPECT_EQ(w.pos(), c.pos);
        EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().x() << "," << w.frameGeometry().y();
    }
}

// A window with a layout is never made smaller than what it holds needs.
TEST(FormPosition, StoredSizesBelowTheWindowsMinimumKeepItsOwnSize) {
    platform::SettingsStore store;
    // 450 twips are 30 pixels, below the minimum of 100 x 60. The window keeps its 150 x 90 and is
    // not set to the minimum. The later 1800 and 1200 give 120 x 80, which is large enough and is
    // applied.
    store.save(App, "V500\\FORM", "MW", "450");
    store.save(App, "V500\\FORM", "MH", "450");
    QWidget w;
    w.setMinimumSize(100, 60);
    w.resize(150, 90);
    SupportClass1().LoadRegFormPosition(&w, "M", true, App, Sec);
    EXPECT_EQ(w.size(), QSize(150, 90));
    store.save(App, "V500\\FORM", "MW", "1800");
    store.save(App, "V500\\FORM", "MH", "1200");
    SupportClass1().LoadRegFormPosition(&w, "M", true, App, Sec);
    EXPECT_EQ(w.size(), QSize(120, 80));
}

TEST(ObjectFont, RoundTripWithAndWithoutColours) {
    const QString section = QStringLiteral("V500\\FONT");
    for (const bool range : {false, true}) {
        SCOPED_TRACE(range);
        const QString key = range ? QStringLiteral("TR") : QStringLiteral("LV");
        // A value placed beforehand shows that a save without colours leaves the stored colour
        // alone: it must still read 123 when the flag is false and 255 when it is true.
        platform::SettingsStore().save(App, section, key + "-FORECOLOR", "123");

        QLabel source;
        QFont font(QStringLiteral("Noto Sans CJK JP"));
        font.setPointSizeF(10.5);
        font.setBold(true);
        font.setItalic(false);
        source.setFont(font);
        // Colours keep red in the lowest byte, so 0x0000FF is pure red and is stored as 255. The
        // palette check at the end expects QColor(255, 0, 0) for the same reason.
        platform::setForeColor(&source, 0x0000FF);
        platform::setBackColor(&source, platform::SystemColor(15));
        SupportClass1().SaveObjectFontData(&source, key, range, App, Sec);

        EXPECT_EQ(stored(section, key + "-NAME"), "Noto Sans CJK JP");
        EXPECT_EQ(stored(section, key + "-SIZE"), "10.5");
        EXPECT_EQ(stored(section, key + "-ITALIC"), "0");
        EXPECT_EQ(stored(section, key + "-BOLD"), "1");
        EXPECT_EQ(stored(section, key + "-FORECOLOR"), range ? "255" : "123");
        // The system colour is stored as a signed 32-bit number with the top bit set: -2147483648
        // + 15 = -2147483633.
        EXPECT_EQ(stored(section, key + "-BACKCOLOR"), range ? "-2147483633" : Missing);

        QLabel target;
        // The target starts green, so a load without colours can be seen to leave it green, while
        // one with colours turns it red.
        platform::setForeColor(&target, 0x00FF00);
        SupportClass1().LoadObjectFontData(&target, key, range, App, Sec);
        EXPECT_EQ(target.font().family(), "Noto Sans CJK JP");
        EXPECT_DOUBLE_EQ(target.font().pointSizeF(), 10.5);
        EXPECT_TRUE(target.font().bold());
        EXPECT_FALSE(target.font().italic());
        EXPECT_EQ(platform::foreColor(&target), range ? 0x0000FF : 0x00FF00);
        EXPECT_EQ(platform::backColor(&target), platform::SystemColor(15));
        if (range) {
            EXPECT_EQ(target.palette().color(QPalette::WindowText), QColor(255, 0, 0));
        }
    }
}

TEST(ObjectFont, ColoursNeverSavedKeepTheControlsOwn) {
    platform::SettingsStore store;
    store.save(App, "V500\\FONT", "ED-NAME", "Noto Serif CJK JP");
    store.save(App, "V500\\FONT", "ED-ITALIC", "1");
    QLabel label;
    const QFont before = label.font();
    platform::setForeColor(&label, 0x112233);
    // Colours are asked for but none are stored, so the label has to keep its own. The size is
    // missing too and is compared with the one noted before the load.
    SupportClass1().LoadObjectFontData(&label, "ED", true, App, Sec);
    EXPECT_EQ(label.font().family(), "Noto Serif CJK JP");
    EXPECT_TRUE(label.font().italic());
    EXPECT_FALSE(label.font().bold());
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), before.pointSizeF());
    EXPECT_EQ(platform::foreColor(&label), 0x112233);
    EXPECT_EQ(platform::backColor(&label), platform::SystemColor(15));
}

// Sizes stored by hand or broken are held to the sizes the font window
// offers, and what is saved back is the size shown; a size never stored
// keeps the control's own. The font window's answer is held the same way.
TEST(ObjectFont, SizesAreHeldToTheFontWindowsRange) {
    // A shown size of -1 is a marker for the label's own size. Numbers that are too large or too
    // small are cut to the limits, while infinite, negative and unreadable ones are ignored.
    const struct { const char* stored; double shown; } cases[] = {
        {"9e18", support::FontPointsMax}, {"1e999", -1}, {"73", support::FontPointsMax},
        {"0.5", support::FontPointsMin}, {"10.5", 10.5}, {"-9", -1}, {"abc", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        platform::SettingsStore().save(App, "V500\\FONT", "TR-SIZE", QString::fromLatin1(c.stored));
        QLabel label;
        // Taken before the load, because afterwards the label's original size could no longer be
        // read from it.
        const double own = label.font().pointSizeF();
        SupportClass1().LoadObjectFontData(&label, "TR", false, App, Sec);
        EXPECT_DOUBLE_EQ(label.font().pointSizeF(), c.shown > 0 ? c.shown : own);
        SupportClass1().SaveObjectFontData(&label, "TR", false, App, Sec);
        EXPECT_DOUBLE_EQ(stored("V500\\FONT", "TR-SIZE").toDouble(), label.font().pointSizeF());
    }
    platform::FakeDialogs fake;
    QLabel label;
    QFont huge;
    huge.setPointSizeF(500);
    fake.answerFont(huge);
    // False means that the dialog was answered, so the 500 points were accepted and then cut to
    // the upper limit.
    EXPECT_FALSE(SupportClass1().GetShowFont(&label));
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), support::FontPointsMax);
}

TEST(OptionIndex, FirstSelectedOrZero) {
    QWidget form;
    QRadioButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new QRadioButton(&form);
        // The control array is found by name and index on the form, so each button must carry the
        // name built for its index.
        b[i]->setObjectName(platform::controlName("Option10", i));
    }
    SupportClass1 s;
    // Nothing is selected yet and the answer is 0, the same as when the first button is selected.
    // Callers cannot tell the two apart.
    EXPECT_EQ(s.OptionIndex(platform::ControlArray(&form, "Option10")), 0);
    b[0]->setChecked(true);
    EXPECT_EQ(s.OptionIndex(platform::ControlArray(&form, "Option10")), 0);
    // Radio buttons with the same parent exclude each other, so this also clears the first one and
    // leaves index 2 as the only selection.
    b[2]->setChecked(true);
    EXPECT_EQ(s.OptionIndex(platform::ControlArray(&form, "Option10")), 2);
    // A gap in the indices is the caller's error.
    delete b[1];
    try {
        s.OptionIndex(platform::ControlArray(&form, "Option10"));
        FAIL() << "no error for a gap";
    } catch (const platform::vb::Error& e) {
        EXPECT_EQ(e.number(), 340);
    }
}

TEST(CommonDialogs, OpenAndSaveAnswersAndCancels) {
    platform::FakeDialogs fake;
    // The paths answered here are not made on the disk.
    fake.acceptMissingOnOpen = true;
    SupportClass1 s;
    const QString filter = QString::fromUtf8("キーファイル(*.ky5)|*.ky5|すべてのファイル(*.*)|*.*");

    // The variable holds another path first, so the test shows that an answer overwrites it. The
    // result is False for an answer and True for a cancel.
    QString fname = "/keep/me.de5";
    fake.answerText("/home/u/lib.de5");
    EXPECT_FALSE(s.GetShowOpen(fname, "lib.de5", "/home/u", "開く", filter));
    EXPECT_EQ(fname, "/home/u/lib.de5");
    ASSERT_EQ(fake.requests.size(), 1);
    EXPECT_EQ(fake.requests[0].kind, platform::FakeDialogs::Request::OpenFile);
    EXPECT_EQ(fake.requests[0].file.title, "開く");
    EXPECT_EQ(fake.requests[0].file.folder, "/home/u");
    EXPECT_EQ(fake.requests[0].file.defaultName, "lib.de5");
    EXPECT_EQ(fake.requests[0].file.filter, filter);

    fake.answerCancel();
    EXPECT_TRUE(s.GetShowOpen(fname, "", "", "", filter));
    EXPECT_EQ(fname, "/home/u/lib.de5") << "cancel leaves Fname as it was";

    const QString home = testsupport::tempHome();
    fake.answerText(home + "/new.ky5");
    EXPECT_FALSE(s.SetShowSave(fname, "", "", "保存", filter));
    EXPECT_EQ(fname, home + "/new.ky5");
    EXPECT_EQ(fake.requests.last().kind, platform::FakeDialogs::Request::SaveFile);
    EXPECT_TRUE(fake.requests.last().file.confirmOverwrite);
    // A caller asking its own question turns the dialog's off.
    fake.answerText(home + "/new.ky5");
    EXPECT_FALSE(s.SetShowSave(fname, "", "", "保存", filter, false));
    EXPECT_FALSE(fake.requests.last().file.confirmOverwrite);

    // Unlike the cancelled open above, a cancelled save clears the variable. A caller that still
    // needs the old name has to keep its own copy.
    fake.answerCancel();
    EXPECT_TRUE(s.SetShowSave(fname, "", "", "保存", filter));
    EXPECT_TRUE(fname.isEmpty()) << "a cancelled save empties Fname";
}

TEST(CommonDialogs, FontAndColourChangeOnlyWhatTheyEdit) {
    platform::FakeDialogs fake;
    SupportClass1 s;
    QLabel label;
    QFont start(QStringLiteral("Noto Sans CJK JP"));
    start.setPointSize(9);
    // The fake's chosen font has no underline. The label still has to be underlined afterwards,
    // which shows that only family, size, bold and italic are copied over and the font is not
    // replaced as a whole.
    start.setUnderline(true);
    label.setFont(start);

    QFont chosen(QStringLiteral("Noto Serif CJK JP"));
    chosen.setPointSizeF(12);
    chosen.setBold(true);
    chosen.setItalic(true);
    fake.answerFont(chosen);
    EXPECT_FALSE(s.GetShowFont(&label));
    EXPECT_EQ(fake.requests.last().text, "フォントを指定してください。");
    EXPECT_EQ(fake.requests.last().font.family(), "Noto Sans CJK JP");
    EXPECT_EQ(label.font().family(), "Noto Serif CJK JP");
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 12);
    EXPECT_TRUE(label.font().bold());
    EXPECT_TRUE(label.font().italic());
    EXPECT_TRUE(label.font().underline()) << "what the dialog does not hand back stays";

    fake.answerCancel();
    EXPECT_TRUE(s.GetShowFont(&label));
    EXPECT_EQ(label.font().family(), "Noto Serif CJK JP");
    // A null control gives the same True as a cancelled dialog.
    EXPECT_TRUE(s.GetShowFont(nullptr));

    platform::setForeColor(&label, 0x000080);
    platform::setBackColor(&label, 0xFFFFFF);
    fake.answerColor(0x00FF00);
    // The flag picks the colour that is edited: false for the background, true for the foreground.
    // The dialog must open with the current value of that one, and the other must not change.
    s.GetShowColor(&label, false);
    EXPECT_EQ(fake.requests.last().color, 0xFFFFFFu);
    EXPECT_EQ(platform::backColor(&label), 0x00FF00);
    EXPECT_EQ(platform::foreColor(&label), 0x000080);
    fake.answerColor(0x0000FF);
    s.GetShowColor(&label, true);
    EXPECT_EQ(fake.requests.last().color, 0x000080u);
    EXPECT_EQ(platform::foreColor(&label), 0x0000FF);
    fake.answerCancel();
    s.GetShowColor(&label, true);
    EXPECT_EQ(platform::foreColor(&label), 0x0000FF);
}

TEST(CommonDialogs, FolderGetsOneTrailingSlash) {
    platform::FakeDialogs fake;
    // Cleaning the path removes a closing slash, so the cases below can add exactly the slashes
    // they want to test.
    const QString home = QDir::cleanPath(testsupport::tempHome());
    QDir(home).mkpath("backup");
    QDir(home).mkpath("usb");
    struct Case { bool cancel; QString answer; QString result; };
    // A slash is added only where the answer lacks one, so the root stays "/" and does not become
    // "//". A cancel gives empty text, without a slash.
    const Case cases[] = {
        {false, "/", "/"},
        {false, home + "/backup", home + "/backup/"},
        {false, home + "/usb/", home + "/usb/"},
        {true, "", ""},
    };
    for (const Case& c : cases) {
        if (c.cancel) fake.answerCancel(); else fake.answerText(c.answer);
        EXPECT_EQ(SupportClass1().GetShowDir("フォルダを指定してください。"), c.result)
            << c.answer.toStdString();
        EXPECT_EQ(fake.requests.last().kind, platform::FakeDialogs::Request::Folder);
        EXPECT_EQ(fake.requests.last().text, "フォルダを指定してください。");
    }
}

TEST(WindowStyle, TopmostWithoutHidingTheWindow) {
    QWidget w;
    w.resize(100, 80);
    w.move(12, 34);
    SupportClass1 s;
    // Before the first show the window may have no native handle, so the request has to be kept in
    // the widget's own flags.
    s.SettingWindowStyle(&w, true);  // not yet shown
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    w.show();
    s.SettingWindowStyle(&w, false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // The widget and its native window each hold flags, and both must agree. Changing them with
    // QWidget::setWindowFlags would hide a visible window, which the visibility check at the end
    // rules out.
    EXPECT_FALSE(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    s.SettingWindowStyle(&w, true);
    EXPECT_TRUE(w.windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(100, 80));
}

TEST(ForegroundWindow, CaptionIsCutAtWholeCharactersOf254Bytes) {
    platform::FakeForegroundWindow fake;
    SupportClass1 s;
    struct Case { QString title; QString expected; };
    // 254 bytes hold 127 of these characters. With an "a" in front, 1 + 126 * 2 = 253 bytes fit
    // and one more kana would need 255, so the cut falls before it and not in its middle.
    const QString kana200(200, QChar(0x3042));  // 2 bytes each in CP932
    const Case cases[] = {
        {"メモ帳 - 無題", "メモ帳 - 無題"},
        {kana200, kana200.left(127)},
        {"a" + kana200, "a" + kana200.left(126)},
        {QString(300, 'x'), QString(254, 'x')},
    };
    for (const Case& c : cases) {
        fake.title = c.title;
        EXPECT_EQ(s.GetActiveWindowTitle(), c.expected) << c.title.size();
    }
    // The call returns an invalid variant even though it works; the effect is visible only in the
    // fake, which records the window number.
    EXPECT_FALSE(s.SetActiveWindow(0x2a00007).isValid());
    EXPECT_EQ(fake.activated, QVector<uint32_t>{0x2a00007});
    EXPECT_EQ(fake.foreground, 0x2a00007u);
}

TEST(ForegroundWindow, NoX11SessionGivesNothingAtOnce) {
    // Both variables are noted first because the loop changes the environment of the whole
    // process. They are put back after it, and failed expectations do not stop the test before
    // that point.
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    // No display at all, and a Wayland session whose X11 compatibility
    // display is set (its windows are not the ones the user sees).
    for (const char* x11Display : {"", ":0"}) {
        if (*x11Display) qputenv("DISPLAY", x11Display); else qunsetenv("DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(SupportClass1().GetActiveWindowTitle(), "") << x11Display;
        EXPECT_FALSE(platform::activateWindow(0x400001)) << x11Display;
        EXPECT_EQ(platform::foregroundWindow(), 0u) << x11Display;
    }
    if (wayland.isEmpty()) qunsetenv("WAYLAND_DISPLAY"); else qputenv("WAYLAND_DISPLAY", wayland);
    if (display.isEmpty()) qunsetenv("DISPLAY"); else qputenv("DISPLAY", display);
}
