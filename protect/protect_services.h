#pragma once
// What the protected-folder operations use outside this folder: the
// encryption engine, the title editor and the check-out picker windows,
// sounds and the desktop's opening of folders. services() holds the
// program's implementations; tests replace entries with fakes.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "engineui/engine_call.h"
#include "protect/folder_record.h"

class QWidget;

namespace protect {

// One call of the engine's EncodeForFile, argument by argument.
using engineui::EngineCall;

class FolderEngine {
public:
    virtual ~FolderEngine() = default;
    // Runs the job; returns the engine's status.
    virtual int16_t EncodeForFile(EngineCall& call) = 0;
    // Opens the encryption (1) or decryption (2) wizard with a password.
    virtual void ShowWizard(int16_t index, const QString& password) = 0;
    // Whether the wizards exist in this build.
    virtual bool HasWizards() const = 0;
};

// The engine library itself.
class LibraryEngine : public FolderEngine {
public:
    int16_t EncodeForFile(EngineCall& call) override;
    void ShowWizard(int16_t index, const QString& password) override;
    bool HasWizards() const override;
};

// The busy signal the main window reads before it closes: "SYSTEMUNLOADEND"
// is "1" from construction and empty again at destruction, also when the
// work between throws.
class BusyFlag {
public:
    BusyFlag();
    ~BusyFlag();
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
};

// One engine call inside the busy signal. With spoke, tells whether the
// engine showed a message box of its own during the call.
int16_t RunEngine(FolderEngine& engine, EngineCall& call, bool* spoke = nullptr);

// The protected-folder title editor as the flows use it.
class FolderTitleEditor {
public:
    virtual ~FolderTitleEditor() = default;
    virtual FolderEditorValues values() const = 0;
    virtual void setValues(const FolderEditorValues& values) = 0;
    // Editing an existing title (DataMode 1 and NowEdit) instead of a new one.
    virtual void setEditing() = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& caption) = 0;
    // Shows the editor modally; it is hidden, not unloaded, afterwards.
    virtual void showModal(QWidget* owner) = 0;
    virtual bool Doregist() const = 0;  // the registration was confirmed
    virtual bool DoChange() const = 0;  // something was changed
    virtual void setDoChange(bool on) = 0;
};

// The selective check-out picker.
class CheckoutPicker {
public:
    virtual ~CheckoutPicker() = default;
    // Fills the tree with base and its subfolders (sorted).
    virtual void SetFolderView(const QString& base) = 0;
    virtual void showModal(QWidget* owner) = 0;
    // The chosen folders as full paths below base, in list order.
    virtual QStringList chosen() const = 0;
};

struct ProtectServices {
    FolderEngine* engine = nullptr;  // nullptr: the engine library
    std::function<std::unique_ptr<FolderTitleEditor>()> editor;
    std::function<std::unique_ptr<CheckoutPicker>()> picker;
    // Plays a sound file without waiting (nothing for a missing file).
    std::function<void(const QString& path)> playSound;
    // Opens a path through the desktop; with parameters, starts it as a
    // program with them.
    std::function<void(const QString& path, const QString& parameters)> openPath;
    // The program folder, with a trailing "/" (work folders of re-encryption).
    std::function<QString()> workRoot;
    // Free bytes on the drive of a path, -1 when unknown (nothing: the
    // drive's own figure).
    std::function<int64_t(const QString& path)> freeBytes;
    // Called as an operation reaches one of its named steps (the save
    // locked, a container moved aside, each rename of a password change);
    // tests stop or kill a process there. Nothing by default.
    std::function<void(const QString& step)> reached;

    FolderEngine& theEngine();
};

ProtectServices& services();

// Tells services().reached, when set, that step was reached.
void ReachedStep(const char* step);

}  // namespace protect
