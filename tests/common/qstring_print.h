/*
 * GoogleTest finds these overloads by argument-dependent lookup, so a failed comparison prints
 * quoted text in which a CR LF pair shows as \r\n.
 */
#pragma once
// Readable QString values in test failure messages.
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    QString shown = s;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\\r\\n"));
    *os << '"' << shown.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l) {
        PrintTo(s, os);
        *os << ", ";
    }
    *os << '}';
}
