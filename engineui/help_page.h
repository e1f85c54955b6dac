#pragma once
// The engine's help pages ("bvhtml/…" in its install folder): opened with
// the desktop's viewer, or, when the page is not installed, a message that
// says so instead of a button that does nothing.
#include <QString>

namespace engineui {

// The full path of a help page given relative to the install folder.
QString HelpPagePath(const QString& page);

// Opens the page; tells the user when it is not installed.
void OpenHelpPage(const QString& page);

// "ヘルプファイルがインストールされていません。" and the path.
QString HelpMissingText(const QString& path);

}  // namespace engineui
