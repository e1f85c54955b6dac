#pragma once
// Small shared procedures of the main program: the program folder, work
// files, numbered file and folder names, the alert level, and wrappers that
// fix the settings application "TESSALINE" / section "V500" for the support
// library's window, font and dialog operations.
#include <QString>
#include <QVariant>
#include <cstdint>

class QAbstractItemView;
class QWidget;

namespace MainModule {

// The program folder with one trailing "/".
QString GetAppPath();

// This process's own work-file folder: a subfolder of the private work
// folder named after the process, created (mode 0700) on first use.
// Ends with "/".
QString WorkFileFolder();

// The first "M<n>.IKA" (n = 1 ... 36000) in this process's work-file folder
// that names no existing entry; "" when all are taken. Only looks: two
// calls without creating the file in between give the same name.
QString NewTempFileName();

// Wipes up to 100 work files: this process's own first, then every file
// left behind by processes that no longer run (whose folders are removed
// once empty). The files of a running instance are never touched.
void ClearTempFiles();

// The file's bytes as text from CP932. A missing file sets fileMissing and
// gives ""; an empty file gives "" and leaves fileMissing alone.
QString ReadTextFile(const QString& path, bool& fileMissing);

// folder + "/" (unless present) + name + n + "." + extension for the first
// n = 1, 2, ... that names no existing entry; "" when the folder cannot be
// searched.
QString MakeNewFileName(const QString& folder, const QString& name, const QString& extension);

// Creates parent/name<n> for the first n = 1, 2, ... that is free (with any
// missing parents) and returns it with a trailing "/". A folder that cannot
// be created throws the support library's vb::Error.
QString MakeNewFolder(const QString& parent, const QString& name);

// One-line wrappers of the support library.
QString GetFileExtension(const QString& path);
QString GetFolderPart(const QString& path);
QString GetFileNamePart(const QString& path);
QString NumberToText(const QVariant& number);
QString BoolToFlag(bool value);
void LoadFormPosition(QWidget* window, const QString& key, bool withState);
void SaveFormPosition(QWidget* window, const QString& key);
void LoadFontSetting(QWidget* control, const QString& keyPrefix, bool withColours);
void SaveFontSetting(QWidget* control, const QString& keyPrefix, bool withColours);
void ShowColorDialog(QWidget* control, bool textColour);
void SetAlwaysOnTop(QWidget* window, bool on);

// The 1-based row of the first selected item of a list; 0 when none is
// selected or the list is empty.
int16_t GetListIndex(const QAbstractItemView* list);

// The alert level: the machine setting "Msg" (0 none, 1 balloon, 2 maximum).
uint8_t GetAlertLevel();

// Selects the whole text of a text box and gives it the focus; a step that
// fails is skipped.
void SelectAllText(QWidget* textBox);

}  // namespace MainModule
