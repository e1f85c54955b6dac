/*
 * An atomic flag lets one call show the warning and turns later calls away until it is reset.
 */
#include "platform/settings_write_report.h"

#include <atomic>

#include "platform/message_box.h"

namespace platform {
namespace {

std::atomic<bool> g_reported{false};

}  // namespace

const QString UnsavedSettingsText =
    QStringLiteral("設定を保存できませんでした。\r\n"
                   "設定ファイルの保存先に書き込みができるか、空き容量があるかをご確認ください。");

void reportUnsavedSettings() {
    // Set before the box opens, so calls made while it is showing return too.
    if (g_reported.exchange(true)) return;
    msgBox(UnsavedSettingsText, vbOKOnly | vbExclamation, QStringLiteral("確認の要求"));
}

void resetUnsavedSettingsReport() { g_reported = false; }

}  // namespace platform
