/*
 * Checks two text helpers of the macro runner without running a macro: GetMacroParam against a
 * table of lines and start positions, and AskIfType through a choice prompt with queued answers,
 * whose log shows how the text was split.
 */
#include <gtest/gtest.h>

#include "macro_fakes.h"
#include "titleedit/macro_runner_helpers.h"

using titleedit::OrlamoMacro::AskIfType;
using titleedit::OrlamoMacro::GetMacroParam;

TEST(OrlamoMacro, GetMacroParam) {
    struct {
        const char* line;
        // Counted from 1: "##sendclip{" has 11 characters, so 12 is where the parameter begins. A
        // start of 0 reads like 1.
        int start;
        const char* expected;
    } cases[] = {
        {"##sendclip{abc}", 12, "abc"},
        {"##sendclip{abc} ", 12, ""},   // the "}" must be the last character
        {"##sendclip{abc", 12, ""},
        {"##sendclip{}", 12, ""},
        {"encode##sendclip{x}", 18, "x"},
        {"##waiting{a}b}", 11, "a}b"},  // up to the last "}"
        {"##x}", 9, ""},                 // start beyond the end
        {"ab}", 1, "ab"},
        {"ab}", 0, "ab"},
        {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMacroParam(QString::fromUtf8(c.line), c.start), QString::fromUtf8(c.expected))
            << c.line << " from " << c.start;
}

TEST(OrlamoMacro, AskIfTypeSplitsAtTheFirstBar) {
    macrotest::EventLog log;
    macrotest::RecordingChoice choice(log);
    // Starts as true so that the check below fails unless AskIfType really clears it.
    bool cancelled = true;
    choice.answers << macrotest::RecordingChoice::First << macrotest::RecordingChoice::Cancel;
    EXPECT_TRUE(AskIfType(QStringLiteral("暗号化|復号化|予備"), cancelled, choice));
    EXPECT_FALSE(cancelled);
    EXPECT_FALSE(AskIfType(QStringLiteral("only"), cancelled, choice));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(log.actions(), (QStringList{"ask 暗号化|復号化|予備", "ask only|"}));
}
