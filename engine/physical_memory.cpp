#include "engine/physical_memory.h"

#include <QFile>
#include <QList>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

PhysicalMemory parseMemInfo(const QByteArray& text) {
    PhysicalMemory m;
    uint64_t memFree = 0;
    bool haveAvailable = false;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        bool ok = false;
        const uint64_t kb = parts[1].toULongLong(&ok);
        if (!ok) continue;
        // Values are in kB; a reading that would overflow counts as missing.
        if (kb > UINT64_MAX / 1024) continue;
        if (parts[0] == "MemTotal:") m.total = kb * 1024;
        else if (parts[0] == "MemAvailable:") {
            m.available = kb * 1024;
            haveAvailable = true;
        } else if (parts[0] == "MemFree:") memFree = kb * 1024;
    }
    if (!haveAvailable) m.available = memFree;
    return m;
}

PhysicalMemory readPhysicalMemory(const QString& path) {
    // A /proc file has no size: QFile::atEnd() is true before the first
    // read. Read until the kernel says there is no more.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    QByteArray text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, n);
        if (text.size() > (1 << 20)) break;  // no meminfo is that long
    }
    ::close(fd);
    return parseMemInfo(text);
}

}  // namespace engine
