#include "platform/json_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/staged_file.h"

namespace platform::detail {

namespace {

// Reads as much of a damaged JSON text as it can: at the first fault every
// open object and array ends with the members read so far, and the member
// being read when it struck is dropped. Scalars are cut out whole and
// decoded by QJsonDocument, so escapes and numbers read as they always do.
class SalvageReader {
public:
    explicit SalvageReader(const QByteArray& text) : b_(text) {}

    // The top-level object as far as it could be read.
    QJsonObject object() {
        skipSpace();
        if (!take('{')) return {};
        return objectBody();
    }

private:
    void skipSpace() {
        while (i_ < b_.size() && (b_[i_] == ' ' || b_[i_] == '\t' || b_[i_] == '\n' || b_[i_] == '\r'))
            ++i_;
    }
    bool take(char c) {
        skipSpace();
        if (i_ < b_.size() && b_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    // One string, number or literal, decoded as the element of an array.
    std::optional<QJsonValue> scalar() {
        skipSpace();
        const qsizetype start = i_;
        if (i_ < b_.size() && b_[i_] == '"') {
            for (++i_; i_ < b_.size() && b_[i_] != '"'; ++i_)
                if (b_[i_] == '\\') ++i_;
            if (i_ >= b_.size()) return std::nullopt;
            ++i_;
        } else {
            while (i_ < b_.size() && !QByteArrayView(",]} \t\r\n").contains(b_[i_])) ++i_;
        }
        if (i_ == start) return std::nullopt;
        const QJsonDocument d =
            QJsonDocument::fromJson('[' + b_.mid(start, i_ - start) + ']');
        if (!d.isArray() || d.array().size() != 1) return std::nullopt;
        return d.array().at(0);
    }

    std::optional<QJsonValue> value() {
        skipSpace();
        const bool container = i_ < b_.size() && (b_[i_] == '{' || b_[i_] == '[');
        if (!container) return scalar();
        // Nesting deeper than any store writes is damage, not data.
        if (depth_ >= kMaxDepth) return std::nullopt;
        ++depth_;
        QJsonValue v;
        if (take('{')) {
            v = objectBody();
        } else {
            take('[');
            v = arrayBody();
        }
        --depth_;
        return v;
    }

    QJsonObject objectBody() {
        QJsonObject o;
        if (take('}')) return o;
        while (!failed_) {
            const std::optional<QJsonValue> key = scalar();
            if (!key || !key->isString() || !take(':')) break;
            const std::optional<QJsonValue> v = value();
            if (!v) break;
            // A member whose value was cut short keeps what was read of it.
            o.insert(key->toString(), *v);
            if (failed_) return o;
            if (take('}')) return o;
            if (!take(',')) break;
        }
        failed_ = true;
        return o;
    }

    QJsonArray arrayBody() {
        QJsonArray a;
        if (take(']')) return a;
        while (!failed_) {
            const std::optional<QJsonValue> v = value();
            if (!v) break;
            a.append(*v);
            if (failed_) return a;
            if (take(']')) return a;
            if (!take(',')) break;
        }
        failed_ = true;
        return a;
    }

    static constexpr int kMaxDepth = 64;
    const QByteArray& b_;
    qsizetype i_ = 0;
    int depth_ = 0;
    bool failed_ = false;
};

}  // namespace

JsonStore::JsonStore(QString filePath, Repairer repair)
    : path_(std::move(filePath)), repair_(std::move(repair)) {}

JsonStore::State JsonStore::load(QJsonObject* doc) const {
    *doc = QJsonObject();
    const QByteArray native = QFile::encodeName(path_);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable;
    if (!S_ISREG(st.st_mode)) return State::NotAFile;

    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return State::Unreadable;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return State::Unreadable;
    // An empty file holds nothing worth keeping.
    if (bytes.trimmed().isEmpty()) return State::Ok;

    QJsonParseError err;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &err);
    bool damaged = false;
    if (err.error == QJsonParseError::NoError && parsed.isObject()) {
        *doc = parsed.object();
    } else {
        *doc = SalvageReader(bytes).object();
        damaged = true;
    }
    if (repair_ && repair_(*doc)) damaged = true;
    return damaged ? State::Damaged : State::Ok;
}

QJsonObject JsonStore::read() const {
    // Without a lock file (a read-only folder nobody wrote yet) nobody can be
    // writing either: read unlocked.
    FileLock lock(path_ + ".lock", FileLock::Shared);
    QJsonObject doc;
    load(&doc);
    return doc;
}

StoreHealth JsonStore::health() const {
    FileLock lock(path_ + ".lock", FileLock::Shared);
    QJsonObject doc;
    switch (load(&doc)) {
    case State::Missing:
    case State::Ok: return StoreHealth::Sound;
    case State::Damaged: return StoreHealth::Damaged;
    case State::NotAFile: return StoreHealth::NotAFile;
    case State::Unreadable: return StoreHealth::Unreadable;
    }
    return StoreHealth::Unreadable;
}

QString JsonStore::keepDamaged(bool moveAside) const {
    // A store that is a symbolic link is replaced where the link points
    // (writeFileAtomic): the damaged file is kept there, as a second name
    // of that file. A second name of the link itself would name the
    // repaired file once it took the target's place.
    const QString kept = moveAside ? path_ : linkTarget(path_);
    const QByteArray from = QFile::encodeName(kept);
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        QString aside = kept + ".damaged-" + stamp;
        if (n > 1) aside += "-" + QString::number(n);
        const QByteArray to = QFile::encodeName(aside);
        struct stat st;
        if (moveAside) {
            // Something that is not a file (a folder) is moved whole.
            if (::lstat(to.constData(), &st) == 0) continue;
            return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
        }
        // A hard link keeps the damaged file in place until the new store
        // has replaced it, so a failed write leaves everything as it was.
        if (::link(from.constData(), to.constData()) == 0) return aside;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
            return QString();
        // File systems without hard links: move it aside instead.
        if (::lstat(to.constData(), &st) == 0) continue;
        return ::rename(from.constData(), to.constData()) == 0 ? aside : QString();
    }
    return QString();
}

bool JsonStore::update(const std::function<Change(QJsonObject&)>& change) const {
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (!QDir().mkpath(parent)) return false;
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }

    FileLock lock(path_ + ".lock", FileLock::Exclusive);
    if (!lock.locked()) return false;

    QJsonObject doc;
    const State state = load(&doc);
    // Never written over blind: what cannot be read at all is left alone.
    if (state == State::Unreadable || state == State::NotAFile) return false;

    const Change c = change(doc);
    if (c == Change::Refuse) return false;
    if (c == Change::None) return true;

    if (state == State::Damaged && keepDamaged(false).isEmpty()) return false;
    return writeFileAtomic(path_, QJsonDocument(doc).toJson(QJsonDocument::Indented), 0600);
}

QString JsonStore::repair() const {
    FileLock lock(path_ + ".lock", FileLock::Exclusive);
    if (!lock.locked()) return QString();
    QJsonObject doc;
    const State state = load(&doc);
    if (state == State::NotAFile) return keepDamaged(true);
    if (state != State::Damaged) return QString();
    const QString aside = keepDamaged(false);
    if (aside.isEmpty()) return QString();
    if (!writeFileAtomic(path_, QJsonDocument(doc).toJson(QJsonDocument::Indented), 0600)) {
        // The link stays as a harmless second name of the untouched file.
        return QString();
    }
    return aside;
}

QString findName(const QJsonObject& obj, const QString& name) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return QString();
}

}  // namespace platform::detail
