// Arbitrary library-file and key-file bytes fed to DecipherFile.
//
// Input: one control byte (bit 0: a key file follows; bit 1: use the long
// access code), then 261 key-file bytes when bit 0 is set (fewer when the
// input ends early), then the library file. A run must never crash, must
// return one of the documented codes, and must leave no plaintext behind
// unless it succeeded.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "library/library_cipher.h"

namespace {

// The scratch folder, removed again when the fuzzer exits.
char scratchPath[] = "/tmp/decipher-fuzz-XXXXXX";

void removeScratch() {
    for (const char* name : {"/lib.de5", "/lib.ky5", "/out.txt", "/out.txt.FUK"})
        ::unlink((std::string(scratchPath) + name).c_str());
    ::rmdir(scratchPath);
}

QString scratch() {
    static const QString dir = [] {
        if (!::mkdtemp(scratchPath)) std::abort();
        std::atexit(removeScratch);
        return QString::fromLocal8Bit(scratchPath);
    }();
    return dir;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
    f.write(bytes);
}

QString longCode() {
    QString code;
    for (int i = 0; i < 200; ++i) code += QChar(i % 2 ? 0xFF76 + (i % 30) : '0' + (i % 10));
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    size_t at = 1;
    const QString lib = scratch() + QStringLiteral("/lib.de5");
    const QString key = scratch() + QStringLiteral("/lib.ky5");
    const QString out = scratch() + QStringLiteral("/out.txt");
    QString keyPath;
    if (control & 1) {
        const size_t n = std::min<size_t>(size - at, library::HairetsuCHAOS::KeyFileSize);
        put(key, QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        at += n;
        keyPath = key;
    }
    const QByteArray library(reinterpret_cast<const char*>(data + at), qsizetype(size - at));
    put(lib, library);
    QFile::remove(out);

    static const QString golden = QStringLiteral("黄金のコード-Golden 7");
    static const QString lengthy = longCode();
    library::HairetsuCHAOS cipher;
    const int16_t code = cipher.DecipherFile(lib, out, keyPath, (control & 2) ? lengthy : golden);
    cipher.ClearArrays();
    if (!cipher.IsCleared()) std::abort();

    switch (code) {
    case 0: {
        const uint32_t length = (uint32_t(uint8_t(library[5])) << 24) |
                                (uint32_t(uint8_t(library[6])) << 16) |
                                (uint32_t(uint8_t(library[7])) << 8) | uint8_t(library[8]);
        if (QFile(out).size() != qint64(length)) std::abort();
        break;
    }
    case 3: case 5: case 16: case 128:
        if (QFile(out).size() != 0) std::abort();
        break;
    default:
        std::abort();  // 1 and 8 cannot happen here; 32 needs a locked folder
    }
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(out);
    return 0;
}
