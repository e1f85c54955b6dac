/*
 * Records an existing file in the registry: the bare file name becomes the value's name, and the
 * absolute path its text.
 */
#include "platform/selfreg/self_register.h"

#include <QFileInfo>

#include "platform/registry.h"

namespace platform {

bool DLLSelfRegister(const QString& path) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) return false;
    RegistryValue record;
    record.type = RegistryValue::String;
    record.text = file.absoluteFilePath();
    return Registry().setValue(RootKey::ClassesRoot, QString::fromLatin1(SelfRegisterKey),
                               file.fileName(), record);
}

}  // namespace platform
