// Randomness straight from the kernel's CSPRNG.
#include "platform/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>

namespace platform {

void randomBytes(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        // getrandom may return fewer bytes than asked (large requests, or a
        // signal arriving) and fails with EINTR when interrupted early.
        const ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "getrandom failed: %s\n", std::strerror(errno));
            std::abort();
        }
        p += got;
        n -= size_t(got);
    }
}

QByteArray randomBytes(size_t n) {
    QByteArray out(qsizetype(n), Qt::Uninitialized);
    randomBytes(out.data(), n);
    return out;
}

uint32_t randomUint32() {
    uint32_t v;
    randomBytes(&v, sizeof v);
    return v;
}

double rnd() {
    uint64_t v;
    randomBytes(&v, sizeof v);
    // The top 53 bits scaled by 2^-53: every value k / 2^53, k < 2^53.
    return double(v >> 11) * 0x1.0p-53;
}

}  // namespace platform
