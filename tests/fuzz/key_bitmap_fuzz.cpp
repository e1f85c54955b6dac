// Arbitrary scanned-bitmap bytes fed to the key bitmap reader.
//
// The input is read twice: as it is, and repeated until it has the size of
// a full key bitmap, so that small inputs with a plausible header also
// reach the cell reading. A run must never crash; a bitmap that is read
// must give exactly 256 key bytes.
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "tools/paperbackup/key_bitmap.h"

using paperbackup::KeyBitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& bytes :
         {input, size == 0 ? input : input.repeated(KeyBitmap::FileBytes / qsizetype(size) + 1)}) {
        const auto key = KeyBitmap::ReadKey(bytes);
        if (key && key->size() != KeyBitmap::KeyBytes) std::abort();
    }
    return 0;
}
