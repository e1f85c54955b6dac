/*
 * Joins page name and install folder without adding a separator, so one of the two must supply it.
 * A path that is no regular file is reported in a message and never passed to the desktop.
 */
#include "engineui/help_page.h"

#include <QFileInfo>

#include "engine/engine_state.h"
#include "platform/dialogs.h"

namespace engineui {

QString HelpPagePath(const QString& page) { return engine::MainModule::GetInstallFolder() + page; }

QString HelpMissingText(const QString& path) {
    return QStringLiteral("ヘルプファイルがインストールされていません。\r\n") + path;
}

void OpenHelpPage(const QString& page) {
    const QString path = HelpPagePath(page);
    if (!QFileInfo(path).isFile()) {
        platform::msgBox(HelpMissingText(path), platform::vbInformation, QStringLiteral("報告"));
        return;
    }
    engine::MainModule::ShellOpenFile(path, QString());
}

}  // namespace engineui
