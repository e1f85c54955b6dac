#include "tools/install/messages.h"

namespace install::messages {

const QString UpdateText =
    QStringLiteral("インストーラーはアップデート可能なバージョンを検出いたしました。");
const QString UpdateCaption = QStringLiteral("アップデート可能");
const QString NewInstallText = QStringLiteral("TESSALINE Ver 5.0 をコンピュータにインストールします。");
const QString NewInstallCaption = QStringLiteral("インストール開始");
const QString CancelText = QStringLiteral("インストールを中止します。");
const QString CancelCaption = QStringLiteral("処理の中止");
const QString DestinationText =
    QStringLiteral("インストール先は / から始まるフォルダのパスで指定してください。");
const QString DestinationCaption = QStringLiteral("再設定の要求");
const QString FailedText = QStringLiteral("次のファイルまたはフォルダをインストールできませんでした。");
const QString FailedCaption = QStringLiteral("処理の中止");
const QString NothingShippedText = QStringLiteral(
    "インストールするファイルがありません。インストールを中止します。\r\n"
    "インストーラーのフォルダ %1 に、名前の末尾に「@」が付いたファイルが見つかりません。\r\n"
    "インストール用のフォルダを作成し、その中のインストーラーを実行してください。");
const QString NothingShippedCaption = QStringLiteral("処理の中止");

}  // namespace install::messages
