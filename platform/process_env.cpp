/*
 * Reads and sets variables in this process's own environment, converting names and values through
 * the local 8-bit encoding, and works out the log-on name from the system's user database.
 */
#include "platform/process_env.h"

#include <QByteArray>

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace platform {

QString getProcessFlag(const QString& name) {
    if (name.isEmpty()) return QString();
    const char* value = ::getenv(name.toLocal8Bit().constData());
    return value ? QString::fromLocal8Bit(value) : QString();
}

void setProcessFlag(const QString& name, const QString& value) {
    // An empty value is kept as an empty variable, which readers see as "".
    // Names setenv refuses (empty, or holding "=") are ignored.
    if (name.isEmpty()) return;
    ::setenv(name.toLocal8Bit().constData(), value.toLocal8Bit().constData(), 1);
}

QString loginUserName() {
    // sysconf gives -1 when the system states no size, hence the fallback.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd* found = nullptr;
    // The lookup goes by effective user id. The name points into buffer, so it is copied into the
    // QString before buffer goes. A failed lookup or an empty name falls through to USER, then
    // LOGNAME.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* var : {"USER", "LOGNAME"}) {
        const QByteArray value = qgetenv(var);
        if (!value.isEmpty()) return QString::fromLocal8Bit(value);
    }
    return QString();
}

}  // namespace platform
