// Encrypted files fed to the encryption control's readers: the text form's
// block finder and the binary form's header, key derivation and chunk
// checks.
//
// Input: one byte choosing the form (even: binary, odd: text), the rest the
// file. Whatever the bytes, the reader gives one of its statuses, and plain
// bytes only with Done and never more than the sealed data held.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "platform/encryption_control/encryption_control.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool text = data[0] % 2 == 1;
    QByteArray sealed(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    int16_t status = -1;
    if (text) {
        sealed = platform::encryption_control::format::unarmour(sealed, status);
        check(status == platform::encryption_control::Done || status == platform::encryption_control::NoEncryptedData || status == platform::encryption_control::Damaged);
        if (status != platform::encryption_control::Done) return 0;
    }
    const QByteArray plain = platform::encryption_control::format::open(sealed, QByteArray("password"), status);
    check(status == platform::encryption_control::Done || status == platform::encryption_control::Rejected || status == platform::encryption_control::Damaged ||
          status == platform::encryption_control::NoEncryptedData);
    check(status == platform::encryption_control::Done ? plain.size() < sealed.size() : plain.isEmpty());
    return 0;
}
