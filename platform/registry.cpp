/*
 * Keeps the registry as nested JSON objects in one document and finds, changes and repairs nodes
 * in it. A Registry holds only the file path, so each call opens the store anew and works on a
 * copy of the document. Reads walk down with findKey. Changes go through editKey and editAt, which
 * run the caller's edit on the target node and copy changed nodes back up to the root. The Change
 * that comes back settles the outcome: Write stores the document, None leaves it as it is, and
 * Refuse makes the call fail.
 */
#include "platform/registry.h"

#include <QStringList>

#include "platform/json_store.h"
#include "platform/paths.h"

// File layout: one member per root key ("HKEY_LOCAL_MACHINE", ...), each a
// key node. A key node is an object with optional members
//   "keys":   { "<subkey name>": <key node>, ... }
//   "values": { "<value name>": {"type": "REG_SZ", "data": "text"}
//               | {"type": "REG_DWORD", "data": 42}, ... }
// Names are stored in the case they were first written with and looked up
// without regard to case.

namespace platform {
namespace {

using detail::findName;
using detail::JsonStore;
using Change = JsonStore::Change;

// These spellings are the file format. With one of them changed, existing entries would no longer
// be found, and repairNode would drop them as unreadable.
const QString kKeys = QStringLiteral("keys");
const QString kValues = QStringLiteral("values");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");
const QString kSz = QStringLiteral("REG_SZ");
const QString kDword = QStringLiteral("REG_DWORD");

// The file's member name for a root key. An empty result makes findKey report a missing key and
// editKey give up before it opens the store.
QString rootName(RootKey root) {
    switch (root) {
    case RootKey::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    case RootKey::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case RootKey::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case RootKey::Users: return QStringLiteral("HKEY_USERS");
    }
    return QString();  // a handle that names no root key
}

// "a\\b\" and "\a\b" name the key "a\b": empty levels are ignored.
QStringList splitPath(const QString& subkey) {
    return subkey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

bool validValue(const QJsonValue& v) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    const QString type = o.value(kType).toString();
    const QJsonValue data = o.value(kData);
    if (type == kSz) return data.isString();
    if (type == kDword) {
        if (!data.isDouble()) return false;
        const double d = data.toDouble();
        // The range is tested before the cast, because converting a double outside the target's
        // range is undefined. The cast then cuts off any fraction: 42 equals its cast and passes,
        // 42.5 becomes 42 and fails.
        return d >= 0 && d <= 4294967295.0 && d == static_cast<double>(static_cast<uint64_t>(d));
    }
    return false;
}

// Drops from a key node every member, subkey and value that cannot be read;
// true when anything was dropped. Everything else of the node is kept.
bool repairNode(QJsonObject& node) {
    bool dropped = false;
    // keys() returns a separate list, so members can be removed from node during the loop.
    for (const QString& member : node.keys()) {
        const QJsonValue children = node.value(member);
        if ((member != kKeys && member != kValues) || !children.isObject()) {
            node.remove(member);
            dropped = true;
            continue;
        }
        // toObject() gives a copy, so removals made in kept reach node only through the insert
        // after the inner loop. The same holds for child, which is put back only when the
        // recursion dropped something from it.
        QJsonObject kept = children.toObject();
        for (const QString& name : kept.keys()) {
            if (member == kValues) {
                if (validValue(kept.value(name))) continue;
                kept.remove(name);
                dropped = true;
            } else if (!kept.value(name).isObject()) {
                kept.remove(name);
                dropped = true;
            } else {
                QJsonObject child = kept.value(name).toObject();
                if (repairNode(child)) {
                    kept.insert(name, child);
                    dropped = true;
                }
            }
        }
        node.insert(member, kept);
    }
    return dropped;
}

// The repair step handed to JsonStore. It checks only that each top member is an object, so a
// member whose name rootName does not know is kept, with its contents repaired like the others.
bool repairStore(QJsonObject& doc) {
    bool dropped = false;
    for (const QString& root : doc.keys()) {
        if (!doc.value(root).isObject()) {
            doc.remove(root);
            dropped = true;
            continue;
        }
        QJsonObject node = doc.value(root).toObject();
        if (repairNode(node)) {
            doc.insert(root, node);
            dropped = true;
        }
    }
    return dropped;
}

JsonStore store(const QString& path) { return JsonStore(path, repairStore); }

// The node of a key, or nullopt when the root handle or a level is missing.
std::optional<QJsonObject> findKey(const QJsonObject& doc, RootKey root,
                                   const QString& subkey) {
    const QString rn = rootName(root);
    if (rn.isEmpty()) return std::nullopt;
    // A root key not yet in the document reads as an empty node. With an empty path the loop does
    // not run and that node is returned, so a known root key exists even in an empty store.
    QJsonObject node = doc.value(rn).toObject();
    for (const QString& level : splitPath(subkey)) {
        const QJsonObject keys = node.value(kKeys).toObject();
        const QString name = findName(keys, level);
        if (name.isNull()) return std::nullopt;
        node = keys.value(name).toObject();
    }
    return node;
}

// Runs edit on the node at path[i..] below node. Missing levels are created
// when create is set (and then the document is written even if edit changes
// nothing more); otherwise a missing level refuses the change.
Change editAt(QJsonObject& node, const QStringList& path, qsizetype i, bool create,
              const std::function<Change(QJsonObject&)>& edit) {
    // The recursion ends at the target. An empty path ends it at once, so edit then works on the
    // root key's own node.
    if (i == path.size()) return edit(node);
    QJsonObject keys = node.value(kKeys).toObject();
    QString name = findName(keys, path[i]);
    const bool made = name.isNull();
    if (made) {
        if (!create) return Change::Refuse;
        name = path[i];
    }
    QJsonObject child = keys.value(name).toObject();
    Change c = editAt(child, path, i + 1, create, edit);
    // A newly made level must be stored even if edit had nothing to do. Creating "a\b" where only
    // "a" exists: edit returns None, the level for "b" turns it into Write, and the level for "a"
    // passes Write on and stores its changed child.
    if (c == Change::None && made) c = Change::Write;
    // Nodes are copies, so each level puts its child back on the way up. On Refuse nothing is put
    // back, and levels made on the way down vanish.
    if (c == Change::Write) {
        keys.insert(name, child);
        node.insert(kKeys, keys);
    }
    return c;
}

bool editKey(const QString& path, RootKey root, const QStringList& levels, bool create,
             const std::function<Change(QJsonObject&)>& edit) {
    const QString rn = rootName(root);
    if (rn.isEmpty()) return false;
    return store(path).update([&](QJsonObject& doc) {
        QJsonObject top = doc.value(rn).toObject();
        const bool madeRoot = !doc.contains(rn);
        Change c = editAt(top, levels, 0, create, edit);
        // editAt looks only at levels below the root. This covers a root key that is itself new,
        // as when createKey gets an empty path on an empty store.
        if (c == Change::None && madeRoot && create) c = Change::Write;
        if (c == Change::Write) doc.insert(rn, top);
        return c;
    });
}

QJsonObject encode(const RegistryValue& v) {
    QJsonObject o;
    if (v.type == RegistryValue::Dword) {
        o.insert(kType, kDword);
        // A double holds every 32-bit unsigned value exactly, up to 4294967295.
        o.insert(kData, static_cast<double>(v.dword));
    } else {
        o.insert(kType, kSz);
        o.insert(kData, v.text);
    }
    return o;
}

RegistryValue decode(const QJsonObject& o) {
    RegistryValue v;
    if (o.value(kType).toString() == kDword) {
        v.type = RegistryValue::Dword;
        // The cast is defined only for data in the range that validValue accepts.
        v.dword = static_cast<uint32_t>(o.value(kData).toDouble());
    } else {
        v.type = RegistryValue::String;
        v.text = o.value(kData).toString();
    }
    return v;
}

}  // namespace

// The folder is looked up once, here. A later change of the environment does not move an existing
// Registry.
Registry::Registry() : path_(configFolder() + QStringLiteral("/registry.json")) {}

Registry::Registry(const QString& filePath) : path_(filePath) {}

StoreHealth Registry::health() const { return store(path_).health(); }

QString Registry::repair() { return store(path_).repair(); }

bool Registry::keyExists(RootKey root, const QString& subkey) const {
    return findKey(store(path_).read(), root, subkey).has_value();
}

bool Registry::createKey(RootKey root, const QString& subkey) {
    // The edit does nothing by itself: editAt and editKey turn its None into Write when a level or
    // the root was missing.
    return editKey(path_, root, splitPath(subkey), true,
                   [](QJsonObject&) { return Change::None; });
}

bool Registry::deleteKey(RootKey root, const QString& subkey) {
    QStringList levels = splitPath(subkey);
    if (levels.isEmpty()) return false;  // a root key cannot be deleted
    const QString last = levels.takeLast();
    // The edit runs on the parent, since that node holds the entry to remove. With create off, a
    // missing parent refuses the change instead of being made.
    return editKey(path_, root, levels, false, [&](QJsonObject& parent) {
        QJsonObject keys = parent.value(kKeys).toObject();
        const QString name = findName(keys, last);
        if (name.isNull()) return Change::Refuse;
        // Only subkeys block the deletion; values go with the key. An absent "keys" member and an
        // empty one both count as no subkeys, so a parent whose last subkey was deleted can be
        // deleted too.
        if (!keys.value(name).toObject().value(kKeys).toObject().isEmpty())
            return Change::Refuse;
        keys.remove(name);
        parent.insert(kKeys, keys);
        return Change::Write;
    });
}

std::optional<RegistryValue> Registry::value(RootKey root, const QString& subkey,
                                             const QString& name) const {
    const std::optional<QJsonObject> node = findKey(store(path_).read(), root, subkey);
    if (!node) return std::nullopt;
    const QJsonObject values = node->value(kValues).toObject();
    const QString stored = findName(values, name);
    // The test is for null, not for empty, so a value stored under an empty name is not taken for
    // a missing one.
    if (stored.isNull()) return std::nullopt;
    return decode(values.value(stored).toObject());
}

bool Registry::setValue(RootKey root, const QString& subkey, const QString& name,
                        const RegistryValue& value) {
    return editKey(path_, root, splitPath(subkey), true, [&](QJsonObject& node) {
        QJsonObject values = node.value(kValues).toObject();
        QString stored = findName(values, name);
        // An existing value keeps its stored spelling. Setting "WIDTH" where "Width" exists
        // replaces the data under "Width", type included, instead of adding a second member that
        // differs only in case.
        if (stored.isNull()) stored = name;
        values.insert(stored, encode(value));
        node.insert(kValues, values);
        return Change::Write;
    });
}

bool Registry::updateValue(
    RootKey root, const QString& subkey, const QString& name,
    const std::function<std::optional<RegistryValue>(const std::optional<RegistryValue>&)>& edit) {
    // Creation is on so that edit is also called, with nullopt, when the key is missing. If it
    // then returns nullopt, Refuse discards the levels made for it and no empty key is left
    // behind. edit runs inside the store's update, so other processes wait for the lock until it
    // returns.
    return editKey(path_, root, splitPath(subkey), true, [&](QJsonObject& node) {
        QJsonObject values = node.value(kValues).toObject();
        QString stored = findName(values, name);
        std::optional<RegistryValue> before;
        if (!stored.isNull()) before = decode(values.value(stored).toObject());
        const std::optional<RegistryValue> after = edit(before);
        if (!after) return Change::Refuse;
        if (stored.isNull()) stored = name;
        values.insert(stored, encode(*after));
        node.insert(kValues, values);
        return Change::Write;
    });
}

bool Registry::deleteValue(RootKey root, const QString& subkey, const QString& name) {
    // Creation is off, so a failed deletion does not leave a new key path. The key itself stays,
    // even when its last value is removed.
    return editKey(path_, root, splitPath(subkey), false, [&](QJsonObject& node) {
        QJsonObject values = node.value(kValues).toObject();
        const QString stored = findName(values, name);
        if (stored.isNull()) return Change::Refuse;
        values.remove(stored);
        node.insert(kValues, values);
        return Change::Write;
    });
}

}  // namespace platform
