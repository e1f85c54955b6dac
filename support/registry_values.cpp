// Registry values, process flags, the log-on name and the version.
#include "support/support_toolbox.h"

#include "platform/codec.h"
#include "platform/process_env.h"
#include "platform/registry.h"

namespace support {
namespace {

// Environment values are read into a buffer of 256 characters.
constexpr qsizetype FlagBuffer = 256;

platform::RootKey rootOf(int32_t handle) { return platform::RootKey(uint32_t(handle)); }

bool knownRoot(int32_t handle) {
    const uint32_t h = uint32_t(handle);
    return h >= 0x80000000u && h <= 0x80000003u;
}

// A key path with and without one trailing "\" names the same key.
QString trimSubkey(const QString& subkey) {
    return subkey.endsWith(QLatin1Char('\\')) ? subkey.left(subkey.size() - 1) : subkey;
}

// Bytes of a stored value as the registry hands them to a reader.
QByteArray storedBytes(const platform::RegistryValue& v) {
    if (v.type == platform::RegistryValue::Dword) {
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = char((v.dword >> (8 * i)) & 0xFF);
        return b;
    }
    return platform::toCp932(v.text) + QByteArray(1, '\0');
}

}  // namespace

QString SupportClass1::GetRegistDataString(int32_t RootKey, const QString& Subkey,
                                           const QString& ValueName, bool& Err) {
    platform::Registry reg;
    const QString key = trimSubkey(Subkey);
    if (!knownRoot(RootKey) || !reg.keyExists(rootOf(RootKey), key)) {
        Err = true;
        return QString();
    }
    const auto v = reg.value(rootOf(RootKey), key, ValueName);
    if (!v) return QString();
    // A value is read whole, however long: a user list or a library path
    // cut off (or read as empty) would be written back short.
    const QByteArray bytes = storedBytes(*v);
    // Text is handed back as it was written (paths and IDs outside CP932
    // included); a number reads as its bytes.
    if (v->type == platform::RegistryValue::Dword) {
        const qsizetype nul = bytes.indexOf('\0');
        return platform::fromCp932(nul < 0 ? bytes : bytes.left(nul));
    }
    const qsizetype nul = v->text.indexOf(QChar(0));
    return nul < 0 ? v->text : v->text.left(nul);
}

bool SupportClass1::SetRegistDataString(int32_t RootKey, const QString& Subkey,
                                        const QString& ValueName, const QString& DataStr) {
    if (!knownRoot(RootKey)) return false;
    platform::Registry reg;
    platform::RegistryValue v;
    v.type = platform::RegistryValue::String;
    // The store holds Unicode: paths and IDs are kept as written.
    v.text = DataStr;
    return reg.setValue(rootOf(RootKey), trimSubkey(Subkey), ValueName, v);
}

int32_t SupportClass1::GetRegistDataValue(int32_t RootKey, const QString& Subkey,
                                          const QString& ValueName, bool& Err) {
    platform::Registry reg;
    const QString key = trimSubkey(Subkey);
    if (!knownRoot(RootKey) || !reg.keyExists(rootOf(RootKey), key)) {
        Err = true;
        return 0;
    }
    const auto v = reg.value(rootOf(RootKey), key, ValueName);
    if (!v) return 0;
    // The value's type is not examined: whatever fits in four bytes is read
    // as a little-endian number, anything longer leaves 0.
    const QByteArray bytes = storedBytes(*v);
    if (bytes.size() > 4) return 0;
    uint32_t n = 0;
    for (int i = 0; i < bytes.size(); ++i) n |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    return int32_t(n);
}

bool SupportClass1::SetRegistDataValue(int32_t RootKey, const QString& Subkey,
                                       const QString& ValueName, int32_t SetValue) {
    if (!knownRoot(RootKey)) return false;
    platform::Registry reg;
    const QString key = trimSubkey(Subkey);
    if (!reg.createKey(rootOf(RootKey), key)) return false;
    platform::RegistryValue v;
    v.type = platform::RegistryValue::Dword;
    v.dword = uint32_t(SetValue);
    // A value that was not written is reported: callers tell the user.
    return reg.setValue(rootOf(RootKey), key, ValueName, v);
}

bool SupportClass1::DeleteRegistValue(int32_t RootKey, const QString& Subkey,
                                      const QString& ValueName) {
    if (!knownRoot(RootKey)) return true;
    platform::Registry reg;
    const QString key = trimSubkey(Subkey);
    // Opening creates a missing key, as the original does.
    if (!reg.createKey(rootOf(RootKey), key)) return true;
    reg.deleteValue(rootOf(RootKey), key, ValueName);
    return false;
}

bool SupportClass1::DeleteRegistKey(int32_t RootKey, const QString& Subkey) {
    if (!knownRoot(RootKey)) return true;
    platform::Registry reg;
    return !reg.deleteKey(rootOf(RootKey), trimSubkey(Subkey));
}

QString SupportClass1::GetLoginUserNAME() {
    return platform::loginUserName().left(254);
}

QString SupportClass1::LoadSystemValue(const QString& VName) {
    const QString value = platform::getProcessFlag(VName);
    return value.size() < FlagBuffer ? value : QString();
}

QVariant SupportClass1::SaveSystemValue(const QString& VName, const QString& SetValue) {
    platform::setProcessFlag(VName, SetValue);
    return QVariant();
}

QString SupportClass1::GetThisVersion() { return QStringLiteral("0.99.111"); }

}  // namespace support
