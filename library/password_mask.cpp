#include "library/password_mask.h"

#include <QHash>

#include "library/program_state.h"
#include "library/title_record.h"

namespace mainwin {
namespace {

constexpr int PasswordKind = 1;
constexpr int OldPasswordKind = 7;

// A tag line of the kind: open tag, label, close tag and nothing else.
bool isTagLine(const QString& line, int kind) {
    const auto& tags = programState().TagPairs;
    const QString& open = tags[0][kind - 1];
    const QString& close = tags[1][kind - 1];
    return line.size() >= open.size() + close.size() && line.startsWith(open) && line.endsWith(close);
}

}  // namespace

QVector<SecretValue> SecretValues(const QString& text) {
    QVector<SecretValue> values;
    const QString crlf = QStringLiteral("\r\n");
    int start = 0;
    bool valueLine = false;
    QString tag;
    while (start <= text.size()) {
        int end = int(text.indexOf(crlf, start));
        const bool last = end < 0;
        if (last) end = int(text.size());
        const QString line = text.mid(start, end - start);
        if (valueLine) {
            values.append(SecretValue{tag, start, end - start});
            valueLine = false;
        } else if (!last && (isTagLine(line, PasswordKind) || isTagLine(line, OldPasswordKind))) {
            // A tag line as the very last line has no value line after it.
            tag = line;
            valueLine = true;
        }
        if (last) break;
        start = end + 2;
    }
    return values;
}

QString MaskSecrets(const QString& text) {
    QString shown = text;
    const QVector<SecretValue> values = SecretValues(text);
    for (auto it = values.crbegin(); it != values.crend(); ++it) shown.replace(it->pos, it->len, PasswordMask);
    return shown;
}

QString UnmaskSecrets(const QString& edited, const QString& trueText) {
    // The true values by tag line, in order.
    QHash<QString, QStringList> truth;
    for (const SecretValue& v : SecretValues(trueText)) truth[v.tagLine].append(trueText.mid(v.pos, v.len));

    QHash<QString, int> seen;
    QString result = edited;
    const QVector<SecretValue> values = SecretValues(edited);
    // Replacing from the end keeps the earlier positions valid.
    QVector<QString> replacement(values.size());
    QVector<bool> replace(values.size(), false);
    for (int i = 0; i < values.size(); ++i) {
        const SecretValue& v = values[i];
        const int n = seen[v.tagLine]++;
        if (edited.mid(v.pos, v.len) != PasswordMask) continue;
        const QStringList& candidates = truth.value(v.tagLine);
        if (n >= candidates.size()) continue;
        replacement[i] = candidates[n];
        replace[i] = true;
    }
    for (int i = int(values.size()) - 1; i >= 0; --i)
        if (replace[i]) result.replace(values[i].pos, values[i].len, replacement[i]);
    return result;
}

}  // namespace mainwin
