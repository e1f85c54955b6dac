#include "titleedit/item_jump.h"

#include <algorithm>

namespace titleedit {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kHeadingStart = QStringLiteral("\r\n<");

bool isMarker(const QString& m) {
    static const QString markers[] = {"--", "**", "==", "++", "##", "$$", "__", "!!", "%%"};
    return std::find(std::begin(markers), std::end(markers), m) != std::end(markers);
}

// t[p] starts CR LF "<". The start of the value line after that heading,
// or -1 when the line is no heading (or has no line end).
int valueStartAfterHeading(const QString& t, qsizetype p) {
    const QString marker = t.mid(p + 3, 2);
    const qsizetype lineEnd = t.indexOf(kCrLf, p + 2);
    if (lineEnd < 0 || !isMarker(marker)) return -1;
    if (lineEnd - 3 < p + 3 || t.mid(lineEnd - 3, 2) != marker) return -1;
    return int(lineEnd + 2);
}

}  // namespace

int NextItemCaret(const QString& text, int caret) {
    qsizetype from = std::clamp<qsizetype>(caret, 0, text.size());
    for (;;) {
        const qsizetype p = text.indexOf(kHeadingStart, from);
        if (p < 0) return caret;
        const int value = valueStartAfterHeading(text, p);
        if (value >= 0) return value;
        const qsizetype lineEnd = text.indexOf(kCrLf, p + 2);
        if (lineEnd < 0) return caret;
        from = lineEnd;
    }
}

int PreviousItemCaret(const QString& text, int caret) {
    const QString t = kCrLf + text;
    qsizetype c = std::clamp<qsizetype>(caret, 0, text.size()) + 2;
    qsizetype from = c - 6;
    while (from >= 0) {
        const qsizetype p = t.lastIndexOf(kHeadingStart, from);
        if (p < 0) break;
        const int value = valueStartAfterHeading(t, p);
        if (value < 0) {
            from = p - 1;
            continue;
        }
        if (value < c) return value - 2;
        // At the start of this value: go on to the item above, past the
        // line breaks before this heading.
        c = p;
        from = c - 6;
    }
    return int(std::max<qsizetype>(c - 2, 0));
}

int CrLfCaret(const QString& lfText, int lfCaret) {
    const int n = std::clamp(lfCaret, 0, int(lfText.size()));
    return n + int(QStringView(lfText).left(n).count(QLatin1Char('\n')));
}

int LfCaret(const QString& crlfText, int crlfCaret) {
    const int n = std::clamp(crlfCaret, 0, int(crlfText.size()));
    return n - int(QStringView(crlfText).left(n).count(kCrLf));
}

}  // namespace titleedit
