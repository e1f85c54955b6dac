#pragma once
// The per-user settings store: (application, section, key) -> text.
// One file per application in the config folder ("settings/<app>.json",
// the name lower-cased). Sections may contain "\" ("V500\FORM"; empty
// levels are ignored); application, section and key compare without regard
// to case and keep the case they were first written with. An empty
// application, section or key names no setting: reads give the default and
// writes fail. Reads see other processes' writes; writes are atomic and
// locked like the registry's.
#include <QString>
#include <QStringList>

#include "platform/store_health.h"

namespace platform {

class SettingsStore {
public:
    // The stores of the current configuration folder.
    SettingsStore();
    // Stores kept in the given folder ("<folder>/<app>.json").
    explicit SettingsStore(const QString& folder);

    // Missing value reads as defaultValue ("" unless given).
    QString get(const QString& app, const QString& section, const QString& key,
                const QString& defaultValue = QString()) const;
    // False when the store cannot be written.
    bool save(const QString& app, const QString& section, const QString& key,
              const QString& value);
    // Deletes one key, or the whole section when key is empty. False when it
    // is missing or the store cannot be written.
    bool remove(const QString& app, const QString& section,
                const QString& key = QString());
    // Keys of a section, in the order they were first written.
    QStringList keys(const QString& app, const QString& section) const;

    // Whether an application's file could be read whole; reads of a damaged
    // file give every setting that could be read.
    StoreHealth health(const QString& app) const;
    // Keeps a damaged file aside and writes what could be read in its
    // place: the path the old one was kept under, empty when nothing was
    // done.
    QString repair(const QString& app);
    QString filePath(const QString& app) const;

private:
    QString fileFor(const QString& app) const;
    QString folder_;
};

}  // namespace platform
