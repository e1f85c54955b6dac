/*
 * Checks the toolbox's conversion of numbers, Booleans and dates to text, its hash string and its
 * silence about absent sound files. Dates come from a clock that the test sets. Where hash
 * warnings matter, a fake dialog object records them so that they can be counted.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "support/support_toolbox.h"

using support::SupportClass1;

TEST(ValueTexts, ValueToStringDropsTheSignPosition) {
    SupportClass1 s;
    // Visual Basic's Str puts a blank or a minus before the digits. Cutting that position turns -3
    // into "3", and 0.5 becomes ".5" because Str writes no leading zero.
    struct Case { QVariant in; QString out, get; } cases[] = {
        {0, "0", "0"},
        {5, "5", "5"},
        {1234567, "1234567", "1234567"},
        {10.5, "10.5", "10.5"},
        {-3, "3", "3"},
        {-5.25, "5.25", "5.25"},
        {0.5, ".5", ".5"},
        {QString("2000"), "2000", "2000"},
        {QString(" 7 "), "7", "7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.ValueToString(c.in), c.out) << c.in.toString().toStdString();
        EXPECT_EQ(s.GetValueToString(c.in), c.get) << c.in.toString().toStdString();
    }
    EXPECT_THROW(s.ValueToString(QString("abc")), platform::vb::Error);
    EXPECT_THROW(s.GetValueToString(QString("")), platform::vb::Error);
}

TEST(ValueTexts, BooleansAndDates) {
    SupportClass1 s;
    EXPECT_EQ(s.ChangeBooToString(true), "1");
    EXPECT_EQ(s.ChangeBooToString(false), "0");
    platform::setFixedNow(QDateTime(QDate(2001, 3, 1), QTime(23, 59)));
    EXPECT_EQ(s.MakingDateString().toString(), "2001/03/01");
    // The year 987 shows that years are padded to four digits.
    platform::setFixedNow(QDateTime(QDate(987, 12, 31), QTime(0, 0)));
    EXPECT_EQ(s.MakingDateString().toString(), "0987/12/31");
}

TEST(HashString, MisuseIsReportedWithTheOriginalWarnings) {
    platform::FakeDialogs dialogs;
    SupportClass1 s;
    EXPECT_EQ(s.GetHashString("", 0), "");
    EXPECT_EQ(s.GetHashString("abcde", 4), "");
    // One warning per misuse; the count is asserted because the lines below index into the list.
    ASSERT_EQ(dialogs.requests.size(), 2);
    EXPECT_EQ(dialogs.requests[0].caption, "Error");
    EXPECT_EQ(dialogs.requests[0].text, "I can not make hashing string!\r\nPlease set to [MaxSize].");
    EXPECT_EQ(dialogs.requests[0].style, platform::vbExclamation);
    EXPECT_EQ(dialogs.requests[1].text,
              "I can not make hashing string!\r\n[SetStr] size lager than [Maxsize] size.");
}

TEST(HashString, LettersAreDeterministicAndSensitive) {
    platform::FakeDialogs dialogs;
    SupportClass1 s;
    const QString h = s.GetHashString("abc", 8);
    // Every byte becomes two letters out of sixteen, so size 8 gives 16 letters. Two kanji are
    // four CP932 bytes and give 8.
    EXPECT_TRUE(QRegularExpression("^[A-P]{16}$").match(h).hasMatch()) << h.toStdString();
    EXPECT_EQ(s.GetHashString("abc", 8), h);
    EXPECT_NE(s.GetHashString("abd", 8), h);
    EXPECT_EQ(s.GetHashString("漢字", 0).size(), 8) << "MaxSize 0 takes the CP932 length";
    EXPECT_TRUE(dialogs.requests.isEmpty());
}

TEST(HashString, KnownAnswers) {
    // Worked through the digest's steps independently in plain double
    // arithmetic.
    SupportClass1 s;
    EXPECT_EQ(s.GetHashString("abc", 8), "HHLICOIEOKHGHLNG");
    EXPECT_EQ(s.GetHashString("漢字", 0), "BBIAPIPD");
    EXPECT_EQ(s.GetHashString("Tessaline", 16), "NENEAMNCEBONNDNMEOINEPJLAIBCLCBL");
}

TEST(Sound, MissingOrEmptyFilesAreSilent) {
    SupportClass1 s;
    s.OpenSoundFile("");
    s.OpenSoundFile("/nonexistent/sound.wav");
    SUCCEED();
}
