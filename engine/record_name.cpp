#include "engine/record_name.h"

#include <QStringList>

#include "platform/codec.h"

namespace engine {

std::optional<QString> recordNameToRelativePath(const QByteArray& nameBytes) {
    if (nameBytes.isEmpty() || nameBytes.contains('\0')) return std::nullopt;
    QString name = platform::fromCp932(nameBytes);
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0xFFFD || u == u'/') return std::nullopt;
    }
    if (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
    const QStringList parts = name.split(QLatin1Char('\\'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    // A drive prefix ("C:") names no place below the folder; a ":" anywhere
    // else is an ordinary character of a Linux name ("10:30 memo.txt").
    const QString& first = parts.first();
    if (first.size() >= 2 && first[1] == QLatin1Char(':') && first[0].unicode() < 0x80 &&
        first[0].isLetter())
        return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

bool recordNameFitsSource(const QByteArray& nameBytes, const QString& sourcePath) {
    const auto rel = recordNameToRelativePath(nameBytes);
    if (!rel) return false;
    const QStringList parts = rel->split(QLatin1Char('/'));
    const QStringList source = sourcePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (source.size() < parts.size()) return false;
    // Each part must be the source's own component as CP932 gives it back:
    // a "\" (or a character that CP932 turns into one) inside a Linux name
    // would split it in two.
    const qsizetype skip = source.size() - parts.size();
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (platform::fromCp932(platform::toCp932(source[skip + i])) != parts[i]) return false;
    return true;
}

std::optional<QString> joinRecordName(const QString& folder, const QByteArray& nameBytes) {
    const auto rel = recordNameToRelativePath(nameBytes);
    if (!rel || folder.isEmpty()) return std::nullopt;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base == QLatin1String("/")) return base + *rel;
    return base + QLatin1Char('/') + *rel;
}

QString shownRecordName(const QByteArray& nameBytes) {
    QString shown = platform::fromCp932(nameBytes).replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (shown.startsWith(QLatin1Char('/'))) shown.remove(0, 1);
    return shown;
}

}  // namespace engine
