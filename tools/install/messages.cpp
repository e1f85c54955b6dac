/*
 * Defines the Japanese texts and captions that the installer shows in its message boxes, as
 * constants built once at start-up. Several are only pieces: the code that reports a problem puts
 * paths after or between them, so their wording and order must fit together. Including the header
 * gives these const objects external linkage; without it they would stay local to this file and
 * other files could not link to them.
 */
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
// Ends without a line break, as do the other texts that paths follow, so the code that appends a
// path has to add the break itself.
const QString FailedText = QStringLiteral(
    "次のファイルまたはフォルダをインストールできなかったため、インストールを中止しました。\r\n"
    "インストール先のファイルは何も置き換えていません。");
const QString FailedCaption = QStringLiteral("処理の中止");
const QString RolledBackText = QStringLiteral(
    "ファイルを置き換える途中で次のファイルが置き換えられなかったため、インストールを中止しました。\r\n"
    "置き換えたファイルはすべて元に戻しました。インストール先は以前のままです。");
const QString MixedText = QStringLiteral(
    "ファイルを置き換える途中で次のファイルが置き換えられなかったため、インストールを中止しました。");
const QString MixedMiddle = QStringLiteral(
    "次のファイルは元に戻せなかったため、新しいファイルのままです（括弧内は以前のファイルの保存先です）。\r\n"
    "インストール先には新旧のファイルが混在しています。もう一度インストールしてください。");
const QString EarlierMixedText = QStringLiteral(
    "前回のインストールが途中で終わっていたため、置き換えたファイルを元に戻そうとしましたが、\r\n"
    "次のファイルは元に戻せませんでした（括弧内は以前のファイルの保存先です）。");
const QString EarlierMixedEnd = QStringLiteral(
    "インストール先には新旧のファイルが混在しています。インストールを中止します。\r\n"
    "以前のファイルは何も削除していません。");
const QString NotRegisteredText = QStringLiteral(
    "ファイルはすべてインストールしましたが、次のライブラリを登録できませんでした。");
const QString LeftoversText = QStringLiteral(
    "インストールは完了しましたが、次の以前のファイルを削除できませんでした。");
const QString LeftoversCaption = QStringLiteral("操作上の注意");
const QString RecordUnreadableText = QStringLiteral(
    "前回のインストールの記録を読み取れなかったため、インストールを中止しました。\r\n"
    "インストール先のファイルは何も置き換えていません。次のファイルを確認してください。");
// The two literals join into one unbroken line; these texts break only where "\r\n" is written.
const QString ForeignRecordText = QStringLiteral(
    "インストール先の次のファイルは、このインストーラーが作ったインストールの記録ではないため"
    "（ほかのユーザーのファイル、リンク、または内容の正しくないファイル）、使わずにインストールを続けます。");
const QString ForeignRecordEnd = QStringLiteral(
    "このファイルには手を付けていません。心当たりがなければ、持ち主に確かめてから削除してください。");
const QString ForeignRecordCaption = QStringLiteral("操作上の注意");
const QString KeptUserFilesText = QStringLiteral(
    "インストール先にあった次のファイルは、インストールするファイルと同じ名前だったため、名前を変えて残しました。");
// Form_Load fills %1 with SourceFolder through arg(), which returns a new string and leaves this
// constant unchanged.
const QString NothingShippedText = QStringLiteral(
    "インストールするファイルがありません。インストールを中止します。\r\n"
    "インストーラーのフォルダ %1 に、名前の末尾に「@」が付いたファイルが見つかりません。\r\n"
    "インストール用のフォルダを作成し、その中のインストーラーを実行してください。");
const QString NothingShippedCaption = QStringLiteral("処理の中止");

}  // namespace install::messages
