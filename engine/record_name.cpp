#include "engine/record_name.h"

#include <QStringList>

#include "platform/codec.h"

namespace engine {

std::optional<QString> recordNameToRelativePath(const QByteArray& nameBytes) {
    if (nameBytes.isEmpty() || nameBytes.contains('\0')) return std::nullopt;
    QString name = platform::fromCp932(nameBytes);
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0xFFFD || u == u'/' || u == u':') return std::nullopt;
    }
    if (name.startsWith(QLatin1Char('\\'))) name.remove(0, 1);
    const QStringList parts = name.split(QLatin1Char('\\'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return std::nullopt;
    return parts.join(QLatin1Char('/'));
}

std::optional<QString> joinRecordName(const QString& folder, const QByteArray& nameBytes) {
    const auto rel = recordNameToRelativePath(nameBytes);
    if (!rel || folder.isEmpty()) return std::nullopt;
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
    if (base == QLatin1String("/")) return base + *rel;
    return base + QLatin1Char('/') + *rel;
}

}  // namespace engine
