#pragma once
// EditorRefusal, EditorPage: the page checks of the protected-folder title
// editor, without widgets. Each refusal names the message and the control
// that gets the focus.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "protect/folder_record.h"

namespace protect {

struct EditorRefusal {
    QString message;
    QString field;  // objectName of the control to select; "" none
};

// Which location rows a style shows: save for 0, 2, 3; check-out for 2, 3;
// backup for 1, 3.
bool ShowsSaveRow(int style);
bool ShowsCheckoutRow(int style);
bool ShowsBackupRow(int style);

struct EditorPage {
    FolderEditorValues* v = nullptr;
    QString* Text3 = nullptr;     // password confirmation
    bool nowEditing = false;      // an existing title: no existence or drive tests
    int dataMode = 0;             // 0 new title, 1 edit
    // Whether a title of that name exists in the selected folder.
    std::function<bool(const QString& name)> titleExists;
};

// Checks a page before the editor leaves it forwards. Page 0 may complete
// the location entries ("/" for N-type folders, ".AF9" for F-type files);
// the completions stay even when a later test refuses.
std::optional<EditorRefusal> CheckEditorPage(int page, EditorPage& p);

// Adds an extension (upper case) to a list; false for a duplicate.
bool AddExtension(QStringList& list, const QString& entry);

}  // namespace protect
