#include "engine/container_lock.h"

#include <QFile>
#include <QFileInfo>
#include <climits>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "platform/atomic_file.h"
#include "engine/engine_messages.h"
#include "platform/file_identity.h"

namespace engine {
namespace {

// What this process holds, by identity. A folder entry is either the shared
// lock under which this process's file locks in that folder are held, or
// the whole folder locked (no lock file could be made there, or the
// operation that runs the jobs holds it): then owner tells who holds it (a
// run, nullptr for a job). A file entry is the lock file of one container
// with its holder. Each goes with its last holder.
struct Held {
    const void* owner = nullptr;
    int count = 0;
    std::unique_ptr<platform::FileLock> lock;
    bool whole = false;  // folders only: the folder itself is locked
};
std::map<QString, Held>& heldFolders() {
    static std::map<QString, Held> held;
    return held;
}
std::map<QString, Held>& heldFiles() {
    static std::map<QString, Held> held;
    return held;
}

QString keyOf(const platform::FileIdentity& id) {
    return QString::number(quint64(id.device)) + QLatin1Char(':') + QString::number(quint64(id.inode));
}

const QByteArray LockMarker = ".~tsl-lock";

// Decreases an entry's count; the entry (and its lock) goes at zero.
void release(std::map<QString, Held>& held, const QString& key) {
    const auto it = held.find(key);
    if (it != held.end() && --it->second.count <= 0) held.erase(it);
}

}  // namespace

QString ContainerLock::lockPathIn(const QString& folder, QString name) {
    // A name too long to take the affixes is shortened (two such names then
    // share a lock, which only makes them take turns).
    while (QFile::encodeName(name).size() + 1 + LockMarker.size() > NAME_MAX && !name.isEmpty())
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    return folder + QStringLiteral("/.") + name + QString::fromLatin1(LockMarker);
}

QString ContainerLock::lockPathOf(const QString& container) {
    // Beside what the file system makes of the name: every spelling of one
    // container names one lock.
    const QFileInfo info(platform::resolvedPath(container));
    return lockPathIn(info.absolutePath(), info.fileName());
}

ContainerLock::ContainerLock(const QString& container, Use use) : use_(use) { take(container, nullptr); }

ContainerLock::ContainerLock(const QString& container, const void* owner) { take(container, owner); }

ContainerLock::ContainerLock(int folderFd, const QString& folder, const QString& name, const QString& shown) {
    const platform::FileIdentity id = platform::identityOfDescriptor(folderFd);
    if (!id.valid) return;
    container_ = shown;
    lockIn(folder, id, name, nullptr);
    if (failedOnFolder_) failedOn_ = QFileInfo(shown).path();
}

void ContainerLock::take(const QString& container, const void* owner) {
    container_ = container;
    const QFileInfo info(platform::resolvedPath(container));
    const platform::FileIdentity id = platform::identityOf(info.absolutePath());
    if (!id.valid) return;
    lockIn(info.absolutePath(), id, info.fileName(), owner);
}

void ContainerLock::lockIn(const QString& folder, const platform::FileIdentity& id, const QString& name,
                           const void* owner) {
    folder_ = folder;
    const QString folderKey = keyOf(id);
    const QString fileKey = folderKey + QLatin1Char('/') + name;
    auto& folders = heldFolders();
    auto& files = heldFiles();
    // Under a lock this process holds already: a job inside a run, or a
    // run's later row. Another run of this process would wait on itself:
    // it is refused.
    const auto under = [&](std::map<QString, Held>& held, const QString& key, QString& counted) {
        const auto it = held.find(key);
        if (it == held.end() || (&held == &folders && !it->second.whole)) return false;
        if (owner != nullptr && it->second.owner != owner) {
            busy_ = true;
            return true;
        }
        ++it->second.count;
        counted = key;
        counted_ = true;
        return true;
    };
    if (under(folders, folderKey, folderKey_) || under(files, fileKey, nameKey_)) return;
    const auto fail = [&](const platform::FileLock& lock, const QString& on, bool isFolder) {
        failedOn_ = on;
        failedOnFolder_ = isFolder;
        problem_ = lock.problemText();
        if (problem_.isEmpty()) problem_ = QStringLiteral("ロックできません。");
    };

    // The folder, shared with every other holder of a file lock there.
    auto f = folders.find(folderKey);
    if (f == folders.end()) {
        auto shared = std::make_unique<platform::FileLock>(folder, platform::FileLock::Shared,
                                                           platform::FileLock::OnFolder{});
        if (!shared->locked()) return fail(*shared, folder, true);
        f = folders.emplace(folderKey, Held{nullptr, 0, std::move(shared), false}).first;
    }
    ++f->second.count;
    auto lock = std::make_unique<platform::FileLock>(lockPathIn(folder, name), platform::FileLock::Exclusive, 0666);
    if (lock->locked()) {
        lock->removeWhenReleased();
        files[fileKey] = Held{owner, 1, std::move(lock), false};
        folderKey_ = folderKey;
        nameKey_ = fileKey;
        counted_ = true;
        return;
    }
    release(folders, folderKey);
    // No lock file can be made here: the folder itself is locked, as every
    // copy that meets such a folder does. (Not while this process holds
    // file locks there: it would wait on itself.)
    const bool noFileHere = lock->problem() == platform::FileLock::NotCreatable ||
                            lock->problem() == platform::FileLock::ReadOnlyMedium;
    if (!noFileHere || folders.count(folderKey)) return fail(*lock, container_, false);
    auto whole = std::make_unique<platform::FileLock>(folder, platform::FileLock::Exclusive,
                                                      platform::FileLock::OnFolder{});
    if (!whole->locked()) return fail(*whole, folder, true);
    folders[folderKey] = Held{owner, 1, std::move(whole), true};
    folderKey_ = folderKey;
    counted_ = true;
}

namespace {
// The holder of folders whose lock the running operation holds.
const char operationHolds = 0;
}  // namespace

ContainerLock::HeldByOperation::HeldByOperation(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    key_ = QString::number(quint64(st.st_dev)) + QLatin1Char(':') + QString::number(quint64(st.st_ino));
    auto& held = heldFolders();
    const auto it = held.find(key_);
    if (it != held.end()) {
        ++it->second.count;
        return;
    }
    held[key_] = Held{&operationHolds, 1, nullptr, true};
}

ContainerLock::HeldByOperation::~HeldByOperation() {
    if (!key_.isEmpty()) release(heldFolders(), key_);
}

QString ContainerLock::failureMessage() const {
    QString what;
    if (failedOnFolder_)
        what = use_ == Read ? QStringLiteral("復号化するファイルのあるフォルダを") : QStringLiteral("保存先のフォルダを");
    else
        what = use_ == Read ? QStringLiteral("復号化するファイルを") : QStringLiteral("保存先のファイルを");
    QString why = problem_;
    if (!failedOnFolder_) why += QStringLiteral("\r\nロックファイル: ") + lockPathOf(container_);
    return messages::namingFile(what + QStringLiteral("他の処理と同時に使わないためのロックができないため、処理を中止しました。"),
                                failedOn_, why);
}

ContainerLock::~ContainerLock() {
    if (!counted_) return;
    if (!nameKey_.isEmpty()) release(heldFiles(), nameKey_);
    if (!folderKey_.isEmpty()) release(heldFolders(), folderKey_);
}

}  // namespace engine
