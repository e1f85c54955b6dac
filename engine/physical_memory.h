#pragma once
// The machine's physical memory as the kernel reports it in /proc/meminfo:
// what the automatic block size and the settings dialog's performance page
// show and compute from.
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace engine {

struct PhysicalMemory {
    uint64_t total = 0;      // MemTotal, bytes
    uint64_t available = 0;  // MemAvailable (MemFree on kernels without it), bytes
};

// The figures of a meminfo text ("MemTotal:  16384 kB" lines); 0 where a
// line is missing or unreadable.
PhysicalMemory parseMemInfo(const QByteArray& text);

// Reads path (a /proc file whose size reads as 0, so it is read until read()
// returns 0) and parses it; zeros when it cannot be read.
PhysicalMemory readPhysicalMemory(const QString& path = QStringLiteral("/proc/meminfo"));

}  // namespace engine
