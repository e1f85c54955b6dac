/*
 * Builds macro text by plain concatenation, without checking or escaping the fields. The two send
 * commands share value, which turns the chosen source into the free text or a placeholder. Some
 * lines open with CR LF as well as ending in it, so callers should not add their own break there.
 */
#include "titleedit/macro_command_lines.h"

namespace titleedit {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString value(MacroValueSource source, const QString& freeText) {
    switch (source) {
    case MacroValueSource::FreeText: return freeText;
    case MacroValueSource::Password: return QStringLiteral("%%passdata");
    case MacroValueSource::Id: break;
    }
    // Reached for Id, and for a value outside the enumeration too.
    return QStringLiteral("%%IDdata");
}

}  // namespace

QString ActiveWaitLine(const QString& title, bool exact) {
    return kCrLf + (exact ? QStringLiteral("##activewaita{") : QStringLiteral("##activewaitb{")) + title +
           QLatin1Char('}') + kCrLf;
}

QString PressKeyLine(bool enter) {
    return QStringLiteral("##presskey{") + (enter ? QStringLiteral("enter") : QStringLiteral("tab")) +
           QLatin1Char('}') + kCrLf;
}

QString SendClipLine(MacroValueSource source, const QString& freeText) {
    return kCrLf + QStringLiteral("##sendclip{") + value(source, freeText) + QLatin1Char('}') + kCrLf;
}

QString SendStringLine(MacroValueSource source, const QString& freeText) {
    return QStringLiteral("##sendstring{") + value(source, freeText) + QLatin1Char('}') + kCrLf;
}

QString WaitingLine(const QString& seconds) {
    return QStringLiteral("##waiting{") + seconds + QLatin1Char('}') + kCrLf;
}

QString IfTypeBlock(const QString& header, const QString& first, const QString& second,
                    const QString& selection) {
    QString block = QStringLiteral("##iftype{") + header + QLatin1Char('|') + first + QLatin1Char('|') +
                    second + QLatin1Char('}') + kCrLf;
    // With header H, "a CR LF b" becomes "Ha CR LF Hb". A selection ending in CR LF stops the loop
    // with from at its size, so no lone header trails; an empty line in the middle does become a
    // bare header.
    qsizetype from = 0;
    while (from < selection.size()) {
        const qsizetype end = selection.indexOf(kCrLf, from);
        if (end < 0) {
            block += header + selection.mid(from);
            break;
        }
        block += header + selection.mid(from, end - from) + kCrLf;
        from = end + 2;
    }
    return block;
}

}  // namespace titleedit
