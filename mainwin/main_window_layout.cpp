#include "mainwin/main_window_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/runtime_values.h"

namespace mainwin {
namespace {

// Controls refuse negative sizes and values that are not numbers; the
// assignment is then skipped.
bool setSize(double& field, double value) {
    if (!std::isfinite(value) || value < 0) return false;
    field = value;
    return true;
}

bool setPos(double& field, double value) {
    if (!std::isfinite(value)) return false;
    field = value;
    return true;
}

template <class Set>
void setRounded(double& field, double value, Set set) {
    if (const auto r = round16(value)) set(field, double(*r));
}

}  // namespace

std::optional<int16_t> round16(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double r = platform::vb::RoundHalfEven(value);
    if (r < -32768 || r > 32767) return std::nullopt;
    return int16_t(r);
}

Form2Layout Form2Layout::design() {
    Form2Layout l;
    l.Width = 13350;
    l.Height = 7500;
    l.ScaleHeight = 6800;
    l.ToolbarVisible = true;
    l.ToolbarHeight = 420;
    l.TreeView1 = {0, 470, 2880, 3975};
    l.ListView1 = {2965, 470, 10215, 2685};
    l.Picture1 = {2880, 480, 135, 3975};
    l.Picture2 = {2880, 3105, 10335, 135};
    l.Text1 = {2965, 3240, 10215, 1200};
    l.Text2 = l.Text1;
    return l;
}

namespace {

// The steps of the layout pass, in their order.
void layoutSteps(Form2Layout& l, bool wordWrap) {
    // 1. The list takes the width right of the tree and the bar.
    setSize(l.ListView1.Width, l.Width - l.TreeView1.Width - l.Picture1.Width - 120);
    // 2. Without the toolbar everything moves up.
    const double offset = l.ToolbarVisible ? 0 : HiddenToolbarOffset;
    // 3. The tree below the toolbar, its bottom 250 above the client's.
    {
        const double top = l.ToolbarHeight + 50 - offset;
        const double height = l.ScaleHeight - l.ToolbarHeight - 300;
        if (std::isfinite(top) && std::isfinite(height) && height >= 0) {
            l.TreeView1.Left = 0;
            l.TreeView1.Top = top;
            l.TreeView1.Height = height;
        }
        setSize(l.TreeView1.Height, l.TreeView1.Height + offset);
    }
    // 4-8.
    setPos(l.ListView1.Top, l.TreeView1.Top);
    setSize(l.Picture1.Height, l.Height);
    setPos(l.Picture2.Top, l.ListView1.Height + l.ToolbarHeight - offset);
    setSize(l.Picture2.Width, l.Width - l.Picture1.Top);
    setPos(l.Text1.Top, l.Picture2.Top + l.Picture2.Height);
    // 9-10. The detail pane in use fills the rest below the bar; its left
    // edge belongs to the vertical splitter.
    TwipsRect& pane = l.detail(wordWrap);
    setRounded(pane.Width, l.Width - l.TreeView1.Width - l.Picture1.Width - 120, setSize);
    setRounded(pane.Height, l.TreeView1.Height - l.ListView1.Height - 100, setSize);
    setRounded(pane.Top, l.Picture2.Top + l.Picture2.Height, setPos);
}

// Moves the bars so that every pane keeps its minimum inside the window: a
// place stored on a larger screen (or broken by hand) would push the list
// or the detail pane out of it. A bar that does so goes back to its first
// place (tree and list as designed), or as near to it as the window allows,
// so that both panes are of use. A window without room for both minimums
// of a direction (minimised, not yet sized) is left as it is. True when a
// bar moved.
bool fitSplitters(Form2Layout& l, bool wordWrap) {
    if (l.WindowState == 1) return false;
    const Form2Layout first = Form2Layout::design();
    bool moved = false;
    // Tree and list side by side.
    const double across = l.Width - l.Picture1.Width - 120;
    if (std::isfinite(across) && across >= MinTreeWidth + MinListWidth &&
        (l.TreeView1.Width < MinTreeWidth || l.TreeView1.Width > across - MinListWidth)) {
        const double tree = std::clamp(first.TreeView1.Width, MinTreeWidth, across - MinListWidth);
        moved |= moveVerticalSplitter(l, wordWrap, tree - l.TreeView1.Width, true);
    }
    // List above the detail pane: the pass places the bar and the pane
    // from the list's height.
    const double down = l.TreeView1.Height - 100;
    if (std::isfinite(down) && down >= 2 * MinPaneHeight &&
        !(l.ListView1.Height >= MinPaneHeight && l.ListView1.Height <= down - MinPaneHeight)) {
        l.ListView1.Height = std::clamp(first.ListView1.Height, MinPaneHeight, down - MinPaneHeight);
        moved = true;
    }
    return moved;
}

}  // namespace

void layoutPass(Form2Layout& l, bool wordWrap) {
    layoutSteps(l, wordWrap);
    if (fitSplitters(l, wordWrap)) layoutSteps(l, wordWrap);
}

bool moveVerticalSplitter(Form2Layout& l, bool wordWrap, double x, bool force) {
    const auto tree = round16(l.TreeView1.Width + x);
    const auto list = round16(l.ListView1.Width - x);
    const bool treeOk = tree && *tree >= MinTreeWidth;
    const bool listOk = list && *list >= MinListWidth;
    // Forcing waives the list's minimum only.
    if (!treeOk || !(listOk || force)) return false;

    setPos(l.Picture1.Left, l.Picture1.Left + x);
    setSize(l.TreeView1.Width, l.TreeView1.Width + x);
    setPos(l.ListView1.Left, l.Picture1.Left + l.Picture1.Width - 50);
    setSize(l.ListView1.Width, l.ListView1.Width - x);
    setPos(l.Picture2.Left, l.Picture1.Left + l.Picture1.Width);
    setSize(l.Picture2.Width, l.Picture2.Width - x);
    TwipsRect& pane = l.detail(wordWrap);
    setRounded(pane.Left, l.Picture1.Left + l.Picture1.Width - 50, setPos);
    setRounded(pane.Width, l.ListView1.Width, setSize);
    return true;
}

bool moveHorizontalSplitter(Form2Layout& l, bool wordWrap, double y, bool force) {
    TwipsRect& pane = l.detail(wordWrap);
    const auto detail = round16(pane.Height - y);
    const auto list = round16(l.ListView1.Height + y);
    const bool fits = detail && list && *detail >= MinPaneHeight && *list >= MinPaneHeight;
    if (!fits && !force) return false;

    setPos(l.Picture2.Top, l.Picture2.Top + y);
    setSize(l.ListView1.Height, l.ListView1.Height + y);
    setRounded(pane.Top, l.Picture2.Top + l.Picture2.Height, setPos);
    setRounded(pane.Height, pane.Height - y, setSize);
    return true;
}

}  // namespace mainwin
