/*
 * Reads and writes machine registry values for the rest of the program. Reads and the path write
 * go through the support toolbox, while the user list goes through the platform registry, whose
 * update callback sees the old value and returns the new one. UserIdProblem guards the path write,
 * because the ID becomes part of a key name.
 */
#include "library/machine_values.h"

#include <algorithm>

#include "library/program_state.h"
#include "platform/registry.h"
#include "support/support_toolbox.h"

namespace library {

int32_t MachineValue(const QString& key, const QString& name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE, key, name, err);
}

QString MachineText(const QString& key, const QString& name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataString(support::HKEY_LOCAL_MACHINE, key, name, err);
}

bool SetRegisteredPath(const QString& valueName, const QString& path) {
    const QString id = library::programState().SignedInUserId;
    // An empty ID would address UserKey itself, and a backslash would reach a key nested below it.
    if (!UserIdProblem(id).isEmpty()) return false;
    return support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, UserKey + id,
                                                        valueName, path);
}

bool AddListedUser(const QString& id) {
    return platform::Registry().updateValue(
        platform::RootKey::LocalMachine, UsersSystemKey, QStringLiteral("names"),
        [&](const std::optional<platform::RegistryValue>& before) -> std::optional<platform::RegistryValue> {
            // A missing value, or one that is not a string, counts as an empty list and is
            // replaced.
            QString names = before && before->type == platform::RegistryValue::String ? before->text : QString();
            // The new name must not join the last one.
            if (!names.isEmpty() && !names.endsWith(QLatin1Char('\t'))) names += QLatin1Char('\t');
            platform::RegistryValue after;
            after.type = platform::RegistryValue::String;
            after.text = names + id + QLatin1Char('\t');
            return after;
        });
}

QString UserIdProblem(const QString& id) {
    if (id.isEmpty()) return QStringLiteral("IDが入力されていません。");
    // The loop sees UTF-16 units, so a character beyond U+FFFF arrives as two surrogates and is
    // refused.
    for (const QChar c : id) {
        // Control characters include TAB, line ends and the C1 range.
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Surrogate)
            return QStringLiteral("IDに「\\」、タブ、改行などの制御文字は使用できません。") +
                   QStringLiteral("\r\n") + QStringLiteral("別のIDを入力してください。");
    }
    return QString();
}

uint8_t GetAlertLevel() {
    const int32_t level = MachineValue(SystemKey, QStringLiteral("Msg"));
    // Clamped before narrowing: a bare cast would turn 256 into 0 and -1 into 255, where this
    // gives 255 and 0.
    return static_cast<uint8_t>(std::clamp<int32_t>(level, 0, 255));
}

bool RewritingForbidden() {
    return MachineValue(SystemKey, QStringLiteral("NotAccess")) != 0;
}

}  // namespace library
