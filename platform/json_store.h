#pragma once
// One JSON document kept in one file and shared between processes: the
// plumbing under the registry and the settings store.
//
// Reads take a shared lock on "<file>.lock" and parse the file afresh, so a
// write by another process is seen at once. Changes are read-modify-write
// under an exclusive lock, replaced with writeFileAtomic. A damaged file
// (cut off, a stray byte, a member of the wrong kind) reads as everything that
// could still be read: the text up to the damage, less each member the store's
// own check drops. Before the first change is written over it, it is kept
// beside the store as "<file>.damaged-<yyyyMMdd-HHmmss>", so nothing the user
// had is ever lost.
#include <QJsonObject>
#include <QString>
#include <functional>

#include "platform/store_health.h"

namespace platform::detail {

class JsonStore {
public:
    // What a change did to the document.
    enum class Change {
        None,    // nothing to write; the operation succeeded
        Write,   // write the changed document
        Refuse,  // the operation failed (missing key, bad argument)
    };
    // Drops from the document every member the store cannot use; true when
    // it dropped anything.
    using Repairer = std::function<bool(QJsonObject&)>;

    JsonStore(QString filePath, Repairer repair);

    // The document as the file holds it now: empty when the file is missing
    // or unreadable, what could be read when it is damaged.
    QJsonObject read() const;

    StoreHealth health() const;
    // Keeps a damaged file (or whatever takes the store's name) aside and
    // writes what could be read in its place. The path it was kept under;
    // empty when there was nothing to repair or the repair failed (then
    // nothing changed).
    QString repair() const;

    // Applies change to the current document and writes it when asked.
    // True for Change::None and for a completed write. False for
    // Change::Refuse, and when the store cannot be written: a read-only file
    // or folder, a lock that cannot be taken, a file that exists but cannot be
    // read or a folder in its place (neither is ever overwritten blind), or a
    // damaged file that cannot be kept aside.
    bool update(const std::function<Change(QJsonObject&)>& change) const;

    QString filePath() const { return path_; }

private:
    enum class State { Missing, Ok, Damaged, NotAFile, Unreadable };
    State load(QJsonObject* doc) const;
    // The path the damaged file was kept under, empty on failure.
    QString keepDamaged(bool moveAside) const;

    QString path_;
    Repairer repair_;
};

// Case-insensitive lookup of a member name: the name as stored, or a null
// QString when there is none.
QString findName(const QJsonObject& obj, const QString& name);

}  // namespace platform::detail
