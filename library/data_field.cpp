#include "library/data_field.h"

#include "library/program_state.h"

namespace library::PassModule1 {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Finds the item of the kind in t (which starts with CR LF): a is the
// position of the CR LF before the open tag, c that of the close tag that
// ends a line. False when either is missing.
bool findItem(const QString& t, int kind, qsizetype& a, qsizetype& c) {
    if (kind < 1 || kind > 10) return false;
    const library::ProgramState& state = library::programState();
    const QString& open = state.TagPairs[0][kind - 1];
    const QString& close = state.TagPairs[1][kind - 1];
    if (open.isEmpty() || close.isEmpty()) return false;
    a = t.indexOf(kCrLf + open);
    if (a < 0) return false;
    c = t.indexOf(close + kCrLf, a);
    return c >= 0;
}

QString lineItem(QString& text, const QString& t, int& pos, int& len, int kind,
                 int& notFound) {
    notFound = 0;
    text = t;
    qsizetype a = 0, c = 0;
    if (!findItem(t, kind, a, c)) {
        notFound = -1;
        return QString();
    }
    const qsizetype start = c + 5;  // after the close tag and its CR LF
    const qsizetype end = t.indexOf(kCrLf, start);
    const QString value = t.mid(start, (end < 0 ? t.size() : end) - start);
    pos = static_cast<int>(start - 2);  // t has two characters in front
    len = static_cast<int>(value.size());
    return value;
}

}  // namespace

bool IsTagLine(const QString& line) {
    const library::ProgramState& state = library::programState();
    auto matches = [&line](const QString& open, const QString& close) {
        return !open.isEmpty() && line.size() >= open.size() + close.size() &&
               line.startsWith(open) && line.endsWith(close);
    };
    if (matches(state.HeadingTags[0], state.HeadingTags[1])) return true;
    for (int k = 0; k < 10; ++k)
        if (matches(state.TagPairs[0][k], state.TagPairs[1][k])) return true;
    return false;
}

QString GetDataItem(QString& text, int& pos, int& len, int kind, int& notFound) {
    const QString t = kCrLf + text + kCrLf;
    return lineItem(text, t, pos, len, kind, notFound);
}

QString GetPasswordItem(QString& text, int& pos, int& len, int& notFound) {
    const QString t = kCrLf + text;
    return lineItem(text, t, pos, len, 1, notFound);
}

QString GetDataItemBlock(const QString& text, int& pos, int& len, int kind, int& notFound) {
    notFound = 0;
    const QString t = kCrLf + text;
    qsizetype a = 0, c = 0;
    if (!findItem(t, kind, a, c)) {
        notFound = -1;
        return QString();
    }
    const qsizetype start = c + 5;
    // The value ends before the next tag line. Lines that merely start
    // with "<" belong to the value.
    for (qsizetype from = c;;) {
        const qsizetype e = t.indexOf(kCrLf + QLatin1Char('<'), from);
        if (e < 0) {
            const QString value = t.mid(start);
            pos = static_cast<int>(c + 3);
            len = static_cast<int>(value.size());
            return value;
        }
        const qsizetype lineEnd = t.indexOf(kCrLf, e + 2);
        const QString line = t.mid(e + 2, (lineEnd < 0 ? t.size() : lineEnd) - (e + 2));
        if (IsTagLine(line)) {
            // Drop the line break before the blank line that separates items.
            const qsizetype n = e - start;
            const QString value = n < 2 ? QString() : t.mid(start, n - 2);
            pos = static_cast<int>(c + 3);
            len = static_cast<int>(value.size());
            return value;
        }
        from = e + 2;
    }
}

QString GetNextTabField(const QString& text, int& pos) {
    if (pos < 1 || pos > text.size()) {
        pos = 0;
        return QString();
    }
    const qsizetype tab = text.indexOf(QLatin1Char('\t'), pos - 1);
    if (tab < 0) {
        pos = 0;
        return QString();
    }
    const QString field = text.mid(pos - 1, tab - (pos - 1));
    pos = static_cast<int>(tab + 2);
    return field;
}

QString GetNextLineField(const QString& text, int& pos) {
    if (pos < 1 || pos > text.size()) {
        pos = 0;
        return QString();
    }
    const qsizetype brk = text.indexOf(kCrLf, pos - 1);
    if (brk < 0) {
        pos = 0;
        return QString();
    }
    const QString field = text.mid(pos - 1, brk - (pos - 1));
    pos = static_cast<int>(brk + 3);
    return field;
}

}  // namespace library::PassModule1
