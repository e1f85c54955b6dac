// TAB and Shift+TAB in the title editor's data field: the item jumps as a
// table over one text, and the box never taking a TAB character.
#include <gtest/gtest.h>

#include "titleedit/item_jump.h"

using namespace titleedit;

namespace {

// Items a, b and c with a "<<<" heading (never a target) and a line that
// opens like a heading but has no end marker between them.
const QString kText = QStringLiteral(
    "<--a-->\r\nvalue a\r\n\r\n"
    "<<<key>>>\r\nkey value\r\n\r\n"
    "<--xyz\r\nnot a heading\r\n\r\n"
    "<==b==>\r\nvalue b\r\n\r\n"
    "<%%c%%>\r\nvalue c");

// Offset of the first occurrence, or -1 when the needle is absent. Each CR and LF counts as one
// character, so "value a" is at 9: seven for its heading and two for the line end.
int at(const QString& needle) { return int(kText.indexOf(needle)); }

TEST(ItemJump, ForwardAndBackwardTable) {
    ASSERT_EQ(kText.mid(at("value a"), 7), "value a");
    // Each value is directly behind its heading's line end, the place where a jump to that item
    // puts the caret.
    const int a = at("value a"), b = at("value b"), c = at("value c");
    struct Case {
        const char* name;
        bool backward;
        int caret;
        int expected;
    };
    const Case cases[] = {
        {"TAB from the start skips the first line's heading", false, 0, b},
        {"TAB inside a: <<< and the broken heading are skipped", false, a + 3, b},
        {"TAB from b goes to c", false, b, c},
        {"TAB after the last heading stays", false, c + 2, c + 2},
        {"TAB at the very end stays", false, int(kText.size()), int(kText.size())},
        {"Shift+TAB inside c goes to the start of c", true, c + 4, c},
        {"Shift+TAB at the start of c goes to b", true, c, b},
        {"Shift+TAB inside the broken heading's text goes to a", true, at("not a heading") + 4, a},
        {"Shift+TAB at the start of b skips <<< and goes to a", true, b, a},
        {"Shift+TAB at the start of a ends above it", true, a, 0},
        {"Shift+TAB at the start stays", true, 0, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        // Both functions return the new caret and give back the old one when there is no target,
        // so "stays" cases expect their own caret.
        const int got = t.backward ? PreviousItemCaret(kText, t.caret) : NextItemCaret(kText, t.caret);
        EXPECT_EQ(got, t.expected);
    }
}

TEST(ItemJump, HeadingsNeedTheirEndMarkerAndALineEnd) {
    // Neither heading counts here: the first has no end marker, the second ends the text without a
    // line end. The caret therefore stays at 0.
    const QString noEnd = QStringLiteral("top\r\n<--only opened\r\nv\r\n\r\n<**id**>");
    EXPECT_EQ(NextItemCaret(noEnd, 0), 0) << "a last heading without line end is no target";
    const QString mixed = QStringLiteral("top\r\n<--label**>\r\nv\r\n<##m##>\r\nmacro");
    EXPECT_EQ(NextItemCaret(mixed, 0), mixed.indexOf("macro"))
        << "the end marker must repeat the opening one";
    const QString text = QStringLiteral("intro\r\n<__mail__>\r\nme@example.com");
    // 5 is the end of "intro", before its line end. In the table above nothing precedes item a, so
    // the same move gives 0.
    EXPECT_EQ(PreviousItemCaret(text, text.indexOf("me@")), 5)
        << "at the first value with text above: the caret ends on the line above";
}

TEST(ItemJump, CaretConversionsBetweenLfAndCrLf) {
    const QString lf = QStringLiteral("ab\ncd\n\nef");
    QString crlf = lf;
    crlf.replace("\n", "\r\n");
    // The bound is inclusive because a caret can also stand behind the last character.
    for (int i = 0; i <= lf.size(); ++i) {
        const int c = CrLfCaret(lf, i);
        // Equal counts of line ends show that no caret lands between CR and LF. For i = 3, behind
        // the first LF, c must be 4; a 3 would cut the pair and count none.
        EXPECT_EQ(crlf.left(c).count("\r\n"), lf.left(i).count('\n'));
        EXPECT_EQ(LfCaret(crlf, c), i);
    }
}

}  // namespace
