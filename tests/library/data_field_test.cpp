// Readers of the title data field and the TAB / line field readers.
#include <gtest/gtest.h>

#include "library/data_field.h"
#include "library/password_mask.h"
#include "library/program_state.h"

using namespace library::PassModule1;

namespace {

// The line break that ends a heading or a value; the readers also add it to the text they are
// given, as the checks after each call show.
const QString CRLF = QStringLiteral("\r\n");

class DataFieldTest : public ::testing::Test {
protected:
    // The tag tables must be filled before a tag reader runs, so the tests that look for headings
    // use this fixture.
    void SetUp() override { library::FillTagTables(); }
};

enum Reader { Item, Password, Block };

// One call and its outcome. pos is a 0-based offset into the text as the case writes it, not as
// the reader leaves it: in "<== a ==>\r\nfirst" the heading has 9 characters and the break 2, so
// the value starts at 11.
struct ItemCase {
    const char* what;
    Reader reader;
    int kind;
    QString text;
    QString value;
    int pos, len, notFound;  // pos/len stay 77/88 when not found
};

// Item and Password return one line, while Block runs on to the next heading and drops the blank
// line before it. With no heading after it, Block keeps the trailing breaks, so "l1\r\nl2\r\n" has
// length 8, not 6. Item finds a heading on the last line, with an empty value; Password needs a
// line break after the heading and reports -1 without one.
TEST_F(DataFieldTest, ItemReaders) {
    const ItemCase cases[] = {
        {"password, value on the last line", Item, 1,
         QStringLiteral("<== パスワード ==>\r\nabc"), QStringLiteral("abc"), 15, 3, 0},
        {"tag line is the last line", Item, 2, QStringLiteral("<** 鍵 **>"), QString(), 11, 0, 0},
        {"password reader: last tag line without line break", Password, 1,
         QStringLiteral("<== p ==>"), QString(), 77, 88, -1},
        {"password reader", Password, 1, QStringLiteral("<== p ==>\r\nsecret\r\nmore"),
         QStringLiteral("secret"), 11, 6, 0},
        {"kind absent", Item, 3, QStringLiteral("<== p ==>\r\nabc"), QString(), 77, 88, -1},
        {"open tag not at a line start", Item, 1, QStringLiteral("x<== p ==>\r\nabc"), QString(), 77,
         88, -1},
        {"first of two items", Item, 1, QStringLiteral("<== a ==>\r\nfirst\r\n\r\n<== b ==>\r\nsecond"),
         QStringLiteral("first"), 11, 5, 0},
        {"second line of the field", Item, 3,
         QStringLiteral("head\r\n<++ URL ++>\r\nhttp://x/\r\n"), QStringLiteral("http://x/"), 19, 9, 0},
        {"kind out of range", Item, 11, QStringLiteral("<== p ==>\r\nabc"), QString(), 77, 88, -1},
        {"block of two lines before a heading", Block, 4,
         QStringLiteral("<## マクロ ##>\r\nl1\r\nl2\r\n\r\n<-- 備考 -->\r\nnote"), QStringLiteral("l1\r\nl2"),
         13, 6, 0},
        {"block as the last item keeps its line breaks", Block, 4,
         QStringLiteral("<## m ##>\r\nl1\r\nl2\r\n"), QStringLiteral("l1\r\nl2\r\n"), 11, 8, 0},
        {"block before a file-reference item", Block, 4,
         QStringLiteral("<## m ##>\r\nl1\r\n\r\n<<< file >>>\r\n/tmp/a"), QStringLiteral("l1"), 11, 2, 0},
        {"block with a value line starting with <", Block, 4,
         QStringLiteral("<## m ##>\r\n<b>bold</b>\r\nl2\r\n\r\n<-- x -->\r\ny"),
         QStringLiteral("<b>bold</b>\r\nl2"), 11, 15, 0},
        {"empty block right before a tag line", Block, 4, QStringLiteral("<## m ##>\r\n<-- x -->\r\n"),
         QString(), 11, 0, 0},
        {"block absent", Block, 6, QStringLiteral("<## m ##>\r\nl1"), QString(), 77, 88, -1},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The readers may change the text they are given, so they work on a copy. notFound starts
        // at 5, neither 0 nor -1, to show that the reader sets it in both outcomes.
        QString text = c.text;
        int pos = 77, len = 88, notFound = 5;
        QString value;
        switch (c.reader) {
        case Item: value = GetDataItem(text, pos, len, c.kind, notFound); break;
        case Password: value = GetPasswordItem(text, pos, len, notFound); break;
        case Block: value = GetDataItemBlock(text, pos, len, c.kind, notFound); break;
        }
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(notFound, c.notFound);
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(len, c.len);
        // An empty value after a heading on the last line has a pos past the end, 11 in a text of
        // 9 characters; mid() then gives an empty string, which still matches.
        if (c.notFound == 0) {
            EXPECT_EQ(c.text.mid(pos, len), value);
        }
        // Item leaves a line break at both ends of the text, Password one in front, and Block
        // none. A caller that goes on with the changed text must add 2 to pos for the break in
        // front.
        switch (c.reader) {
        case Item: EXPECT_EQ(text, CRLF + c.text + CRLF); break;
        case Password: EXPECT_EQ(text, CRLF + c.text); break;
        case Block: EXPECT_EQ(text, c.text); break;
        }
    }
}

// A heading needs the same doubled sign in its opening and closing tag, and the two cannot share
// characters, so "<==>" is no tag line. A ">" in the name is allowed, as in "<//>//>".
TEST_F(DataFieldTest, TagLines) {
    EXPECT_TRUE(IsTagLine(QStringLiteral("<-- 備考 -->")));
    EXPECT_TRUE(IsTagLine(QStringLiteral("<<< file >>>")));
    EXPECT_TRUE(IsTagLine(QStringLiteral("<//>//>")));
    EXPECT_FALSE(IsTagLine(QStringLiteral("<== a **>")));
    EXPECT_FALSE(IsTagLine(QStringLiteral("<b>bold</b>")));
    EXPECT_FALSE(IsTagLine(QStringLiteral("<==>")));
}

// pos is 1-based here and moves to just after the separator: in "a\tb\t" the first call returns
// "a" and takes pos from 1 to 3. The end is told by pos 0, not by an empty field, since "\t\t"
// holds two real empty fields.
TEST(FieldReaders, WalkTabAndLineSeparatedText) {
    struct Step {
        QString field;
        int pos;
    };
    struct Case {
        const char* what;
        bool tabs;
        QString text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two TAB fields", true, QStringLiteral("a\tb\t"), {{"a", 3}, {"b", 5}, {"", 0}}},
        {"empty TAB fields", true, QStringLiteral("\t\t"), {{"", 2}, {"", 3}, {"", 0}}},
        {"last field without TAB is not returned", true, QStringLiteral("ab\tcd"), {{"ab", 4}, {"", 0}}},
        {"wide characters count one each", true, QStringLiteral("パス\tx\t"), {{"パス", 4}, {"x", 6}}},
        {"one line", false, QStringLiteral("a\r\n"), {{"a", 4}, {"", 0}}},
        {"line without break is not returned", false, QStringLiteral("a\r\nb"), {{"a", 4}, {"", 0}}},
        {"lone LF is no break", false, QStringLiteral("a\nb\r\n"), {{"a\nb", 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pos = 1;
        for (const Step& s : c.steps) {
            const QString field = c.tabs ? GetNextTabField(c.text, pos) : GetNextLineField(c.text, pos);
            EXPECT_EQ(field, s.field);
            EXPECT_EQ(pos, s.pos);
        }
    }
    // A position of 0 stays 0, so a call after the end does not start again at the first field.
    int pos = 0;
    EXPECT_EQ(GetNextTabField(QStringLiteral("a\t"), pos), QString());
    EXPECT_EQ(pos, 0);
}

// Whatever the password and old-password readers return is masked, in
// every shape of data field that they accept; an empty value is not; the
// masked text gives back the true one.
TEST_F(DataFieldTest, MaskingCoversWhatTheReadersReturn) {
    const QString mask = QStringLiteral("?????????????");
    struct Case {
        const char* shape;
        QString text;
        QString shown;
    };
    // A heading may close on a later line: in "<==PIN\r\nS1==>\r\nS2" S1 belongs to the heading
    // and S2 is the secret. Once the heading has closed on its own line, "S1==>" is the whole
    // value and the S2 below it stays visible.
    const Case cases[] = {
        {"a heading of just the tags", QStringLiteral("<==>\r\nS1\r\n"), "<==>\r\n" + mask + "\r\n"},
        {"a heading split over two lines", QStringLiteral("<==PIN\r\n==>\r\nS1\r\n\r\n<**ID**>\r\nu"),
         "<==PIN\r\n==>\r\n" + mask + "\r\n\r\n<**ID**>\r\nu"},
        {"a close tag at the end of the value line", QStringLiteral("<==PIN\r\nS1==>\r\nS2\r\n"),
         "<==PIN\r\nS1==>\r\n" + mask + "\r\n"},
        {"a close tag after the value of a tagged item", QStringLiteral("<==PIN==>\r\nS1==>\r\nS2"),
         "<==PIN==>\r\n" + mask + "\r\nS2"},
        {"every password and the old password",
         QStringLiteral("<==a==>\r\nS1\r\n\r\n<==b==>\r\nS2\r\n\r\n<!!old!!>\r\nS3"),
         "<==a==>\r\n" + mask + "\r\n\r\n<==b==>\r\n" + mask + "\r\n\r\n<!!old!!>\r\n" + mask},
        {"an empty password", QStringLiteral("<==PIN==>\r\n\r\n<**ID**>\r\nu"),
         QStringLiteral("<==PIN==>\r\n\r\n<**ID**>\r\nu")},
        {"a mask-shaped value elsewhere", "<--memo-->\r\n" + mask + "\r\n<==p==>\r\nS1",
         "<--memo-->\r\n" + mask + "\r\n<==p==>\r\n" + mask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const QString shown = library::MaskSecrets(c.text);
        EXPECT_EQ(shown, c.shown);
        int pos = 0, len = 0, notFound = 0;
        // Kind 1 is the password and kind 7 the old password. An empty value is passed over,
        // because any string contains the empty one.
        for (int kind : {1, 7}) {
            QString probe = c.text;
            const QString value = GetDataItem(probe, pos, len, kind, notFound);
            if (!value.isEmpty()) EXPECT_FALSE(shown.contains(value)) << value.toStdString();
        }
        QString probe = c.text;
        const QString password = GetPasswordItem(probe, pos, len, notFound);
        if (!password.isEmpty()) EXPECT_FALSE(shown.contains(password));

        const library::MaskedText view = library::MaskWithValues(QString(), c.text);
        library::MaskTracker tracker;
        // The box text has LF alone, so it is made from a copy and view.shown keeps its CRLF for
        // reset(). unmask() must bring back the CRLF breaks as well as the secrets, and leave a
        // value that merely looks like the mask as it was.
        const QString box = QString(view.shown).replace("\r\n", "\n");
        tracker.reset(view.shown, view.hidden, box);
        const auto back = tracker.unmask(box);
        EXPECT_TRUE(back.unmatched.isEmpty());
        EXPECT_EQ(back.text, c.text);
    }
    // A secret-key title's whole data field is its secret.
    EXPECT_EQ(library::MaskTitleData(library::SecretKeyTitleKind, QStringLiteral("KEY\r\nDATA")), mask);
    EXPECT_EQ(library::MaskTitleData(library::SecretKeyTitleKind, QString()), QString());
}

}  // namespace
