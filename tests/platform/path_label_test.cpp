// Labels that show paths: a path wider than its label gives way in the
// middle of its folders, its last part stays whole, the whole path is the
// tooltip and what is read back; the label follows its size.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <gtest/gtest.h>

#include "platform/path_label.h"
#include "qstring_print.h"

namespace {

QString deepPath(const QString& last) {
    QString path = QStringLiteral("/home/user");
    while (path.size() < 190) path += QStringLiteral("/深いフォルダ-nested");
    return path + QLatin1Char('/') + last;
}

}  // namespace

TEST(PathLabel, ShortensInTheMiddleAndKeepsTheName) {
    const QString longName = QString(120, QLatin1Char('n')) + QStringLiteral(".de5");
    const struct {
        const char* name;
        QString path;
        int width;
        QString shownEnd;  // what the shown text ends with
        bool whole;        // shown as it is
    } cases[] = {
        {"fits", QStringLiteral("/tmp/a.de5"), 300, QStringLiteral("/tmp/a.de5"), true},
        {"200 characters, file", deepPath(QStringLiteral("ライブラリ.de5")), 300, QStringLiteral("/ライブラリ.de5"), false},
        {"200 characters, folder", deepPath(QStringLiteral("控え/")), 300, QStringLiteral("/控え/"), false},
        {"no folder part", QString(300, QLatin1Char('x')), 200, QStringLiteral("x"), false},
        {"name wider than the label", deepPath(longName), 200, QStringLiteral(".de5"), false},
        {"empty", QString(), 100, QString(), true},
    };
    QLabel label;
    label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        label.resize(c.width, 20);
        platform::showPath(&label, c.path);
        const QString shown = label.text();
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), platform::labelTextWidth(&label)) << shown.toStdString();
        EXPECT_EQ(shown == c.path, c.whole) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.toStdString();
        if (!c.whole) EXPECT_TRUE(shown.startsWith(c.path.left(1))) << shown.toStdString();
        EXPECT_EQ(platform::shownPath(&label), c.path);
        EXPECT_EQ(label.toolTip(), c.path);
    }
}

TEST(PathLabel, FollowsItsSizeAndGivesWayToOtherTexts) {
    const QString path = deepPath(QStringLiteral("alice.ky5"));
    QLabel label;
    label.resize(200, 20);
    // A hidden label has its resizes only when it shows.
    label.show();
    platform::showPath(&label, path);
    EXPECT_NE(label.text(), path);
    label.resize(label.fontMetrics().horizontalAdvance(path) + 40, 20);
    EXPECT_EQ(label.text(), path) << "whole once there is room";
    label.resize(150, 20);
    EXPECT_NE(label.text(), path);
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("/alice.ky5"))) << label.text().toStdString();
    // A text set otherwise is shown and read as it is, also after a resize.
    label.setText(QStringLiteral("未使用"));
    label.resize(120, 20);
    EXPECT_EQ(label.text(), QStringLiteral("未使用"));
    EXPECT_EQ(platform::shownPath(&label), QStringLiteral("未使用"));
}
