#pragma once
// LoadFormPosition, SaveFontSetting and the other window helpers: small
// shared procedures of the main program's windows (the work files and
// numbered names come from the library's headers included here): wrappers
// that fix the settings application "TESSALINE" / section "V500" for
// the support library's window, font and dialog operations.
#include <QString>
#include <QVariant>
#include <cstdint>

#include "library/file_names.h"
#include "library/machine_values.h"
#include "library/work_files.h"

class QAbstractItemView;
class QWidget;

namespace small_windows {

void LoadFormPosition(QWidget* window, const QString& key, bool withState);
void SaveFormPosition(QWidget* window, const QString& key);
void LoadFontSetting(QWidget* control, const QString& keyPrefix, bool withColours);
void SaveFontSetting(QWidget* control, const QString& keyPrefix, bool withColours);
void ShowColorDialog(QWidget* control, bool textColour);
void SetAlwaysOnTop(QWidget* window, bool on);

// The 1-based row of the first selected item of a list; 0 when none is
// selected or the list is empty.
int16_t GetListIndex(const QAbstractItemView* list);

// Selects the whole text of a text box and gives it the focus; a step that
// fails is skipped.
void SelectAllText(QWidget* textBox);

}  // namespace small_windows
