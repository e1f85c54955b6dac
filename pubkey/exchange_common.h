#pragma once
// Small services the public-key commands share: option flags of the open
// library, the Data folder beside it, the system titles of "ROOT\$System",
// data-field items and the configured text editor.
#include <QString>

namespace mainwin {
class Form2State;
}

namespace pubkey {

// The open library's option flag at a position (option_flags.h).
int optionFlag(int position);

// The library's Data folder, with a trailing "/"; "" when no library is
// open.
QString dataFolder();

// Item kind (1-10) of a data field; "" when absent.
QString dataItem(const QString& text, int kind);

// Item kind of the data field of the system title `name` in "ROOT\$System";
// found tells whether that title exists.
QString systemTitleItem(mainwin::Form2State& form, const QString& name, int kind, bool& found);

inline const QString CrLf = QStringLiteral("\r\n");
inline const QString StopCaption = QStringLiteral("処理の中止");
inline const QString PublicKeyKind = QStringLiteral("Vi2000 公開鍵");
inline const QString SecretKeyKind = QStringLiteral("Vi2000 秘密鍵");
inline const QString SystemFolderKey = QStringLiteral("ROOT\\$System");
inline const QString CvSettingsTitle = QStringLiteral("CV設定情報");
inline const QString DataFileInfoTitle = QStringLiteral("データファイル情報");
inline const QString NoFolderMessage = QStringLiteral("保存フォルダが見つかりません。");
inline const QString NoEditorMessage =
    QStringLiteral("外部使用エディタが見つかりません。総合設定で設定項目を確認してください。");
inline const QString CancelAllQuestion = QStringLiteral("復号化処理をここですべてキャンセルしますか？");

// The configured external editor ("V500\EDIT" "PROGRAM"); "" when none is
// set or it does not exist.
QString editorPath();

// Opening and closing tags of an item kind (1-10); kind 0 the free items'.
QString openTag(int kind);
QString closeTag(int kind);

// Received text that is kept in the library, as the library file holds it
// (library::PassModule1::StorableText), so that what is shown is what is
// saved; changed is set when a character had to be replaced.
QString keptText(const QString& received, bool& changed);
// Tells the user that received data was kept with such replacements.
void tellKeptChanged();

// Yes/No question with No preselected; true for Yes.
bool askCancelAll(const QString& question = CancelAllQuestion);

}  // namespace pubkey
