// The password generator at the editor's longest length under the rules
// that are hardest to meet, and the refusal of rules that can hardly be
// met: both come back at once instead of searching.
#include <benchmark/benchmark.h>

#include <QString>

#include "library/make_password.h"

namespace {

library::PassModule1::PasswordRules hardest(int length) {
    library::PassModule1::PasswordRules r;
    r.length = length;
    r.upper = r.lower = r.digits = r.space = r.symbols = true;
    r.advice = r.classBalance = r.sixOrMore = r.noLookAlike = r.nifty = true;
    r.forbiddenOn = true;
    r.forbidden = QStringLiteral("!%&");
    return r;
}

// Every rule on, look-alikes and forbidden characters included, at 256
// characters (state.range(0) == 1: with a varying length).
void BM_MakePasswordHardestRules(benchmark::State& state) {
    library::PassModule1::PasswordRules r = hardest(256);
    r.varyingLength = state.range(0) != 0;
    for (auto _ : state) {
        QString refused;
        const QString pw = library::PassModule1::MakePassword(r, refused);
        if (!refused.isEmpty()) state.SkipWithError("refused");
        benchmark::DoNotOptimize(pw);
    }
}
BENCHMARK(BM_MakePasswordHardestRules)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Only digits, drawn from 96 candidates each: the slowest drawing.
void BM_MakePasswordOnlyDigits(benchmark::State& state) {
    library::PassModule1::PasswordRules r;
    r.length = 256;
    r.upper = r.lower = r.symbols = r.space = false;
    r.digits = true;
    for (auto _ : state) {
        QString refused;
        benchmark::DoNotOptimize(library::PassModule1::MakePassword(r, refused));
    }
}
BENCHMARK(BM_MakePasswordOnlyDigits)->Unit(benchmark::kMillisecond);

// Class balance with two usable symbols at length 15: refused before any
// password is drawn.
void BM_MakePasswordRefusesRulesHardlyMet(benchmark::State& state) {
    library::PassModule1::PasswordRules r = hardest(15);
    r.space = r.noLookAlike = r.nifty = false;
    r.forbidden.clear();
    for (int ch = 0x21; ch < 0x7F; ++ch)
        if (!QChar(ch).isLetterOrNumber() && ch != '#' && ch != '$') r.forbidden += QChar(ch);
    for (auto _ : state) {
        QString refused;
        benchmark::DoNotOptimize(library::PassModule1::MakePassword(r, refused));
        if (refused.isEmpty()) state.SkipWithError("not refused");
    }
}
BENCHMARK(BM_MakePasswordRefusesRulesHardlyMet)->Unit(benchmark::kMicrosecond);

}  // namespace
