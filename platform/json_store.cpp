#include "platform/json_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace platform::detail {

JsonStore::JsonStore(QString filePath, Validator valid)
    : path_(std::move(filePath)), valid_(std::move(valid)) {}

JsonStore::State JsonStore::load(QJsonObject* doc) const {
    *doc = QJsonObject();
    const QByteArray native = QFile::encodeName(path_);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? State::Missing : State::Unreadable;
    if (!S_ISREG(st.st_mode)) return State::Unreadable;

    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return State::Unreadable;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return State::Unreadable;
    // An empty file holds nothing worth keeping.
    if (bytes.trimmed().isEmpty()) return State::Ok;

    QJsonParseError err;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !parsed.isObject()) return State::Damaged;
    const QJsonObject obj = parsed.object();
    if (valid_ && !valid_(obj)) return State::Damaged;
    *doc = obj;
    return State::Ok;
}

QJsonObject JsonStore::read() const {
    // Without a lock file (a read-only folder nobody wrote yet) nobody can be
    // writing either: read unlocked.
    FileLock lock(path_ + ".lock", FileLock::Shared);
    QJsonObject doc;
    load(&doc);
    return doc;
}

bool JsonStore::keepDamaged() const {
    const QByteArray from = QFile::encodeName(path_);
    const QString stamp = platform::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        QString aside = path_ + ".damaged-" + stamp;
        if (n > 1) aside += "-" + QString::number(n);
        const QByteArray to = QFile::encodeName(aside);
        // A hard link keeps the damaged file in place until the new store
        // has replaced it, so a failed write leaves everything as it was.
        if (::link(from.constData(), to.constData()) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
            return false;
        // File systems without hard links: move it aside instead.
        struct stat st;
        if (::lstat(to.constData(), &st) == 0) continue;
        return ::rename(from.constData(), to.constData()) == 0;
    }
    return false;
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
    if (state == State::Unreadable) return false;

    const Change c = change(doc);
    if (c == Change::Refuse) return false;
    if (c == Change::None) return true;

    if (state == State::Damaged && !keepDamaged()) return false;
    return writeFileAtomic(path_, QJsonDocument(doc).toJson(QJsonDocument::Indented), 0600);
}

QString findName(const QJsonObject& obj, const QString& name) {
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return QString();
}

}  // namespace platform::detail
