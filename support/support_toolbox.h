#pragma once
// SupportClass1: the stateless toolbox every program of the system creates
// where it needs one. Registry values, process flags, file-name parts,
// file, folder and drive checks, value and date texts, the text digest and
// sounds. Members keep the order of the original interface's slots; the
// window members (placement, fonts, dialogs, foreground window) take their
// slots beside them.
//
// Failures that the original handed to its caller as run-time errors are
// thrown as vb::Error; the registry members report only through their
// results, as the original does.
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>

#include "platform/numbered_error.h"

class QWidget;
namespace platform {
class ControlArray;
}

namespace support {

// Predefined registry root handles, as callers pass them.
constexpr int32_t HKEY_CLASSES_ROOT = int32_t(0x80000000u);
constexpr int32_t HKEY_CURRENT_USER = int32_t(0x80000001u);
constexpr int32_t HKEY_LOCAL_MACHINE = int32_t(0x80000002u);

// GetCommandList's result: indices 1 to 1000 are the entries (index 0 is
// unused), unfilled entries are empty.
using CommandList = QVector<QString>;
constexpr int CommandListSize = 1000;

// The folder browser's parameter block, in the shell's field order. Kept
// for callers that build one; GetShowDir fills it for the folder dialog.
struct BrowseInfo {
    int32_t hwnd = 0;          // owner window
    int32_t pIDLRoot = 0;      // root item, 0 = the desktop
    QString pszDisplayName;    // receives the chosen item's display name
    QString lpszTitle;         // text shown above the folder tree
    int32_t ulFlags = 0;       // 1: only file-system folders
    int32_t lpfnCallBack = 0;
    int32_t lparam = 0;
    int32_t iImage = 0;
};

class SupportClass1 {
public:
    // 1
    bool CheckDriveReady(const QString& Path);
    // 2
    int16_t CheckDriveNow(const QString& Path);
    // 3
    int16_t CreateFolder(const QString& Path);
    // 4 Caption of the foreground window of the desktop (any program's),
    // at most 254 bytes of its CP932 form; "" when there is none.
    QString GetActiveWindowTitle();
    // 5 Folder dialog: the chosen folder with a trailing "/", "" when
    // cancelled.
    QString GetShowDir(const QString& strPrompt);
    // 6
    QVariant MakingDateString();
    // 7
    bool CheckFileExists(const QString& Fname);
    // 8
    bool CheckFolderExists(const QString& Fname);
    // 9 Applies the font (and with SupportRange the colours) saved under
    // Sectionkey + "\FONT" to a control.
    void LoadObjectFontData(QWidget* Obj, const QString& ObjStr, bool SupportRange,
                            const QString& AppName, const QString& Sectionkey);
    // 10 Open dialog. False and Fname set to the chosen file; True when
    // cancelled, Fname unchanged. Filtering: "desc|pat;pat|desc|pat".
    bool GetShowOpen(QString& Fname, const QString& DefaultFname, const QString& DefaultFol,
                     const QString& Titling, const QString& Filtering);
    // 11 Font dialog for a control's font (name, size, bold, italic).
    // True when cancelled.
    bool GetShowFont(QWidget* Obj);
    // 12
    QString ValueToString(const QVariant& A);
    // 13
    QString ChangeBooToString(bool A);
    // 14 Saves a control's font (and with SupportRange its colours).
    void SaveObjectFontData(QWidget* Obj, const QString& ObjStr, bool SupportRange,
                            const QString& AppName, const QString& Sectionkey);
    // 15 Saves a window's size and place (twips) in its normal state, and
    // its state, under Sectionkey + "\FORM".
    void SaveRegFormPosition(QWidget* Form, const QString& Frm, const QString& AppName,
                             const QString& Sectionkey);
    // 16 Restores the place; with GetWindowState also the state and, unless
    // maximised, the size.
    void LoadRegFormPosition(QWidget* Form, const QString& Frm, bool GetWindowState,
                             const QString& AppName, const QString& Sectionkey);
    // 17 Colour dialog for a control's text colour (Typing) or background.
    void GetShowColor(QWidget* Obj, bool Typing);
    // 18 Keeps a window above all others (En) or releases it, without
    // activating it.
    void SettingWindowStyle(QWidget* Form, bool En);
    // 19 Save dialog; asks before replacing a file unless the caller asks
    // its own question about an existing file (ConfirmOverwrite false).
    // True and Fname emptied when cancelled.
    bool SetShowSave(QString& Fname, const QString& DefaultFname, const QString& DefaultFol,
                     const QString& Titling, const QString& Filtering,
                     bool ConfirmOverwrite = true);
    // 20 Brings a window (an X11 window id) to the foreground.
    QVariant SetActiveWindow(int32_t WinH);
    // 21
    QString GetFnameInKakucho(const QString& Fname);
    // 22
    QString GetFnameInFolder(const QString& Fname);
    // 23
    QString GetFnameInFname(const QString& Fname);
    // 24
    QString GetThisVersion();
    // 25
    QString GetValueToString(const QVariant& Temp);
    // 26
    QString GetRegistDataString(int32_t RootKey, const QString& Subkey,
                                const QString& ValueName, bool& Err);
    // 27
    bool SetRegistDataString(int32_t RootKey, const QString& Subkey,
                             const QString& ValueName, const QString& DataStr);
    // 28
    int32_t GetRegistDataValue(int32_t RootKey, const QString& Subkey,
                               const QString& ValueName, bool& Err);
    // 29
    bool SetRegistDataValue(int32_t RootKey, const QString& Subkey,
                            const QString& ValueName, int32_t SetValue);
    // 30
    bool DeleteRegistValue(int32_t RootKey, const QString& Subkey, const QString& ValueName);
    // 31
    bool DeleteRegistKey(int32_t RootKey, const QString& Subkey);
    // 32
    QString GetHashString(const QString& SetStr, int32_t MaxSize);
    // 33
    QString GetLoginUserNAME();
    // 34
    bool CheckDriveExists(const QString& Fname);
    // 35
    QString GetLastFolderName(const QVariant& Str);
    // 36 Index of the first selected option button of the array, 0 when
    // none is.
    int16_t OptionIndex(const platform::ControlArray& Obj);
    // 37
    QString LoadSystemValue(const QString& VName);
    // 38
    QVariant SaveSystemValue(const QString& VName, const QString& SetValue);
    // 39
    CommandList GetCommandList(const QString& Comm);
    // 40
    QString GetLongFilename(const QString& sShortName);
    // 41
    void OpenSoundFile(const QString& Fname);
};

}  // namespace support
