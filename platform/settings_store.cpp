/*
 * Keeps settings in one JSON document per application and finds a value by walking from file to
 * section to key. Each read or write builds its own JsonStore, handing it repairStore to drop
 * entries that cannot be read; the object itself holds only the folder. Section paths are
 * normalised before any lookup, so differently written paths meet the same entry. Writers pass a
 * function that edits the document and answers Write, or Refuse when there is nothing to change.
 */
#include "platform/settings_store.h"

#include <QJsonArray>
#include <QUrl>

#include "platform/json_store.h"
#include "platform/paths.h"

// File layout of "<app>.json" (arrays keep the order of first writing):
//   {"application": "TESSALINE",
//    "sections": [{"name": "V500\\FORM",
//                  "keys": [{"name": "7Top", "value": "1200"}, ...]}, ...]}
// Names keep the case they were first written with and are looked up
// without regard to case.

namespace platform {
namespace {

using detail::JsonStore;
using Change = JsonStore::Change;

const QString kApp = QStringLiteral("application");
const QString kSections = QStringLiteral("sections");
const QString kName = QStringLiteral("name");
const QString kKeys = QStringLiteral("keys");
const QString kValue = QStringLiteral("value");

// An entry needs a text name and a payload of the right type: an array of keys for a section, a
// string value for a key. A key with the number 1200 instead of the text "1200" fails.
bool validEntry(const QJsonValue& v, const QString& payload, bool payloadIsArray) {
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    if (!o.value(kName).isString()) return false;
    const QJsonValue p = o.value(payload);
    return payloadIsArray ? p.isArray() : p.isString();
}

// Drops every section and key that cannot be read; true when anything was
// dropped. The rest of the file is kept as it was.
bool repairStore(QJsonObject& doc) {
    bool dropped = false;
    // Members of other names are left as they are.
    if (doc.contains(kApp) && !doc.value(kApp).isString()) {
        doc.remove(kApp);
        dropped = true;
    }
    if (doc.contains(kSections) && !doc.value(kSections).isArray()) {
        doc.remove(kSections);
        dropped = true;
    }
    // Also reached when a wrongly typed member was just removed, so that drop is still reported
    // and no empty array is added.
    if (!doc.contains(kSections)) return dropped;
    QJsonArray sections;
    for (const QJsonValue& section : doc.value(kSections).toArray()) {
        if (!validEntry(section, kKeys, true)) {
            dropped = true;
            continue;
        }
        QJsonObject sectionObj = section.toObject();
        QJsonArray keys;
        for (const QJsonValue& key : sectionObj.value(kKeys).toArray()) {
            if (validEntry(key, kValue, false))
                keys.append(key);
            else
                dropped = true;
        }
        // The section is a copy, so the filtered keys have to be put back. A section that loses
        // all its keys stays, with an empty array.
        sectionObj.insert(kKeys, keys);
        sections.append(sectionObj);
    }
    doc.insert(kSections, sections);
    return dropped;
}

// "V500\\FORM\" is the section "V500\FORM": empty levels are ignored, as
// the registry does for key paths.
QString normalSection(const QString& section) {
    // Text made only of backslashes becomes empty, which the callers then treat as no section at
    // all.
    return section.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

// Index of the entry of that name, or -1.
qsizetype indexOf(const QJsonArray& entries, const QString& name) {
    // Where names differ only in case, the first entry wins for reading, replacing and deleting
    // alike.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).toObject().value(kName).toString().compare(
                name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QJsonArray sectionKeys(const QJsonObject& doc, const QString& section) {
    const QJsonArray sections = doc.value(kSections).toArray();
    const qsizetype i = indexOf(sections, section);
    // A missing section looks like one without keys, so get falls through to its default and keys
    // returns an empty list.
    return i < 0 ? QJsonArray() : sections.at(i).toObject().value(kKeys).toArray();
}

}  // namespace

SettingsStore::SettingsStore() : folder_(configFolder() + QStringLiteral("/settings")) {}

SettingsStore::SettingsStore(const QString& folder) : folder_(folder) {}

// Lower-casing lets every spelling of an application share one file: "A/B" and "a/b" both give
// "a%2Fb.json".
QString SettingsStore::fileFor(const QString& app) const {
    // Application names become file names: anything but letters, digits,
    // "-", "." and "_" is percent-encoded, so no name can leave the folder.
    const QByteArray name = QUrl::toPercentEncoding(app.toLower(), QByteArray(), "~");
    return folder_ + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".json");
}

StoreHealth SettingsStore::health(const QString& app) const {
    return JsonStore(fileFor(app), repairStore).health();
}

QString SettingsStore::repair(const QString& app) {
    return JsonStore(fileFor(app), repairStore).repair();
}

QString SettingsStore::filePath(const QString& app) const { return fileFor(app); }

QString SettingsStore::get(const QString& app, const QString& section, const QString& key,
                           const QString& defaultValue) const {
    const QString sec = normalSection(section);
    if (app.isEmpty() || sec.isEmpty() || key.isEmpty()) return defaultValue;
    const QJsonObject doc = JsonStore(fileFor(app), repairStore).read();
    const QJsonArray keys = sectionKeys(doc, sec);
    const qsizetype i = indexOf(keys, key);
    // A stored empty text is returned as it is; the default stands in only for a missing entry.
    return i < 0 ? defaultValue : keys.at(i).toObject().value(kValue).toString();
}

bool SettingsStore::save(const QString& app, const QString& section, const QString& key,
                         const QString& value) {
    const QString sec = normalSection(section);
    if (app.isEmpty() || sec.isEmpty() || key.isEmpty()) return false;
    return JsonStore(fileFor(app), repairStore).update([&](QJsonObject& doc) {
        // Written only when absent, so the name keeps its first spelling, which the lower-cased
        // file name cannot show.
        if (!doc.contains(kApp)) doc.insert(kApp, app);
        QJsonArray sections = doc.value(kSections).toArray();
        qsizetype s = indexOf(sections, sec);
        if (s < 0) {
            sections.append(QJsonObject{{kName, sec}, {kKeys, QJsonArray()}});
            // The new section is the last element, so the steps below handle new and existing
            // sections alike.
            s = sections.size() - 1;
        }
        QJsonObject sectionObj = sections.at(s).toObject();
        QJsonArray keys = sectionObj.value(kKeys).toArray();
        const qsizetype k = indexOf(keys, key);
        if (k < 0) {
            keys.append(QJsonObject{{kName, key}, {kValue, value}});
        } else {
            // Changing only the value keeps the entry's place in the order and the case of its
            // name.
            QJsonObject entry = keys.at(k).toObject();
            entry.insert(kValue, value);
            keys.replace(k, entry);
        }
        // Qt's JSON arrays and objects are values, so the change is carried back outwards: keys
        // into section, section into sections, sections into doc. Leaving out one step would lose
        // it.
        sectionObj.insert(kKeys, keys);
        sections.replace(s, sectionObj);
        doc.insert(kSections, sections);
        return Change::Write;
    });
}

bool SettingsStore::remove(const QString& app, const QString& section, const QString& key) {
    const QString sec = normalSection(section);
    // Unlike in save, an empty key is accepted here, because it selects the whole section.
    if (app.isEmpty() || sec.isEmpty()) return false;
    return JsonStore(fileFor(app), repairStore).update([&](QJsonObject& doc) {
        QJsonArray sections = doc.value(kSections).toArray();
        const qsizetype s = indexOf(sections, sec);
        if (s < 0) return Change::Refuse;
        if (key.isEmpty()) {
            sections.removeAt(s);
        } else {
            QJsonObject sectionObj = sections.at(s).toObject();
            QJsonArray keys = sectionObj.value(kKeys).toArray();
            const qsizetype k = indexOf(keys, key);
            if (k < 0) return Change::Refuse;
            // Removing the last key leaves the section in place with an empty array.
            keys.removeAt(k);
            sectionObj.insert(kKeys, keys);
            sections.replace(s, sectionObj);
        }
        doc.insert(kSections, sections);
        return Change::Write;
    });
}

QStringList SettingsStore::keys(const QString& app, const QString& section) const {
    const QString sec = normalSection(section);
    if (app.isEmpty() || sec.isEmpty()) return {};
    QStringList names;
    for (const QJsonValue& entry : sectionKeys(JsonStore(fileFor(app), repairStore).read(), sec))
        names.append(entry.toObject().value(kName).toString());
    return names;
}

}  // namespace platform
