#include "protect/save_lock.h"

#include <QFile>
#include <QFileInfo>

#include "engine/driver_support.h"
#include "platform/atomic_file.h"
#include "platform/file_identity.h"

namespace protect {

QString SaveLock::lockPathOf(const QString& save) {
    // Beside what the file system makes of the name: a link to the save (or
    // another spelling) names the same lock.
    const QFileInfo bare(engine::drivers::trimSlash(platform::resolvedPath(engine::drivers::trimSlash(save))));
    return bare.absolutePath() + QStringLiteral("/.") + bare.fileName() + QStringLiteral(".lock");
}

SaveLock::SaveLock(const QString& save, const QString& operation) {
    const QString path = lockPathOf(save);
    lock_ = std::make_unique<platform::FileLock>(path, platform::FileLock::TryExclusive);
    // A save folder whose parent takes no new file (the root of a drive) is
    // locked on the folder itself: nothing renames such a folder. A
    // container's folder is never used so: the engine locks it while it
    // writes the container.
    const QString bare = engine::drivers::trimSlash(save);
    if (!lock_->locked() && !lock_->heldElsewhere() && QFileInfo(bare).isDir() &&
        !QFileInfo::exists(path))
        lock_ = std::make_unique<platform::FileLock>(bare, platform::FileLock::TryExclusive,
                                                     platform::FileLock::OnFolder{});
    if (lock_->heldElsewhere()) {
        heldElsewhere_ = true;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            holder_ = QString::fromUtf8(f.read(512)).section(QLatin1Char('\n'), 0, 0).trimmed();
        return;
    }
    if (lock_->locked()) lock_->setNote(operation.toUtf8() + '\n');
}

SaveLock::~SaveLock() = default;

bool SaveLock::locked() const { return lock_ && lock_->locked(); }

QString SaveHeldMessage(const QString& save, const SaveLock& lock) {
    const QString what = lock.holder().isEmpty() ? QStringLiteral("別の処理") : lock.holder();
    return QLatin1Char('[') + save + QStringLiteral("]は、別のプログラムで") + what +
           QStringLiteral("を行っている最中です。") + QStringLiteral("\r\n") +
           QStringLiteral("その処理が終わってから、もう一度行って下さい。") + QStringLiteral("\r\n") +
           QStringLiteral("何も変更していません。");
}

}  // namespace protect
