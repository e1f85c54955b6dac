#include "library/machine_values.h"

#include "support/support_class1.h"

namespace MainModule {

int32_t MachineValue(const QString& key, const QString& name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, err);
}

QString MachineText(const QString& key, const QString& name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataString(support::HKEY_LOCAL_MACHINE, key, name, err);
}

}  // namespace MainModule
