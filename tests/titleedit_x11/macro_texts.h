#pragma once
// Texts the transfer tests type and compare: the lines of a macro, the data
// of a title, and QString shown readably in a failed expectation.
#include <QString>
#include <initializer_list>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace testsupport {

// The lines, each ended with CR LF.
inline QString lines(std::initializer_list<const char*> l) {
    QString out;
    for (const char* s : l) out += QString::fromUtf8(s) + QStringLiteral("\r\n");
    return out;
}

// A title's data holding a password and an ID item.
inline QString dataWith(const QString& id, const QString& password) {
    return QStringLiteral("<==パスワード==>\r\n") + password + QStringLiteral("\r\n\r\n<**ID**>\r\n") + id +
           QStringLiteral("\r\n");
}

}  // namespace testsupport
