/*
 * Keeps options as text, one character per position counted from 1. Reading past the end or a
 * non-digit gives 0, and writing past the end pads with zeros first.
 */
#include "library/option_flags.h"

namespace library::OptionFlags {

QString Default() {
    return QStringLiteral("000000000000000000000010000010000000000000000");
}

int Read(const QString& flags, int position) {
    if (position < 1 || position > flags.size()) return 0;
    const QChar c = flags.at(position - 1);
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : 0;
}

void Write(QString& flags, int position, const QString& value) {
    if (position < 1 || value.isEmpty()) return;
    if (flags.size() < position) flags.append(QString(position - flags.size(), QLatin1Char('0')));
    flags[position - 1] = value.at(0);
}

void WriteNumber(QString& flags, int position, int value) {
    // Only the first character is stored, so 12 is kept as 1.
    Write(flags, position, QString::number(value));
}

void WriteBool(QString& flags, int position, bool value) {
    Write(flags, position, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString FromLoaded(const QString& stored) {
    // Text of 40 characters grows to 48; 41 or more stays as stored.
    return stored.size() <= 40 ? stored + QStringLiteral("00000000") : stored;
}

}  // namespace library::OptionFlags
