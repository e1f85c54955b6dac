#pragma once
// TQInputbv: the main program's entry to protected-folder titles. It keeps
// nothing between calls; callers make one on the main window's state for
// each call. Master indexes are 1-based.
#include <QString>
#include <cstdint>

#include "protect/checkin_state.h"
#include "engineui/engine_call.h"
#include "protect/folder_record.h"

namespace mainwin {
class Form2State;
}

namespace protect {

class SaveLock;

// Operations of ProcessBV8.
enum FolderMode : int16_t {
    ModeCheckIn = 1,
    ModeCheckOutAll = 2,
    ModeEncode = 3,
    ModeDecode = 4,
    ModeBackup = 5,
    ModeEncryptWizard = 6,
    ModeDecryptWizard = 7,
    ModeSelectiveCheckOut = 8,
};


class TQInputbv {
public:
    explicit TQInputbv(mainwin::Form2State& form) : f_(form) {}

    // Edits the protected-folder title at a master index.
    void EditEncodeTit(int index);
    // Runs one operation on the title at a master index. Errors are shown
    // here; nothing is returned.
    void ProcessBV8(int16_t mode, int16_t index);
    bool DoUseBrevane() { return true; }
    // The protected-folder menus: the first array's index, the second's
    // plus 10, 20 for the stand-alone program.
    void ExtentionEncode(int16_t index);
    // Whether the menu entry of that index does something in this build
    // (the wizards' entries need the engine's wizards).
    static bool OffersEntry(int16_t index);

    // Adds a title built from the editor's values to both lists. An empty
    // folderKey means the selected folder; on return it holds the stored
    // key and titleName the title.
    void SetEncodeTitle(QString& folderKey, QString& titleName, const FolderEditorValues& v);

    // The status of the last engine call of ProcessBV8 (tests); -32768
    // when it made none.
    int16_t lastStatus() const { return lastStatus_; }

private:
    void processBV8(int16_t mode, int16_t index);
    // Check-in: the check-out folder encrypted back into the save location.
    void checkIn(const QString& record, const engineui::EngineCall& base);
    // One engine call; a failure that the engine did not report itself is
    // reported here, naming the folders.
    int16_t runEngine(engineui::EngineCall& call);
    // Decrypts the save location with the old password and encrypts it
    // again with the new one, replacing the save data only when both
    // succeeded. False when the old save data was kept as it was.
    bool Reencrypt(const FolderEditorValues& v, const QString& oldPassword);
    void confirmSave();

    mainwin::Form2State& f_;
    int16_t lastStatus_ = -32768;
};

// Installs the protected-folder commands into the main window's neighbours.
void InstallProtectedFolders();

}  // namespace protect
