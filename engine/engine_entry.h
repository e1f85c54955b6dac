#pragma once
// InterFace: the engine library's public entry. Callers (the main program's
// protected folders, the engine's wizards) create one for each use: every
// encryption or decryption job is one EncodeForFile call, which hands it to
// a fresh MainClass. It keeps nothing between calls.
#include <QString>
#include <QVariant>
#include <cstdint>

namespace engine {

class InterFace {
public:
    // Runs one job. EncodeType2 is the operation as decimal text (read
    // with Val, never changed): 0 encrypt into .an9 files, 1 decrypt them,
    // 2 encrypt into the container SaveName, 3 decrypt the container
    // TargetName. Var holds the password. A non-empty StrEx marks one row
    // of a batch (the key is built once for the batch; the caller resets
    // the batch state after its last row). Returns the job's status: 1 when
    // TargetName is not what the operation needs, 20 when the save folder
    // cannot be made (with a message), otherwise the driver's status (see
    // batch_jobs.h).
    int16_t EncodeForFile(const QString& TargetName, const QString& SaveName, const QVariant& Var,
                          bool DoLHA, int16_t AfterDel, const QString& EncodeType,
                          QString& EncodeType2, const QString& GoExtention,
                          const QString& NoExtention, const QString& NoType,
                          const QString& StrEx);

    // Opens an engine window: 1 the encryption wizard, 2 the decryption
    // wizard, 4 the settings dialog. Var is a text for the wizard, or a
    // dropped-path list: NUL, then the paths separated by blanks. Returns 0.
    int16_t ShowWizard(int16_t Index, const QVariant& Var);

    // The engine library's own version: major, minor and revision in plain
    // decimal joined by ".".
    QString GetThisVersion();
};

}  // namespace engine
