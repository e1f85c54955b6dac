/*
 * Keeps one ProgramState, built on the first call and shared by reference, and fills its tag
 * tables only when FillTagTables is called.
 */
#include "library/program_state.h"

namespace library {

ProgramState& programState() {
    static ProgramState state;
    return state;
}

void FillTagTables(ProgramState& state) {
    state.HeadingTags = {QStringLiteral("<--"), QStringLiteral("-->")};
    static const char* const pairs[10][2] = {
        {"<==", "==>"}, {"<**", "**>"}, {"<++", "++>"}, {"<##", "##>"}, {"<<<", ">>>"},
        {"<__", "__>"}, {"<!!", "!!>"}, {"<%%", "%%>"}, {"<$$", "$$>"}, {"<//", "//>"},
    };
    // Row 0 takes opening tags, row 1 closing ones; password_mask.cpp looks up kind - 1, so kind 7
    // uses column 6.
    for (int i = 0; i < 10; ++i) {
        state.TagPairs[0][i] = QString::fromLatin1(pairs[i][0]);
        state.TagPairs[1][i] = QString::fromLatin1(pairs[i][1]);
    }
}

}  // namespace library
