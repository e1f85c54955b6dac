#include "engine/container_lock.h"

#include <QFileInfo>
#include <map>
#include <sys/stat.h>
#include <memory>

#include "platform/atomic_file.h"
#include "engine/engine_messages.h"
#include "platform/file_identity.h"

namespace engine {
namespace {

// The folders this process holds, by identity: who holds each (a run, or
// nullptr for a job), how many holders it has, and the lock itself, which
// goes when the last holder does (none when the operation that runs the
// jobs holds the folder's lock itself).
struct Held {
    const void* owner = nullptr;
    int count = 0;
    std::unique_ptr<platform::FileLock> lock;
};
std::map<QString, Held>& heldFolders() {
    static std::map<QString, Held> held;
    return held;
}

QString folderKey(const QString& container, QString& folder) {
    folder = QFileInfo(platform::resolvedPath(container)).absolutePath();
    const platform::FileIdentity id = platform::identityOf(folder);
    if (!id.valid) return QString();
    return QString::number(quint64(id.device)) + QLatin1Char(':') + QString::number(quint64(id.inode));
}

}  // namespace

ContainerLock::ContainerLock(const QString& container) { take(container, nullptr); }

ContainerLock::ContainerLock(const QString& container, const void* owner) { take(container, owner); }

ContainerLock::ContainerLock(int folderFd, const QString& folder, const QString& shown) {
    struct stat st {};
    if (folderFd < 0 || ::fstat(folderFd, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    key_ = QString::number(quint64(st.st_dev)) + QLatin1Char(':') + QString::number(quint64(st.st_ino));
    lockFolder(folder, shown, nullptr);
}

void ContainerLock::take(const QString& container, const void* owner) {
    QString folder;
    key_ = folderKey(container, folder);
    if (key_.isEmpty()) return;
    lockFolder(folder, folder, owner);
}

void ContainerLock::lockFolder(const QString& folder, const QString& shown, const void* owner) {
    auto& held = heldFolders();
    const auto it = held.find(key_);
    if (it != held.end()) {
        // A job inside a run, or a run's later row: under the lock held.
        // Another run of this process would wait on itself: it is refused.
        if (owner != nullptr && it->second.owner != owner) {
            busy_ = true;
            return;
        }
        ++it->second.count;
        counted_ = true;
        return;
    }
    auto lock = std::make_unique<platform::FileLock>(folder, platform::FileLock::Exclusive,
                                                     platform::FileLock::OnFolder{});
    if (!lock->locked()) {
        folder_ = shown;
        problem_ = lock->problemText();
        if (problem_.isEmpty()) problem_ = QStringLiteral("フォルダをロックできません。");
        return;
    }
    held[key_] = Held{owner, 1, std::move(lock)};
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
    held[key_] = Held{&operationHolds, 1, nullptr};
}

ContainerLock::HeldByOperation::~HeldByOperation() {
    if (key_.isEmpty()) return;
    auto& held = heldFolders();
    const auto it = held.find(key_);
    if (it != held.end() && --it->second.count <= 0) held.erase(it);
}

QString ContainerLock::failureMessage() const {
    return messages::namingFile(QStringLiteral("保存先のフォルダを他の処理と同時に使わないためのロックができないため、処理を中止しました。"),
                                folder_, problem_);
}

ContainerLock::~ContainerLock() {
    if (!counted_) return;
    auto& held = heldFolders();
    const auto it = held.find(key_);
    if (it != held.end() && --it->second.count <= 0) held.erase(it);
}

}  // namespace engine
