/*
 * Builds the starting text of a data field: TemplateText picks a list of labels and kinds by
 * number, and TemplateItem wraps each label in the tags that the program state holds for its kind.
 */
#include "titleedit/title_templates.h"

#include <utility>
#include <vector>

#include "library/program_state.h"

namespace titleedit {

// Kind 0 uses the heading tags; a higher kind n uses pair n - 1, so 8 reads column 7 of both
// TagPairs rows. The three line ends leave two blank lines before the next item.
QString TemplateItem(const QString& label, int kind) {
    const library::ProgramState& s = library::programState();
    const QString open = kind == 0 ? s.HeadingTags[0] : s.TagPairs[0][kind - 1];
    const QString close = kind == 0 ? s.HeadingTags[1] : s.TagPairs[1][kind - 1];
    return open + label + close + QStringLiteral("\r\n\r\n\r\n");
}

QString TemplateText(int value) {
    using Items = std::vector<std::pair<const char*, int>>;
    Items items;
    switch (value) {
    case 1:
        items = {{"ログインユーザー名", 2}, {"パスワード", 1}, {"ＩＰアドレス", 0},
                 {"ドメインサーバー", 0},   {"ニュースサーバー", 0}, {"アクセスポイント", 0},
                 {"転送用マクロ", 4}};
        break;
    case 2:
        items = {{"メールアドレス", 6}, {"パスワード", 1}, {"POPユーザー名", 2},
                 {"POPサーバー", 0},    {"SMTPサーバー", 0}, {"転送用マクロ", 4}};
        break;
    case 3: items = {{"ユーザーID", 2}, {"パスワード", 1}, {"URL", 8}}; break;
    case 4:
        items = {{"パスワード", 1}, {"対象ファイル", 2}, {"メールアドレス", 6},
                 {"使用ソフト", 0}, {"その他", 0},       {"転送用マクロ", 4}};
        break;
    case 5:
        items = {{"パスワード", 1}, {"連絡先(e-mail)", 6}, {"ホームページ(URL)", 3},
                 {"その他", 0},     {"転送用マクロ", 4}};
        break;
    case 6: items = {{"パスワード", 1}, {"転送用マクロ", 4}}; break;
    case -1: items = {{"パスワード", 1}}; break;
    // An unknown value leaves the list empty, and the result is an empty string.
    default: break;
    }
    QString text;
    for (const auto& [label, kind] : items) text += TemplateItem(QString::fromUtf8(label), kind);
    return text;
}

}  // namespace titleedit
