#pragma once
// One JSON document kept in one file and shared between processes: the
// plumbing under the registry and the settings store.
//
// Reads take a shared lock on "<file>.lock" and parse the file afresh, so a
// write by another process is seen at once. Changes are read-modify-write
// under an exclusive lock, replaced with writeFileAtomic. A file that does not
// parse (or fails the store's own shape check) reads as an empty document;
// before the first change is written over it, it is kept beside the store as
// "<file>.damaged-<yyyyMMdd-HHmmss>" so the user's data is never lost.
#include <QJsonObject>
#include <QString>
#include <functional>

namespace platform::detail {

class JsonStore {
public:
    // What a change did to the document.
    enum class Change {
        None,    // nothing to write; the operation succeeded
        Write,   // write the changed document
        Refuse,  // the operation failed (missing key, bad argument)
    };
    using Validator = std::function<bool(const QJsonObject&)>;

    JsonStore(QString filePath, Validator valid);

    // The document as the file holds it now; empty when the file is missing,
    // unreadable or damaged.
    QJsonObject read() const;

    // Applies change to the current document and writes it when asked.
    // True for Change::None and for a completed write. False for
    // Change::Refuse, and when the store cannot be written: a read-only file
    // or folder, a lock that cannot be taken, a file that exists but cannot be
    // read (it is never overwritten blind), or a damaged file that cannot be
    // moved aside.
    bool update(const std::function<Change(QJsonObject&)>& change) const;

    QString filePath() const { return path_; }

private:
    enum class State { Missing, Ok, Damaged, Unreadable };
    State load(QJsonObject* doc) const;
    bool keepDamaged() const;

    QString path_;
    Validator valid_;
};

// Case-insensitive lookup of a member name: the name as stored, or a null
// QString when there is none.
QString findName(const QJsonObject& obj, const QString& name);

}  // namespace platform::detail
