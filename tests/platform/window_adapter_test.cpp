/*
 * Checks the helpers that let Qt widgets be handled in twips, numbered border styles and window
 * states, BGR colour numbers, and control arrays indexed by number. Most tests set a value through
 * the adapter, then compare both what the adapter reports back and what Qt itself holds, so that
 * the two cannot drift apart. The widgets are built directly and are not shown.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/window_adapter.h"

using namespace platform;

TEST(WindowAdapter, TwipsRoundToWholePixels) {
    // A pixel is 15 twips: 3015 / 15 = 201 exactly, while 22 / 15 is about 1.47 and 7 / 15 about
    // 0.47, which become 1 and 0.
    EXPECT_EQ(pixelsFromTwips(3015), 201);
    EXPECT_EQ(pixelsFromTwips(1335), 89);
    EXPECT_EQ(pixelsFromTwips(22), 1);
    EXPECT_EQ(pixelsFromTwips(7), 0);
    EXPECT_EQ(pixelsFromTwips(-15), -1);
    QWidget w;
    setTwipsGeometry(&w, 450, 600, 3000, 1500);
    EXPECT_EQ(w.geometry(), QRect(30, 40, 200, 100));
    EXPECT_EQ(twipsLeft(&w), 450);
    EXPECT_EQ(twipsHeight(&w), 1500);
    // A fixed-size window keeps being fixed, at the new size.
    w.setFixedSize(10, 10);
    // 1500 / 15 = 100 and 750 / 15 = 50. Both limits have to move, since a plain resize would be
    // held at the fixed 10 by 10.
    setTwipsSize(&w, 1500, 750);
    EXPECT_EQ(w.minimumSize(), QSize(100, 50));
    EXPECT_EQ(w.maximumSize(), QSize(100, 50));
}

TEST(WindowAdapter, BorderStylesAndStates) {
    // The loop, and the >= test further down, need the style constants to stay consecutive with
    // the two tool window styles at the end.
    for (int style = BorderNone; style <= BorderSizableToolWindow; ++style) {
        QWidget w;
        w.resize(80, 60);
        setBorderStyle(&w, style);
        EXPECT_EQ(borderStyle(&w), style);
        const bool sizable = style == BorderSizable || style == BorderSizableToolWindow;
        // A style that is not sizable pins the window by making its smallest and largest size
        // equal.
        EXPECT_EQ(w.minimumSize() == w.maximumSize(), !sizable) << style;
        EXPECT_EQ(bool(w.windowFlags() & Qt::FramelessWindowHint), style == BorderNone);
        EXPECT_EQ(w.windowType() == Qt::Tool, style >= BorderFixedToolWindow) << style;
    }
    // Without a style given, the flags tell.
    QDialog fixed;
    fixed.setFixedSize(50, 50);
    EXPECT_EQ(borderStyle(&fixed), BorderFixedDialog);
    QWidget plain;
    EXPECT_EQ(borderStyle(&plain), BorderSizable);

    QWidget w;
    // 2 comes twice, so it is also set coming from 0. 7 is no known state and must end up as 0.
    for (int state : {2, 1, 0, 2, 7}) {
        setWindowState(&w, state);
        EXPECT_EQ(windowState(&w), state == 7 ? 0 : state);
    }
}

TEST(WindowAdapter, ColoursAsBgrNumbersAndSystemColours) {
    QWidget form;
    QLabel& label = *new QLabel(&form);
    QLineEdit& edit = *new QLineEdit(&form);
    // Controls never given a colour report their kind's system colour.
    EXPECT_EQ(foreColor(&label), SystemColor(18));
    EXPECT_EQ(backColor(&label), SystemColor(15));
    EXPECT_EQ(foreColor(&edit), SystemColor(8));
    EXPECT_EQ(backColor(&edit), SystemColor(5));
    // A system colour is its number with the top bit set: 0x80000005 read as a signed 32-bit value
    // is -2147483648 + 5.
    EXPECT_EQ(SystemColor(5), -2147483643);

    // Blue sits in the highest of the three bytes and red in the lowest, the reverse of the usual
    // RGB notation. Read as RGB, these two numbers would come out red and cyan.
    setForeColor(&label, 0xFF0000);  // blue
    setBackColor(&label, 0x00FFFF);  // yellow
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(255, 255, 0));
    // Without this flag the label would not paint the background colour put in its palette.
    EXPECT_TRUE(label.autoFillBackground());
    EXPECT_EQ(foreColor(&label), 0xFF0000);

    // A system colour takes the application palette's colour of that role.
    setBackColor(&edit, SystemColor(5));
    setForeColor(&edit, SystemColor(8));
    EXPECT_EQ(edit.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(edit.palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
    // The number that was set is reported, not the colour it currently stands for in the palette.
    EXPECT_EQ(backColor(&edit), SystemColor(5));
}

TEST(WindowAdapter, ControlArraysByName) {
    QWidget form;
    auto* inner = new QWidget(&form);
    // Created out of order and with number 5 inside a nested widget, so the array has to sort its
    // indices and search below the direct children.
    for (int i : {3, 1, 5}) {
        auto* b = new QPushButton(i == 5 ? inner : &form);
        b->setObjectName(controlName("Command3", i));
    }
    (new QPushButton(&form))->setObjectName("Command3_x");
    (new QPushButton(&form))->setObjectName("Command31_2");
    const ControlArray array(&form, "Command3");
    // "Command3_x" has no number after the underscore and "Command31_2" merely begins alike, so
    // neither may appear here.
    EXPECT_EQ(array.indices(), (QList<int>{1, 3, 5}));
    EXPECT_EQ(array.lbound(), 1);
    EXPECT_EQ(array.ubound(), 5);
    EXPECT_EQ(array.item(2), nullptr);
    ASSERT_NE(array.at<QPushButton>(5), nullptr);
    EXPECT_EQ(array.at<QPushButton>(5)->objectName(), "Command3_5");
    const ControlArray none(&form, "Option1");
    EXPECT_TRUE(none.isEmpty());
    // With the lower bound above the upper one, a loop from lbound() to ubound() does not run for
    // an empty array.
    EXPECT_GT(none.lbound(), none.ubound());
}
