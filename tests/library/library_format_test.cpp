// The plaintext of a library file: writer, reader and what may not be stored.
#include <gtest/gtest.h>

#include <algorithm>

#include "library/library_file.h"
#include "library/option_flags.h"
#include "platform/codec.h"

using namespace library::PassModule1;
using library::TitleRecord;

namespace {

const QString kFlags = QStringLiteral("000000000000000000000010000010000000000000000");

// A title is nine values: its name and eight fields. The data is the fourth field and the folder
// key the last, and the order matters because the fields are filled by position.
TitleRecord title(const QString& name, const QString& data, const QString& folderKey) {
    TitleRecord r;
    r.Text = name;
    r.fields = {QStringLiteral("一般"), QStringLiteral("2026/12/12"), QStringLiteral("変更しない"), data,
                QString(), QStringLiteral("f6"), QString(), folderKey};
    return r;
}

// Covers a title with line ends and kanji, one with nothing in it and one directly under the root.
// Later tests change single entries by index, so the order of the titles must stay.
LibraryContent sample() {
    LibraryContent c;
    c.OptionFlags = kFlags;
    c.RootText = QStringLiteral("すべて表示");
    c.Folders = {QStringLiteral("$System"), QStringLiteral("ウェブ"), QStringLiteral("a\\b~")};
    c.Titles = {title(QStringLiteral("銀行"), QStringLiteral("<== 暗証 ==>\r\n1234\r\n\r\n<-- 備考 -->\r\n表示\r\n"),
                      QStringLiteral("ROOT\\ウェブ")),
                TitleRecord{},  // every field empty
                title(QStringLiteral("mail"), QString(), QStringLiteral("ROOT\\"))};
    return c;
}

// The sizes are asserted before the loop, so it does not index past the shorter list. A failed
// ASSERT ends only this helper.
void expectSame(const LibraryContent& a, const LibraryContent& b) {
    EXPECT_EQ(a.OptionFlags, b.OptionFlags);
    EXPECT_EQ(a.RootText, b.RootText);
    EXPECT_EQ(a.Folders, b.Folders);
    ASSERT_EQ(a.Titles.size(), b.Titles.size());
    for (qsizetype i = 0; i < a.Titles.size(); ++i) {
        EXPECT_EQ(a.Titles[i].Text, b.Titles[i].Text) << i;
        EXPECT_EQ(a.Titles[i].fields, b.Titles[i].fields) << i;
    }
}

// Bytes from 0x80 up fail whether char is signed or not: negative values are below 32, unsigned
// ones above 126. TAB and the end marker fail too, so neither can hide in a filler; an empty
// filler passes.
bool printable(const QByteArray& bytes) {
    for (char c : bytes)
        if (c < 32 || c > 126) return false;
    return true;
}

TEST(LibraryFormat, RoundTripKeepsFoldersTitlesLineEndsAndKanji) {
    const LibraryContent c = sample();
    const QByteArray plain = FormatLibraryPlaintext(c);
    LibraryContent back;
    ASSERT_EQ(ParseLibraryPlaintext(plain, back), 0);
    expectSame(back, c);
    // Kanji are stored as CP932, "\" and "~" as themselves.
    EXPECT_TRUE(plain.contains(platform::toCp932(QStringLiteral("暗証"))));
    // The TABs on both sides show that the folder name is a whole field, and a filler, which has
    // no TAB, cannot match by chance.
    EXPECT_TRUE(plain.contains("\ta\\b~\t"));
}

// A library of the largest size is read in parts side by side: every title
// must come back in its place, whatever part it fell into.
TEST(LibraryFormat, LargestLibraryComesBackTitleForTitle) {
    LibraryContent c = sample();
    c.Titles.clear();
    // 32767 is the highest value of a signed 16-bit number. Each title carries its own number in
    // name and data, so one that came back in another place would be noticed.
    for (int i = 0; i < 32767; ++i)
        c.Titles.append(title(QStringLiteral("口座%1").arg(i), QStringLiteral("<==ID==>\r\nu%1\r\n").arg(i),
                              QStringLiteral("ROOT\\ウェブ")));
    const QByteArray plain = FormatLibraryPlaintext(c);
    LibraryContent back;
    QVector<double> shares;
    // The callback appends to a plain vector without a lock, so the reader must not call it from
    // two threads at once.
    ASSERT_EQ(ParseLibraryPlaintext(plain, back, [&](double share) { shares << share; }), 0);
    expectSame(back, c);
    ASSERT_FALSE(shares.isEmpty());
    EXPECT_EQ(shares.first(), 0.0);
    EXPECT_EQ(shares.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));

    // One field too many in the middle: no longer a whole number of titles.
    QByteArray damaged = plain;
    // The insertion follows a TAB near the middle and adds exactly one field: 32767 titles have
    // 294903 fields, and 294904 leaves 1 when divided by nine.
    damaged.insert(damaged.indexOf('\t', damaged.size() / 2) + 1, "x\t");
    EXPECT_EQ(ParseLibraryPlaintext(damaged, back), 5);
    EXPECT_EQ(back.Titles.size(), c.Titles.size()) << "content untouched";
}

TEST(LibraryFormat, LayoutOfAnEmptyLibraryAndItsFillers) {
    LibraryContent c;
    c.OptionFlags = kFlags;
    c.RootText = QStringLiteral("すべて表示");
    // The second argument fixes the filler length, which is otherwise drawn; only then can the
    // layout be compared byte for byte.
    const QByteArray plain = FormatLibraryPlaintext(c, 7);
    // The folder count includes the root, so a library without folders has 1, written with a
    // leading blank. A TAB closes the last field before the end marker 0xFF.
    const QByteArray content = "\t" + kFlags.toLatin1() + "\t 1\t" + platform::toCp932(c.RootText) + "\t\xFF";
    ASSERT_EQ(plain.size(), 7 + content.size() + 7);
    EXPECT_EQ(plain.mid(7, content.size()), content);
    EXPECT_TRUE(printable(plain.left(7)));
    EXPECT_TRUE(printable(plain.right(7)));

    LibraryContent back;
    ASSERT_EQ(ParseLibraryPlaintext(plain, back), 0);
    expectSame(back, c);

    // A drawn filler is 1,000 to 25,999 printable characters, the same
    // length before and after the content.
    for (int i = 0; i < 5; ++i) {
        const QByteArray drawn = FormatLibraryPlaintext(c);
        // A filler has no TAB, so the position of the first one is the filler length.
        const qsizetype n = drawn.indexOf('\t');
        EXPECT_GE(n, 1000);
        EXPECT_LE(n, 25999);
        EXPECT_EQ(drawn.size(), n + content.size() + n);
        EXPECT_TRUE(printable(drawn.left(n)) && printable(drawn.right(n)));
    }
}

TEST(LibraryFormat, TitleWithEmptyFieldsIsNineTabs) {
    LibraryContent c;
    c.OptionFlags = kFlags;
    c.RootText = QStringLiteral("r");
    c.Titles = {TitleRecord{}};
    const QByteArray plain = FormatLibraryPlaintext(c, 0);
    // Ten TABs follow the root text: one closes it and nine belong to the title. The filler length
    // of 0 lets the plaintext end with the marker.
    EXPECT_TRUE(plain.endsWith("\tr\t\t\t\t\t\t\t\t\t\t\xFF"));
}

TEST(LibraryFormat, OlderFlagStringIsMadeWhole) {
    LibraryContent c = sample();
    // Only 37 flags are written. The reader must keep them and add eight zeros, 45 in all.
    c.OptionFlags = kFlags.left(37);
    LibraryContent back;
    ASSERT_EQ(ParseLibraryPlaintext(FormatLibraryPlaintext(c, 10), back), 0);
    EXPECT_EQ(back.OptionFlags, kFlags.left(37) + QStringLiteral("00000000"));
}

TEST(LibraryFormat, DamagedPlaintextsAreNotLibraries) {
    const QByteArray flags = kFlags.toLatin1();
    // "xx" stands for the filler. A letter from a to f straight after \xFF would be read as part
    // of the escape, so other filler letters need care. A count of 3 means the root and two
    // folders, but only "A" is there.
    const struct {
        const char* what;
        QByteArray plain;
    } cases[] = {
        {"empty", QByteArray()},
        {"no TAB at all", QByteArray("just some text")},
        {"no end marker", "xx\t" + flags + "\t 1\troot\t"},
        {"content not closed by a TAB", "xx\t" + flags + "\t 1\troot\xFFxx"},
        {"flags not digits", "xx\tabc\t 1\troot\t\xFFxx"},
        {"folder count not a number", "xx\t" + flags + "\tfour\troot\t\xFFxx"},
        {"folder count zero", "xx\t" + flags + "\t 0\troot\t\xFFxx"},
        {"more folders counted than present", "xx\t" + flags + "\t 3\troot\tA\t\xFFxx"},
        {"cut inside a title", "xx\t" + flags + "\t 1\troot\tname\tkind\tdate\t\xFFxx"},
        {"cut short before the marker", "xx\t" + flags + "\t 2\t\xFF"},
    };
    for (const auto& k : cases) {
        // The target starts with content, so a reader that filled it before finding the damage
        // would be caught.
        LibraryContent kept = sample();
        EXPECT_EQ(ParseLibraryPlaintext(k.plain, kept), 5) << k.what;
        expectSame(kept, sample());
    }
}

TEST(LibraryFormat, TextsAFileCannotHoldAreNamed) {
    EXPECT_EQ(FindUnstorableText(sample()), QString());

    LibraryContent emoji = sample();
    emoji.Titles[0].SubItems(library::DataField) += QStringLiteral("😀");
    // The message joins folder key, backslash and title name. For the title under the root the key
    // already ends in a backslash, so below no second one is added.
    EXPECT_EQ(FindUnstorableText(emoji), QStringLiteral("タイトル:ROOT\\ウェブ\\銀行"));

    LibraryContent tab = sample();
    tab.Titles[2].Text = QStringLiteral("a\tb");
    EXPECT_EQ(FindUnstorableText(tab), QStringLiteral("タイトル:ROOT\\a\tb"));

    LibraryContent folder = sample();
    folder.Folders << QStringLiteral("Ünïcode");
    EXPECT_EQ(FindUnstorableText(folder), QStringLiteral("フォルダ:Ünïcode"));

    // A character CP932 reads back as another one would be saved changed.
    LibraryContent wave = sample();
    wave.Titles[1].SubItems(library::DataField) = QStringLiteral("pass〜word");
    // This title has no name or folder key, so only the fact that something is reported is
    // checked.
    EXPECT_NE(FindUnstorableText(wave), QString());
}

// The one check of what the library file holds, and the form that received
// data is kept in. Expected forms are what CP932 gives back: "〜" (wave
// dash) comes back as "～" (full-width tilde), "¥" as "\", "−" (minus) as
// "－" (full-width hyphen-minus).
TEST(LibraryFormat, StorableTextsLinesAndForms) {
    // Text may contain line breaks, a line may not. A character is reported once however often it
    // occurs, and CR LF counts as one break. In the stored form a TAB becomes a blank and an
    // unknown character one "?", even an emoji that takes two UTF-16 units.
    struct Case {
        const char* what;
        QString text;
        bool text_ok, line_ok;
        QString characters;  // UnstorableCharacters
        QString stored;      // StorableText
    } cases[] = {
        {"plain Japanese", QStringLiteral("銀行 ソ表 abc\\~"), true, true, "", QStringLiteral("銀行 ソ表 abc\\~")},
        {"several lines", QStringLiteral("a\r\nb"), true, false, QStringLiteral("「改行」"), QStringLiteral("a\r\nb")},
        {"lone LF", QStringLiteral("a\nb"), true, false, QStringLiteral("「改行」"), QStringLiteral("a\nb")},
        {"TAB", QStringLiteral("a\tb\tc"), false, false, QStringLiteral("「タブ」"), QStringLiteral("a b c")},
        {"emoji", QStringLiteral("x😀y😀"), false, false, QStringLiteral("「😀」"), QStringLiteral("x?y?")},
        {"read back as another", QStringLiteral("〜¥−"), false, false, QStringLiteral("「〜」「¥」「−」"),
         QStringLiteral("～\\－")},
        {"not CP932 at all", QStringLiteral("Ünï"), false, false, QStringLiteral("「Ü」「ï」"), QStringLiteral("?n?")},
        {"undecodable byte", QStringLiteral("a\uFFFD"), false, false, QStringLiteral("「\uFFFD」"), QStringLiteral("a?")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsStorableText(c.text), c.text_ok) << c.what;
        EXPECT_EQ(IsStorableLine(c.text), c.line_ok) << c.what;
        EXPECT_EQ(UnstorableCharacters(c.text), c.characters) << c.what;
        const QString stored = StorableText(c.text);
        EXPECT_EQ(stored, c.stored) << c.what;
        // The stored form must itself pass as text, or data once converted could still block a
        // save. It may keep line breaks, so it need not pass as a line.
        EXPECT_TRUE(IsStorableText(stored)) << c.what;
    }
}

}  // namespace
