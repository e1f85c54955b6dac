/*
 * Warns the user about the limits of the exchange and records in the settings store that the
 * warning was shown.
 */
#include "pubkey/exchange_notice.h"

#include "small_windows/form_builder.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

namespace pubkey {

const QString ExchangeNotice =
    QStringLiteral("この公開鍵システムは、データを他人の目から一時的に隠す程度の保護しか行いません。\r\n"
                   "公開鍵を手に入れた人は、その公開鍵で暗号化されたデータを解読できます。\r\n"
                   "大切なパスワードや秘密のデータの送付には使用しないでください。");

void ShowExchangeNoticeOnce() {
    platform::SettingsStore store;
    const QString key = QStringLiteral("PUBNOTICE");
    if (store.get(small_windows::AppName, small_windows::Section, key) == QLatin1String("1")) return;
    platform::msgBox(ExchangeNotice, platform::vbExclamation, QStringLiteral("操作上の注意"));
    // Saved after the box is closed, so a program that ends while it is open shows the notice
    // again.
    store.save(small_windows::AppName, small_windows::Section, key, QStringLiteral("1"));
}

}  // namespace pubkey
