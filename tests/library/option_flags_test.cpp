/*
 * Checks a string of option digits whose positions are counted from 1. Reading yields one digit
 * and treats whatever is not a digit as 0, while writing changes the string in place and lengthens
 * it when needed. A loaded string passes through a step that extends the short ones, so that later
 * reads find zeros there.
 */
#include <gtest/gtest.h>

#include "library/option_flags.h"

namespace {

TEST(OptionFlags, DefaultHasOnlyPositions23And29On) {
    const QString flags = library::OptionFlags::Default();
    ASSERT_EQ(flags.size(), library::OptionFlags::Length);
    for (int pos = 1; pos <= library::OptionFlags::Length; ++pos)
        EXPECT_EQ(library::OptionFlags::Read(flags, pos), pos == 23 || pos == 29 ? 1 : 0) << pos;
}

TEST(OptionFlags, ReadingTakesOneDigitAndAnythingElseIsZero) {
    const QString flags = QStringLiteral("0125x -");
    EXPECT_EQ(library::OptionFlags::Read(flags, 2), 1);
    EXPECT_EQ(library::OptionFlags::Read(flags, 3), 2);
    EXPECT_EQ(library::OptionFlags::Read(flags, 4), 5);
    EXPECT_EQ(library::OptionFlags::Read(flags, 5), 0);
    EXPECT_EQ(library::OptionFlags::Read(flags, 6), 0);
    EXPECT_EQ(library::OptionFlags::Read(flags, 7), 0);
    // The string has seven characters, so 8 lies past its end and 0 before its start; both read as
    // 0 instead of failing.
    EXPECT_EQ(library::OptionFlags::Read(flags, 8), 0);   // beyond the end
    EXPECT_EQ(library::OptionFlags::Read(flags, 0), 0);
}

TEST(OptionFlags, WritingReplacesOnePositionAndPadsShortStrings) {
    QString flags = library::OptionFlags::Default();
    library::OptionFlags::WriteNumber(flags, library::OptionFlags::KeyFileMode, 2);
    library::OptionFlags::WriteBool(flags, library::OptionFlags::BackUpLibrary, true);
    library::OptionFlags::Write(flags, 45, QStringLiteral("3"));
    // The 2 stands at position 5 and the new 1 at 13; the defaults at 23 and 29 are untouched.
    EXPECT_EQ(flags, QStringLiteral("000020000000100000000010000010000000000000003"));
    library::OptionFlags::WriteBool(flags, 23, false);
    EXPECT_EQ(library::OptionFlags::Read(flags, 23), 0);

    QString shortFlags = QStringLiteral("0101");
    // Positions 5 to 9 are filled with zeros before the digit goes to 10.
    library::OptionFlags::Write(shortFlags, 10, QStringLiteral("1"));
    EXPECT_EQ(shortFlags, QStringLiteral("0101000001"));
    // Position 0 and an empty text are both ignored, so the string neither shifts nor shrinks.
    library::OptionFlags::Write(shortFlags, 0, QStringLiteral("1"));
    library::OptionFlags::Write(shortFlags, 3, QString());
    EXPECT_EQ(shortFlags, QStringLiteral("0101000001"));
}

TEST(OptionFlags, LoadedStringsOf40OrFewerGetEightZeros) {
    const QString old37 = QString(36, QLatin1Char('0')) + QLatin1Char('1');
    const QString loaded = library::OptionFlags::FromLoaded(old37);
    EXPECT_EQ(loaded.size(), 45);
    EXPECT_EQ(library::OptionFlags::Read(loaded, 37), 1);
    for (int pos = 38; pos <= 45; ++pos) EXPECT_EQ(library::OptionFlags::Read(loaded, pos), 0);
    // Eight zeros are added whatever the length: 37 becomes 45 and 40 becomes 48. The 45
    // characters below are over the limit and come back unchanged.
    EXPECT_EQ(library::OptionFlags::FromLoaded(QString(40, QLatin1Char('1'))).size(), 48);
    // Positions 39, 44 and 45 keep what the library carried.
    const QString carried = QString(38, QLatin1Char('0')) + QStringLiteral("4000025");
    EXPECT_EQ(library::OptionFlags::FromLoaded(carried), carried);
}

}  // namespace
