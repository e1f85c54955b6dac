#include "engine/engine_entry.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "engine/container_lock.h"
#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/engine_windows.h"
#include "engine/batch_jobs.h"
#include "engine/engine_state.h"
#include "engine/set_aside.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"

namespace engine {
namespace {

EngineWindows* g_windows = nullptr;

// The operation number: Val taken to the nearest whole number (ties to
// even), kept within a 16-bit range.
int wholeNumber(double v) { return int(platform::vb::RoundHalfEven(std::clamp(v, -32768.0, 32767.0))); }

int settingNumber(const char* key) { return wholeNumber(drivers::settingNumber(key)); }

// How dropped items are handled: 0 into the wizard, 1 at once, 2 ask. A
// value the settings dialog cannot show reads as its first choice, so
// the items are never dropped silently with the wizard left loaded.
int dropHandling(const char* key) {
    int t = 0;
    try {
        t = settingNumber(key);
    } catch (...) {
    }
    return t >= 0 && t <= 2 ? t : 0;
}

// Asks whether dropped items go to the wizard first: 0 yes, 1 no, -1 cancel.
int askWizardFirst(const QString& text) {
    const int answer = platform::msgBox(text, platform::vbYesNoCancel | platform::vbQuestion,
                                        QStringLiteral("処理の確認"));
    if (answer == platform::vbYes) return 0;
    if (answer == platform::vbNo) return 1;
    return -1;
}

}  // namespace

EngineWindows* engineWindows() { return g_windows; }
void setEngineWindows(EngineWindows* windows) { g_windows = windows; }

int16_t InterFace::EncodeForFile(const QString& TargetName, const QString& SaveName,
                                 const QVariant& Var, bool DoLHA, int16_t AfterDel,
                                 const QString& EncodeType, QString& EncodeType2,
                                 const QString& GoExtention, const QString& NoExtention,
                                 const QString& NoType, const QString& StrEx) {
    MainModule::Main();
    // Save files a killed run of wizard rows left set aside are back under
    // their names (or named beside the new ones) before this job looks for
    // its source: a restore of such a container finds it.
    settleLeftAside();
    const double v = platform::vb::Val(EncodeType2);
    const int w = wholeNumber(v);
    QFileInfo source(TargetName);
    const bool anyKind = v == 1 || w % 2 == 0;
    // A container missing from its name while another process's run of
    // wizard rows holds its lock is set aside by that run, not gone: the
    // restore waits for the run to put it back (up to the lock's limit) and
    // looks again, or says which container is in use.
    if (w / 2 != 0 && w % 2 != 0 && !source.exists() &&
        platform::FileLock::isHeld(ContainerLock::lockPathOf(TargetName))) {
        const ContainerLock wait(TargetName, ContainerLock::Read);
        if (wait.failed()) {
            platform::msgBox(wait.failureMessage(), platform::vbOKOnly | platform::vbExclamation,
                             messages::CaptionStop);
            return 1;
        }
        source.refresh();
    }
    if (anyKind ? !(source.isDir() || source.isFile()) : !source.isFile()) {
        platform::msgBox(messages::targetMissing(TargetName, w % 2 == 0),
                         platform::vbOKOnly | platform::vbExclamation, messages::CaptionStop);
        return 1;
    }

    // No destination at all is no folder either: the paths below it would
    // land in the root folder. Folders made on the way to restored files
    // are the user's own, like the files.
    QStringList made;  // folder levels this call makes, outermost first
    for (QString f = QFileInfo(SaveName.left(SaveName.lastIndexOf(QLatin1Char('/')) + 1)).absoluteFilePath();
         !f.isEmpty() && !QFileInfo(f).exists() && f != QLatin1String("/");
         f = QFileInfo(f).path())
        made.prepend(f);
    if (SaveName.isEmpty() || BVClassMain().CreateFolderEx(SaveName, w % 2 == 0 ? 0777 : 0700) != 0) {
        platform::msgBox(messages::MakeFolder, platform::vbOKOnly | platform::vbExclamation,
                         messages::CaptionStop);
        return 20;
    }

    BatchKeyState& batch = MainModule::batchKeyState();
    if (!StrEx.isEmpty() && batch.flag == 0) batch.flag = 1;

    const QString password = Var.toString();
    MainClass job;
    const bool container = w / 2 != 0;
    const bool encrypt = w % 2 == 0;
    if (!container && encrypt) {
        const int16_t status = job.EncodeForAN9(TargetName, SaveName, password, DoLHA, AfterDel,
                                                EncodeType, GoExtention, NoExtention, NoType);
        if ((status == 0 || status == 25) && engineWindows()) engineWindows()->listListUnload();
        return status;
    }
    if (encrypt)
        return job.EncodeForAF9(TargetName, SaveName, password, DoLHA, AfterDel, GoExtention,
                                NoExtention, NoType);
    const int16_t status = container
                               ? job.DecodeForAF9(TargetName, SaveName, password, EncodeType)
                               : job.DecodeForAN9(TargetName, SaveName, password, EncodeType, NoType);
    // A decryption that failed (a wrong password above all) leaves none of
    // the folders made for it that stayed empty.
    if (status != 0)
        for (qsizetype i = made.size() - 1; i >= 0; --i) QDir().rmdir(made[i]);
    return status;
}

int16_t InterFace::ShowWizard(int16_t Index, const QVariant& Var) {
    EngineWindows* windows = engineWindows();
    if (!windows) return 0;
    // A container a killed run left set aside is under its name again (or
    // a visible one) before the user picks files in a wizard.
    settleLeftAside();
    const QString text = Var.toString();
    const bool dropped = text.startsWith(QChar(0));
    // A wizard the user has open keeps its rows and its password when the
    // dropped items go to the password window.
    const bool open = windows->wizardIsOpen(Index);
    if (Index == 1) {
        if (!dropped) {
            windows->wizard01SetPassing(text);
            windows->wizard01Show(false);
            return 0;
        }
        int t = dropHandling("DRAG-PROCESS-TYPE");
        windows->wizard01SetPassing(text);
        if (t == 2) {
            t = askWizardFirst(QStringLiteral("暗号化したいファイルを一度ウィザードに追加しますか？"));
            if (t < 0) return 0;
        }
        if (t == 0) {
            windows->wizard01SetPassing(text);
            windows->wizard01GetCommandIng(false);
            windows->wizard01Show(true);
            windows->wizard01Unload();
        } else if (t == 1) {
            windows->passFrmRunDropped(text);
            if (!open) windows->wizard01Unload();
        }
    } else if (Index == 2) {
        windows->wizard03SetPassing(text);
        if (!dropped) {
            windows->wizard03Show(false);
            return 0;
        }
        int t = dropHandling("DRAG-DEC-PROCESS-TYPE");
        if (t == 2) {
            t = askWizardFirst(QStringLiteral("復号化したいファイルを一度ウィザードに追加しますか？"));
            if (t < 0) return 0;
        }
        if (t == 1) {
            // The password window decrypts the dropped items alone.
            windows->wizard03SetPassing(QString());
            windows->passFrmHideConfirmation();
            windows->passFrmRunDropped(text);
            if (!open) windows->wizard03Unload();
            return 0;
        }
        windows->wizard03GetCommandIng();
        windows->wizard03SetPassing(QString());
        if (t == 0) {
            windows->wizard03Show(true);
            windows->wizard03Unload();
        }
    } else if (Index == 4) {
        windows->setFrmShowModal();
        windows->setFrmRelease();
    }
    return 0;
}

QString InterFace::GetThisVersion() { return QStringLiteral("7.9907.161"); }

}  // namespace engine
