#pragma once
// The machine registry: a tree of keys holding 32-bit (DWORD) and text
// values, kept in one file of the config folder ("registry.json").
//
// Key paths use "\" between levels; key names and value names compare
// without regard to case and keep the case they were created with. Every
// operation reads the file afresh under a shared lock, and every change is
// a read-modify-write under an exclusive lock with an atomic replace, so two
// processes see each other's writes and a torn write never loses the store.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "platform/store_health.h"

namespace platform {

// Root keys, numbered as the original's predefined handles.
enum class RootKey : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

struct RegistryValue {
    enum Type { String = 1, Dword = 4 } type = String;
    QString text;        // String values
    uint32_t dword = 0;  // Dword values
};

class Registry {
public:
    // The store of the current configuration folder.
    Registry();
    // A store kept in the given file (tests, tools).
    explicit Registry(const QString& filePath);

    bool keyExists(RootKey root, const QString& subkey) const;
    // Creates the key and every missing key above it. True when the key
    // exists afterwards (an existing key needs no write); false when a
    // missing key cannot be written or the root handle is unknown.
    bool createKey(RootKey root, const QString& subkey);
    // Deletes a key that has no subkeys. False when it is missing, has
    // subkeys, or the store cannot be written.
    bool deleteKey(RootKey root, const QString& subkey);

    // Missing key: keyExists is false. Missing value (or key): nullopt here.
    // Empty levels of subkey (a leading, trailing or doubled "\") are
    // ignored; "" names the root key itself.
    std::optional<RegistryValue> value(RootKey root, const QString& subkey,
                                       const QString& name) const;
    // Writes a value, creating the key path. False when the store cannot
    // be written.
    bool setValue(RootKey root, const QString& subkey, const QString& name,
                  const RegistryValue& value);
    // Reads a value and writes what edit makes of it, under one lock, so
    // that no other process writes the value in between (a list that two
    // processes add to keeps both additions). edit gets the value (nullopt
    // when it or its key is missing) and returns the value to write, or
    // nullopt to write nothing. False when edit wrote nothing or the store
    // cannot be written.
    bool updateValue(RootKey root, const QString& subkey, const QString& name,
                     const std::function<std::optional<RegistryValue>(const std::optional<RegistryValue>&)>& edit);
    // False when the key or value is missing or the store cannot be written.
    bool deleteValue(RootKey root, const QString& subkey, const QString& name);

    // Whether the file could be read whole; see StoreHealth. Reads of a
    // damaged store give every value that could be read.
    StoreHealth health() const;
    // Keeps a damaged store aside and writes what could be read in its
    // place: the path the old one was kept under, empty when nothing was
    // done.
    QString repair();

    QString filePath() const { return path_; }

private:
    QString path_;
};

}  // namespace platform
