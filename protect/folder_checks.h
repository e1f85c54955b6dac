#pragma once
// Checks and finishing steps shared by the protected-folder operations:
// the drive-and-volume check of a stored folder, the existing-container
// check before an encryption replaces a container, the result sound and
// the opening of a result folder.
#include <QString>
#include <cstdint>

#include "platform/file_identity.h"

namespace protect {

class SaveLock;

// The usable path of a stored folder value ("path<label>"), or "" when the
// drive is not ready or the volume label differs and the user stops.
QString CheckDriveVolume(const QString& value);

// Result sounds: 0 end of encryption, 1 end of decryption, 2 wrong
// password, 3 stopped, 4 other errors.
void PlayResultSound(int16_t index);
// The sound after an encryption (0 / 25 / other) and after a decryption
// (0 / 25 / 6 / other) for an engine status.
int16_t EncodeSoundFor(int16_t status);
int16_t DecodeSoundFor(int16_t status);

// Opens the folder a decryption filled, as the engine settings ask.
void OpenDecodedFolder(const QString& path);

// An existing container (".AF9", any case) that an encryption would
// replace. After the user agrees it is moved aside in its own folder, not
// deleted: it is removed only when the engine call succeeded, and put
// back when it failed, was stopped, or the operation ended by an error.
// Nothing but the container it moved is ever removed or moved back.
class ContainerGuard {
public:
    ContainerGuard() = default;
    ~ContainerGuard();
    ContainerGuard(const ContainerGuard&) = delete;
    ContainerGuard& operator=(const ContainerGuard&) = delete;

    // 0 to go on, -1 when the user refused or the file cannot be replaced
    // (the user has been told). A folder or a missing file gives 0.
    // lock: the save's lock, in which the container moved aside is
    // recorded before it moves, so that the recovery after a crash puts
    // back that one and no other file of its name.
    int16_t CheckSaveFile(const QString& path, SaveLock* lock = nullptr);
    // The save's lock was lost (another copy may be writing at the
    // container's place): the container moved aside goes back only where
    // nothing has taken its name, else stays aside; its path then.
    QString leave();
    // After the engine call: status 0 drops the old container, any other
    // status restores it.
    void finish(int16_t status);

    // Where the old container waits; "" when none was moved.
    QString asidePath() const { return aside_; }

private:
    void restore();
    QString path_;
    QString aside_;
    platform::FileSnapshot moved_;  // the container as it was moved aside
    SaveLock* lock_ = nullptr;
};

}  // namespace protect
