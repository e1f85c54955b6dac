// Layout rules of the main window: the resize pass with and without the
// toolbar, the splitter limits and the word-wrap switch, on the plain
// state without a window.
#include <gtest/gtest.h>

#include "qstring_print.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "support/support_toolbox.h"

using namespace mainwin;
using namespace library;

namespace {

const QString kSystemKey = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");

// Option positions count from 1 and mid() from 0, so position 40 is index 39.
QString flag40() { return library::programState().OptionFlags.mid(39, 1); }

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::programState().OptionFlags = library::OptionFlags::Default();
        neighbours() = Form2Neighbours{};
        // The local name hides the member of the same name; both refer to the same layout inside
        // the form.
        Form2Layout& l = form.layout;
        l.Width = 12000;
        l.Height = 8000;
        l.ScaleHeight = 7500;
    }
    void TearDown() override { neighbours() = Form2Neighbours{}; }

    Form2State form;
    TQ5Form2BV bv{form};
    // A reference into the form, so it has to be declared after it. Assigning to it overwrites the
    // form's layout and does not rebind the name.
    Form2Layout& l = form.layout;
};

TEST_F(LayoutTest, ResizeWithToolbarShownAndHidden) {
    struct Case { bool toolbar; double treeTop; };
    for (const Case c : {Case{true, 470}, Case{false, 0}}) {
        l.ToolbarVisible = c.toolbar;
        bv.Form2Resize();
        SCOPED_TRACE(c.toolbar ? "toolbar shown" : "toolbar hidden");
        EXPECT_EQ(l.TreeView1.Left, 0);
        EXPECT_EQ(l.TreeView1.Top, c.treeTop);
        // 250 stay free below the tree: with a height of 7500 it ends at 7250, whether it starts
        // at 470 or at 0.
        EXPECT_EQ(l.TreeView1.Top + l.TreeView1.Height, l.ScaleHeight - 250);
        EXPECT_EQ(l.TreeView1.Width, 2880) << "the splitter owns the tree's width";
        EXPECT_EQ(l.ListView1.Top, c.treeTop);
        // Comes to 8865, the width the splitter test starts from.
        EXPECT_EQ(l.ListView1.Width, 12000 - 2880 - 135 - 120);
        EXPECT_EQ(l.Picture1.Height, 8000);
        EXPECT_EQ(l.Picture2.Top, l.ListView1.Top + l.ListView1.Height - 50);
        EXPECT_EQ(l.Picture2.Width, 12000 - l.Picture1.Top) << "not the splitter position";
        EXPECT_EQ(l.Text1.Top, l.Picture2.Top + 135);
        // The pane in use fills the rest, 15 above the tree's bottom.
        EXPECT_EQ(l.Text1.Width, l.ListView1.Width);
        // The detail pane ends at 7235 here, 15 above the tree's 7250.
        EXPECT_EQ(l.Text1.Top + l.Text1.Height, l.TreeView1.Top + l.TreeView1.Height - 15);
    }
}

TEST_F(LayoutTest, ResizeSkipsWhatAControlWouldRefuse) {
    // Even without a toolbar the height would be 100 - 250 = -150.
    l.ScaleHeight = 100;  // the tree would get a negative height
    // A tree only 300 wide still leaves the list 400 - 300 - 135 - 120 = -155. A size that cannot
    // be set is skipped, and the old one stays.
    l.Width = 400;        // the list would get a negative width, even beside the narrowest tree
    const Form2Layout before = l;
    bv.Form2Resize();
    EXPECT_EQ(l.TreeView1, before.TreeView1);
    EXPECT_EQ(l.ListView1.Width, before.ListView1.Width);
    EXPECT_EQ(l.Picture1.Height, 8000) << "later steps still run";
}

// Bars placed as the load places them from stored numbers (saved on a
// larger screen, or broken) end where every pane keeps its minimum inside
// the window, and stay so when the window shrinks; the places then held
// are what the close stores.
TEST_F(LayoutTest, BarsAreFittedToTheWindow) {
    // The pairs reach from far outside the window on either side, through places too near the
    // edge, to one that fits as it is.
    const struct { double left; double top; } stored[] = {
        {30000, 30000}, {9e18, -9e18}, {-9e18, 9e18}, {100, 100}, {3000, 3000}, {12000, 7000},
    };
    // Checks the rules that hold after each resize: both columns and both panes keep their
    // minimum, the widths add up to the window exactly, and the bars sit where their neighbours
    // end.
    auto expectPanesWhole = [&](const char* when) {
        SCOPED_TRACE(when);
        const TwipsRect& detail = l.Text1;
        EXPECT_GE(l.TreeView1.Width, MinTreeWidth);
        EXPECT_GE(l.ListView1.Width, MinListWidth);
        EXPECT_EQ(l.TreeView1.Width + l.Picture1.Width + 120 + l.ListView1.Width, l.Width);
        EXPECT_EQ(l.Picture1.Left, l.TreeView1.Width);
        EXPECT_EQ(l.ListView1.Left, l.Picture1.Left + 85);
        EXPECT_EQ(detail.Left, l.ListView1.Left);
        EXPECT_GE(l.ListView1.Height, MinPaneHeight);
        EXPECT_GE(detail.Height, MinPaneHeight);
        EXPECT_EQ(l.Picture2.Top, l.ListView1.Top + l.ListView1.Height - 50);
        EXPECT_EQ(detail.Top + detail.Height, l.TreeView1.Top + l.TreeView1.Height - 15);
    };
    // Kept so that each pair starts from the same layout and not from where the previous one left
    // the bars.
    const Form2Layout design = l;
    for (const auto& c : stored) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        l = design;
        l.Width = 12000;
        l.ScaleHeight = 7500;
        // The first pass gives the bars a place to measure from, as the moves take distances. They
        // are forced and may leave a pane too small; the pass after them has to correct that.
        bv.Form2Resize();
        bv.Picture1MouseMove(c.left - l.Picture2.Left, true);
        bv.Picture2MouseMove(c.top - l.Picture2.Top, true);
        bv.Form2Resize();
        expectPanesWhole("loaded");
        // A place that fits is kept.
        if (c.left == 3000) {
            EXPECT_EQ(l.Picture1.Left, 3000);
            EXPECT_EQ(l.Picture2.Top, 3000);
        }
        // Shown on a smaller screen.
        l.Width = 5000;
        // Only the window changes here and no bar is moved, so the resize pass alone must make the
        // panes fit again.
        l.ScaleHeight = 3000;
        bv.Form2Resize();
        expectPanesWhole("shrunk");
    }
}

TEST_F(LayoutTest, MinimisingEntersStandbyOnlyWhenSetSo) {
    int standby = 0;
    // Holds a reference to a local variable; TearDown drops the handler again before the next
    // test.
    neighbours().FileMenuIV = [&standby](int16_t index) { standby = index; };
    support::SupportClass1 support;
    struct Case { int state; int32_t mostSmall; int standbyCalls; uint8_t windowS; };
    // The order matters. In the second case the window goes to standby, command 10, and WindowS
    // keeps the 2 of the case before; without the setting the third case records 1 instead.
    const Case cases[] = {{2, 1, 0, 2}, {1, 1, 10, 2}, {1, 0, 0, 1}, {0, 1, 0, 0}};
    // A value no case expects, so the first case proves that the resize writes it.
    form.WindowS = 7;
    for (const Case& c : cases) {
        support.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, kSystemKey, "MostSmall", c.mostSmall);
        standby = 0;
        l.WindowState = c.state;
        bv.Form2Resize();
        EXPECT_EQ(standby, c.standbyCalls) << c.state << "/" << c.mostSmall;
        EXPECT_EQ(form.WindowS, c.windowS) << c.state << "/" << c.mostSmall;
    }
}

TEST_F(LayoutTest, VerticalSplitterLimits) {
    bv.Form2Resize();
    const Form2Layout start = l;  // tree 2880, list 8865
    struct Case { double x; bool force; bool moves; };
    // From a tree of 2880, moving by -2580 leaves exactly 300, and one more is refused even when
    // forced. From a list of 8865, moving by 8565 leaves 300; one more is refused, but force
    // allows 299.
    const Case cases[] = {
        {-2580, false, true},  {-2581, false, false}, {-2581, true, false},  // tree >= 300
        {8565, false, true},   {8566, false, false},  {8566, true, true},    // list >= 300 unless forced
        {0, false, true},
    };
    for (const Case& c : cases) {
        l = start;
        bv.Picture1MouseMove(c.x, c.force);
        SCOPED_TRACE(testing::Message() << c.x << (c.force ? " forced" : ""));
        // A refused move changes nothing; it is not cut down to the nearest allowed place.
        if (!c.moves) {
            EXPECT_EQ(l.Picture1, start.Picture1);
            EXPECT_EQ(l.TreeView1, start.TreeView1);
            continue;
        }
        // The bar, the tree and everything to its right shift by the same distance, and the list
        // gives up what the tree gains.
        EXPECT_EQ(l.Picture1.Left, start.Picture1.Left + c.x);
        EXPECT_EQ(l.TreeView1.Width, start.TreeView1.Width + c.x);
        EXPECT_EQ(l.ListView1.Left, l.Picture1.Left + 85);
        EXPECT_EQ(l.ListView1.Width, start.ListView1.Width - c.x);
        EXPECT_EQ(l.Picture2.Left, l.Picture1.Left + 135);
        EXPECT_EQ(l.Text1.Left, l.ListView1.Left);
        EXPECT_EQ(l.Text1.Width, l.ListView1.Width);
    }
}

TEST_F(LayoutTest, HorizontalSplitterLimits) {
    bv.Form2Resize();
    // Equal heights make the limits the same both ways: moving by 1500 leaves 500 for the pane
    // that shrinks, 1501 would leave 499 and is refused. Force goes further, to 100 with -1900.
    l.ListView1.Height = 2000;
    l.Text1.Height = 2000;
    const Form2Layout start = l;
    struct Case { double y; bool force; bool moves; };
    const Case cases[] = {
        {1500, false, true}, {1501, false, false}, {-1500, false, true}, {-1501, false, false},
        {1501, true, true},  {-1900, true, true},
    };
    for (const Case& c : cases) {
        l = start;
        bv.Picture2MouseMove(c.y, c.force);
        SCOPED_TRACE(testing::Message() << c.y << (c.force ? " forced" : ""));
        // A refused move must leave the heights alone, so the expected distance is 0 and the same
        // checks serve both outcomes.
        const double moved = c.moves ? c.y : 0;
        EXPECT_EQ(l.Picture2.Top, start.Picture2.Top + moved);
        EXPECT_EQ(l.ListView1.Height, start.ListView1.Height + moved);
        EXPECT_EQ(l.Text1.Height, start.Text1.Height - moved);
        if (c.moves) {
            EXPECT_EQ(l.Text1.Top, l.Picture2.Top + 135);
        }
    }
}

TEST_F(LayoutTest, WordWrapSwitchesPanesAndMovesTheText) {
    bv.Form2Resize();
    form.panes.setText(1, "shown\r\ntext");
    ASSERT_TRUE(bv.TextWordLap());

    bv.setTextWordLap(true);  // True turns word wrap off
    // The getter tells whether wrapping is on, the opposite of the value just passed to the
    // setter.
    EXPECT_FALSE(bv.TextWordLap());
    EXPECT_EQ(form.panes.text(2), "shown\r\ntext");
    // The text moves and is not copied: the pane left behind is emptied, and position 40 of the
    // options follows the switch.
    EXPECT_EQ(form.panes.text(1), "");
    EXPECT_EQ(flag40(), "0");
    EXPECT_EQ(l.Text2.Top, l.Picture2.Top + 135) << "the pane now in use takes the layout";
    EXPECT_EQ(l.Text2.Left, l.ListView1.Left);

    bv.setTextWordLap(false);
    EXPECT_TRUE(bv.TextWordLap());
    EXPECT_EQ(form.panes.text(1), "shown\r\ntext");
    EXPECT_EQ(form.panes.text(2), "");
    EXPECT_EQ(flag40(), "1");

    // Asking for the state already shown keeps the text where it is.
    bv.setTextWordLap(false);
    EXPECT_EQ(form.panes.text(1), "shown\r\ntext");
}

}  // namespace
