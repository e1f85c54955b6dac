/*
 * Decides whether a page of the title editor may be left, working on plain values instead of
 * widgets. CheckEditorPage takes a page number and the entered values; on page 0 it first
 * completes the paths in place, then runs its tests in a fixed order and returns the first
 * refusal, or nothing when the page passes. The style predicates tell it which location rows
 * count, and the small helpers before it hold the tests and wording that pages share. AddExtension
 * stands apart and keeps an extension list free of duplicates.
 */
#include "protect/protected_title_editor_checks.h"

#include "engineui/engine_settings.h"
#include "library/folder_record_reader.h"
#include "library/library_format.h"
#include "protect/drive_name.h"
#include "support/support_toolbox.h"

namespace protect {
namespace {

const QString CRLF = QStringLiteral("\r\n");
const QChar Tab = QLatin1Char('\t');

// The field is the name of the control at fault, such as "Text7"; it stays empty when a refusal
// names no control, as on the comment page.
EditorRefusal refuse(const QString& message, const QString& field) { return {message, field}; }

// A pasted line break in a one-line value would split it over two lines of
// the title's record, where only its first line is read back.
bool holdsLineBreak(const QString& text) {
    // Either character alone is enough, so "a\nb" is caught as well as "a\r\nb".
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}
const QString LineBreakRefused = QStringLiteral("改行コードは使用できません。");

// A line shaped like a tag line (such as "<$$ターゲットフォルダ$$>") in a
// value could be taken for an item of the title's record.
const QString TagLineRefused = QStringLiteral("タグと同じ形の行（<$$…$$> など）は使用できません。");

// The drive test of one location row: 1 no such drive (also an empty or
// relative entry, which names none), 2 not ready, 0 usable.
int driveState(const QString& entry) {
    support::SupportClass1 support;
    const QString drive = GetDriveName(entry);
    // Existence is asked before readiness, so a drive that is not there gives 1 and never 2; the
    // callers word the two cases differently.
    if (support.CheckDriveNow(drive) == 1) return 1;
    return support.CheckDriveReady(drive) ? 0 : 2;
}

}  // namespace

// Taken together, the three predicates give style 0 the save row, 1 the backup row, 2 save and
// check-out, and 3 all three. Any other value shows none, and then no location row is
// drive-tested.
bool ShowsSaveRow(int style) { return style == 0 || style == 2 || style == 3; }
bool ShowsCheckoutRow(int style) { return style == 2 || style == 3; }
bool ShowsBackupRow(int style) { return style == 1 || style == 3; }

// Writes completed paths back through p.v, and they stay there even when a later test refuses the
// page. Running it again is harmless, since a completed path already has its ending. Pages 1 and 2
// have no test and pass.
std::optional<EditorRefusal> CheckEditorPage(int page, EditorPage& p) {
    FolderEditorValues& v = *p.v;
    const bool save = ShowsSaveRow(v.Option2), out = ShowsCheckoutRow(v.Option2),
               bak = ShowsBackupRow(v.Option2);
    if (page == 0) {
        if (v.Option1F) {
            // Must come before the suffix is added: "/save/" would otherwise become "/save/.AF9"
            // and no longer end in a slash. names runs parallel to rows, so both need the same
            // order.
            if (!p.nowEditing) {
                const std::pair<bool, QString*> rows[] = {{save, &v.Text7}, {out, &v.Text8}, {bak, &v.Text5}};
                const char* names[] = {"Text7", "Text8", "Text5"};
                for (int i = 0; i < 3; ++i)
                    if (rows[i].first && rows[i].second->endsWith(QLatin1Char('/')))
                        return refuse(QStringLiteral("保存先にフォルダは指定できません。") + CRLF +
                                          QStringLiteral("[AF9]ファイルを指定してください。"),
                                      QString::fromLatin1(names[i]));
            }
            // The ending is compared without regard to case, so "a.af9" stays as typed while "a"
            // becomes "a.AF9". Hidden rows are left alone.
            for (auto [shown, text] : {std::pair{bak, &v.Text5}, std::pair{save, &v.Text7},
                                       std::pair{out, &v.Text8}})
                if (shown && text->right(4).toUpper() != QLatin1String(".AF9"))
                    *text += QStringLiteral(".AF9");
        } else {
            // Here hidden rows are completed too. Entries of up to two characters are left as they
            // are, so an empty field does not turn into "/"; "/ab" becomes "/ab/".
            for (QString* text : {&v.Text4, &v.Text7, &v.Text8, &v.Text5})
                if (text->size() > 2 && !text->endsWith(QLatin1Char('/'))) *text += QLatin1Char('/');
        }
        // Each text test below goes through all five fields, hidden rows included, before the next
        // test starts. With a tab in Text5 and a line break in Text1, the tab is therefore
        // reported first.
        const struct {
            const QString* text;
            const char* field;
            const char* line;
        } tabs[] = {
            {&v.Text1, "Text1", "タイトル名に使用できない文字があります。"},
            {&v.Text4, "Text4", "ターゲットフォルダ名に使用できない文字があります。"},
            {&v.Text7, "Text7", "保存フォルダに使用できない文字があります。"},
            {&v.Text8, "Text8", "チェックアウトフォルダ名に使用できない文字があります。"},
            {&v.Text5, "Text5", "バックアップ先フォルダ名に使用できない文字があります。"},
        };
        for (const auto& t : tabs)
            if (t.text->contains(Tab))
                return refuse(QString::fromUtf8(t.line) + CRLF +
                                  QStringLiteral("タブコードはライブラリ全体として使用できません。"),
                              QString::fromLatin1(t.field));
        for (const auto& t : tabs)
            if (holdsLineBreak(*t.text))
                return refuse(QString::fromUtf8(t.line) + CRLF + LineBreakRefused, QString::fromLatin1(t.field));
        for (const auto& t : tabs)
            if (!library::PassModule1::IsStorableText(*t.text))
                return refuse(QString::fromUtf8(t.line) + CRLF + library::PassModule1::UnstorableTextLine(*t.text),
                              QString::fromLatin1(t.field));
        // The folders go into the title's record (the name does not).
        for (const auto& t : tabs)
            if (t.text != &v.Text1 && library::HoldsTagLine(*t.text))
                return refuse(QString::fromUtf8(t.line) + CRLF + TagLineRefused, QString::fromLatin1(t.field));
        // Only a new title is tested for a taken name; setEditing() sets DataMode to 1, so an
        // existing title is not refused for its own name. Without a titleExists callback the test
        // is skipped.
        if (p.dataMode == 0 && p.titleExists && p.titleExists(v.Text1))
            return refuse(QStringLiteral("入力したタイトル名はすでに登録済みです。") + CRLF +
                              QStringLiteral("別のタイトル名を設定してください。"),
                          QStringLiteral("Text1"));
        // Folder and drive are looked up only outside editing, so a title can still be edited
        // while its target or drive is absent.
        if (!p.nowEditing) {
            if (!support::SupportClass1().CheckFolderExists(v.Text4))
                return refuse(QStringLiteral("ターゲットフォルダが見つかりません。このままでは処理が続行できません。") +
                                  CRLF + QStringLiteral("ターゲットフォルダを再度設定し直してください。"),
                              QStringLiteral("Text4"));
            const struct {
                bool shown;
                const QString* text;
                const char* field;
                bool checkout;
            } rows[] = {{save, &v.Text7, "Text7", false},
                        {out, &v.Text8, "Text8", true},
                        {bak, &v.Text5, "Text5", false}};
            // A usable row goes on to the next, so the first failing one in the order save,
            // check-out, backup is reported. Save and backup share their wording.
            for (const auto& r : rows) {
                if (!r.shown) continue;
                const int state = driveState(*r.text);
                const QString field = QString::fromLatin1(r.field);
                if (state == 1)
                    return refuse(QStringLiteral("このコンピューターには指定されたドライブは存在しません。このままでは処理が続行できません。") +
                                      CRLF +
                                      (r.checkout ? QStringLiteral("チェックアウト先のドライブを再度確認してください。")
                                                  : QStringLiteral("バックアップ先のドライブを再度確認してください。")),
                                  field);
                if (state == 2)
                    return refuse(r.checkout
                                      ? QStringLiteral("チェックアウト先のフォルダが設定されていないか、ドライブが準備されていません。このままでは処理が続行できません。") +
                                            CRLF + QStringLiteral("チェックアウト先のフォルダ、ドライブの状態などを再度確認してください。")
                                      : QStringLiteral("バックアップ先のフォルダが設定されていないか、ドライブが準備されていません。このままでは処理が続行できません。") +
                                            CRLF + QStringLiteral("バックアップ先のフォルダ、ドライブの状態などを再度確認してください。"),
                                  field);
            }
        }
        return std::nullopt;
    }
    // Line breaks are allowed in the comment, unlike in the one-line fields, so only tabs,
    // unstorable text and tag lines are refused.
    if (page == 3 && v.Text6.contains(Tab))
        return refuse(QStringLiteral("コメントの中に使用できない文字（タブコード）が入っています。") + CRLF +
                          QStringLiteral("タブコードはライブラリ全体として使用できません。"),
                      QString());
    if (page == 3 && !library::PassModule1::IsStorableText(v.Text6))
        return refuse(QStringLiteral("コメントの中に使用できない文字が入っています。") + CRLF +
                          library::PassModule1::UnstorableTextLine(v.Text6, false),
                      QString());
    if (page == 3 && library::HoldsTagLine(v.Text6))
        return refuse(QStringLiteral("コメントの中に使用できない行が入っています。") + CRLF + TagLineRefused,
                      QString());
    if (page == 4) {
        // Nothing is trimmed, so a single space counts as one character and passes this test.
        if (v.Text2.isEmpty())
            return refuse(QStringLiteral("パスワードは必ず１文字以上でないといけません。"),
                          QStringLiteral("Text2"));
        if (v.Text2.contains(Tab))
            return refuse(QStringLiteral("パスワードに使用できない文字があります。") + CRLF +
                              QStringLiteral("タブコードはライブラリ全体として使用できません。"),
                          QStringLiteral("Text2"));
        if (holdsLineBreak(v.Text2))
            return refuse(QStringLiteral("パスワードに使用できない文字があります。") + CRLF + LineBreakRefused,
                          QStringLiteral("Text2"));
        if (!library::PassModule1::IsStorableText(v.Text2))
            return refuse(QStringLiteral("パスワードに使用できない文字があります。") + CRLF +
                              library::PassModule1::UnstorableTextLine(v.Text2),
                          QStringLiteral("Text2"));
        if (library::HoldsTagLine(v.Text2))
            return refuse(QStringLiteral("パスワードに使用できない文字があります。") + CRLF + TagLineRefused,
                          QStringLiteral("Text2"));
        // Compared last, and exactly, including case, so a mismatch is reported only for a
        // password that is otherwise acceptable. A null Text3 skips the comparison.
        if (p.Text3 && *p.Text3 != v.Text2)
            return refuse(QStringLiteral("確認のため上下に同じパスワードを入力する必要があります。"),
                          QStringLiteral("Text3"));
    }
    return std::nullopt;
}

bool AddExtension(QStringList& list, const QString& entry) {
    const QString upper = engineui::typedExtension(entry);
    // Duplicates are looked for in the converted form, not in what was typed, so two spellings
    // that convert alike are stored once. False means the list was left unchanged.
    if (list.contains(upper)) return false;
    list << upper;
    return true;
}

}  // namespace protect
