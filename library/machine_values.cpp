#include "library/machine_values.h"

#include <algorithm>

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

uint8_t GetAlertLevel() {
    const int32_t level = MachineValue(SystemKey, QStringLiteral("Msg"));
    return static_cast<uint8_t>(std::clamp<int32_t>(level, 0, 255));
}

bool RewritingForbidden() {
    return MachineValue(SystemKey, QStringLiteral("NotAccess")) != 0;
}

}  // namespace MainModule
