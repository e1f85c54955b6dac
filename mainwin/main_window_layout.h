#pragma once
// Form2Layout: geometry of the main window's panes, in twips, and the rules
// that lay them out: the layout pass run at every resize and the two
// splitter bars (Picture1 between tree and list, Picture2 between list and
// detail pane).
//
// The rules work on this plain description; the window copies the result
// onto its widgets. An assignment that a control refuses (a negative size,
// a rounded value outside the 16-bit range) is skipped and the next step
// still runs.
#include <cstdint>
#include <optional>

namespace mainwin {

struct TwipsRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const TwipsRect&) const = default;
};

struct Form2Layout {
    // The window as last measured: outer width and height, height of the
    // client area below the menu bar, state (0 normal, 1 minimised,
    // 2 maximised).
    double Width = 0;
    double Height = 0;
    double ScaleHeight = 0;
    int WindowState = 0;

    bool ToolbarVisible = true;
    double ToolbarHeight = 420;  // kept while the toolbar is hidden

    TwipsRect TreeView1;
    TwipsRect ListView1;
    TwipsRect Picture1;  // vertical bar
    TwipsRect Picture2;  // horizontal bar
    TwipsRect Text1;     // detail pane with word wrap
    TwipsRect Text2;     // detail pane without

    // The window as designed, before any pass has run.
    static Form2Layout design();

    // The detail pane in use: Text1 with word wrap, else Text2.
    TwipsRect& detail(bool wordWrap) { return wordWrap ? Text1 : Text2; }
};

// Sizes below which a splitter does not move a pane.
constexpr double MinTreeWidth = 300;
constexpr double MinListWidth = 300;
constexpr double MinPaneHeight = 500;
// How far the tree and the list move up when the toolbar is hidden.
constexpr double HiddenToolbarOffset = 470;

// A value rounded half to even into the 16-bit range; nothing outside it.
std::optional<int16_t> round16(double value);

// The layout pass: list width, tree and list below the toolbar, the bars
// and the detail pane in use (steps that a control refuses are skipped).
// A bar that would leave a pane below its minimum in the window then goes
// back to its first place, or as near to it as every pane's minimum allows.
void layoutPass(Form2Layout& l, bool wordWrap);

// Moves the vertical bar by x twips. The tree never becomes narrower than
// MinTreeWidth; the list not narrower than MinListWidth unless forced.
// True when the panes moved.
bool moveVerticalSplitter(Form2Layout& l, bool wordWrap, double x, bool force);

// Moves the horizontal bar by y twips. Neither the list nor the detail pane
// becomes lower than MinPaneHeight unless forced. True when they moved.
bool moveHorizontalSplitter(Form2Layout& l, bool wordWrap, double y, bool force);

}  // namespace mainwin
