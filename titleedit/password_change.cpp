/*
 * Writes a changed password into the two copies of a data field, the true one and the one on
 * display, and checks beforehand whether a password can be stored at all. ApplyPasswordChange
 * replaces the value at a known range in the true text but searches for it in the shown text, then
 * hands both to SetOldPasswordItem. PasswordRefusal is separate and not called from here, so a
 * caller has to ask it first.
 */
#include "titleedit/password_change.h"

#include <QStringList>

#include "library/data_field.h"
#include "library/program_state.h"
#include "mainwin/main_window_commands.h"

namespace titleedit {
namespace {
const QString kCrLf = QStringLiteral("\r\n");
constexpr int OldPasswordKind = 7;
}  // namespace

void SetOldPasswordItem(QString& text, const QString& password) {
    // The search runs on a copy with a line end added. As the addition is at the back, the
    // position found holds for text as well.
    QString probe = text + kCrLf;
    int pos = 0, len = 0, notFound = 0;
    library::PassModule1::GetDataItem(probe, pos, len, OldPasswordKind, notFound);
    if (notFound == 0) {
        text.replace(pos, len, password);
        return;
    }
    const auto& tags = library::programState().TagPairs;
    // The tag arrays count from 0 and the kinds from 1, so kind 7 uses index 6. The password goes
    // on the line after the heading.
    text += kCrLf + kCrLf + kCrLf + tags[0][OldPasswordKind - 1] + QStringLiteral(" 古いパスワード ") +
            tags[1][OldPasswordKind - 1] + kCrLf + password;
}

QString PasswordRefusal(const QString& password) {
    for (QChar c : password)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return QStringLiteral("パスワードに改行は使用できません。") + kCrLf +
                   QStringLiteral("1行で入力してください。");
    const library::ProgramState& s = library::programState();
    QStringList opens{s.HeadingTags[0]}, closes{s.HeadingTags[1]};
    for (int k = 0; k < 10; ++k) {
        opens << s.TagPairs[0][k];
        closes << s.TagPairs[1][k];
    }
    // The empty tags must be skipped, since every string starts and ends with an empty one and
    // each password would be refused.
    for (int k = 0; k < opens.size(); ++k)
        if ((!opens[k].isEmpty() && password.startsWith(opens[k])) ||
            (!closes[k].isEmpty() && password.endsWith(closes[k])))
            return QStringLiteral("タグと同じ形のパスワード（<**…**> など）は使用できません。") + kCrLf +
                   QStringLiteral("先頭の「") + opens[k] + QStringLiteral("」や末尾の「") + closes[k] +
                   QStringLiteral("」を使わないパスワードを入力してください。");
    return QString();
}

void ApplyPasswordChange(const PasswordChange& c, QString& trueText, QString& shownText) {
    // This comes first because c.pos was measured on the unchanged text; setting the old-password
    // item may move what follows it.
    trueText.replace(c.pos, c.len, c.newPassword);

    // A mask can differ in length from the password, so c.pos and c.len do not apply to the shown
    // text. If the item is not found there, that text keeps its value.
    QString probe = shownText + kCrLf;
    int pos = 0, len = 0, notFound = 0;
    library::PassModule1::GetPasswordItem(probe, pos, len, notFound);
    if (notFound == 0)
        shownText.replace(pos, len, c.masked ? library::PasswordMask : c.newPassword);

    if (c.keepOldPassword) {
        SetOldPasswordItem(trueText, c.oldPassword);
        // Masked, the shown text never holds the old password in clear.
        SetOldPasswordItem(shownText, c.masked ? library::PasswordMask : c.oldPassword);
    }
}

}  // namespace titleedit
