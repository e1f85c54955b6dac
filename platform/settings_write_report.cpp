#include "platform/settings_write_report.h"

#include <atomic>

#include "platform/message_box.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::atomic<bool> g_reported{false};

}  // namespace

QString unsavedSettingsText() {
    return QStringLiteral("設定を保存できませんでした。\r\n"
                          "ドライブの空き容量が無いか、書き込みが禁止されている可能性があります。\r\n"
                          "設定ファイル:") +
           configFolder() + QStringLiteral("/settings");
}

void reportUnsavedSettings() {
    if (g_reported.exchange(true)) return;
    msgBox(unsavedSettingsText(), vbOKOnly | vbExclamation, QStringLiteral("処理の中止"));
}

void resetUnsavedSettingsReport() { g_reported = false; }

}  // namespace platform
