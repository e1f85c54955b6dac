// TQ5Form2BV: the renewal search (the first title whose password is due for
// renewal) and the opening of the title-name search window.
#include <QRegularExpression>

#include "mainwin/neighbours.h"
#include "mainwin/title_search_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"

namespace mainwin {

bool TQ5Form2BV::RenewalSpan(const QString& setting, int& months, int& days) {
    months = 0;
    days = 0;
    const QString head = setting.left(3);
    if (head == QStringLiteral("３ヶ月")) months = 3;
    else if (head == QStringLiteral("２ヶ月")) months = 2;
    else if (head == QStringLiteral("１ヶ月")) months = 1;
    else if (head == QStringLiteral("２週間")) days = 14;
    else if (head == QStringLiteral("１週間")) days = 7;
    return months != 0 || days != 0;
}

QDate TQ5Form2BV::TitleDate(const QString& text) {
    // Year, month and day as the program writes them ("2024/01/31"),
    // also with "-" or "." and a time of day after them.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,4})([/.-])(\\d{1,2})\\2(\\d{1,2})(\\s+\\S.*)?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    QDate date;
    if (m.hasMatch()) {
        int year = m.captured(1).toInt();
        // Two-digit years: 00-29 this century, 30-99 the last one.
        if (m.captured(1).size() <= 2) year += year < 30 ? 2000 : 1900;
        date = QDate(year, m.captured(3).toInt(), m.captured(4).toInt());
    }
    if (!date.isValid()) throw platform::vb::Error(platform::vb::ErrTypeMismatch, QStringLiteral("Type mismatch"));
    return date;
}

bool TQ5Form2BV::RenewalDue(const QString& updateDate, const QString& setting, const QDate& today) {
    int months = 0, days = 0;
    if (!RenewalSpan(setting, months, days)) return false;
    const QDate updated = TitleDate(updateDate);
    // addMonths falls back to the month's last day (31 Jan + 1 month is
    // the last day of February).
    const QDate due = months != 0 ? updated.addMonths(months) : updated.addDays(days);
    return due.daysTo(today) >= 0;
}

bool TQ5Form2BV::SelectTitle(const QString& FolKey, const QString& TitName, library::RecordId id) {
    if (SetActiveTitle(FolKey, TitName)) return true;
    library::TitleModel& t = f_.titles;
    if (t.tree.selected() != 0) t.RootDirVString = t.tree.selectedKey();
    // Titles of the same name in one folder: the hit is the one selected.
    const int row = t.visible.indexOfId(id);
    if (row > 0 && row != t.visible.selected()) {
        t.visible.select(row);
        ViewInformation(0);
    }
    SetSelectPath();
    // Another folder is on show: the title commands follow its list.
    SetForm2Info();
    return false;
}

void TQ5Form2BV::SerchTitle(int16_t index) {
    const library::MasterList& master = f_.titles.master;
    if (master.count() == 0) {
        platform::msgBox(QStringLiteral("検索するタイトルがありません。"), platform::vbExclamation,
                         QStringLiteral("処理の中止"));
        return;
    }
    if (index == 2) {
        SerchWindow::open(f_);
        return;
    }
    if (index != 1 && index != 3) return;

    const QDate today = platform::now().date();
    // Titles with a renewal period whose update date cannot be read (a
    // damaged or hand-made library): they cannot be judged, must not keep
    // the search from the titles after them, and are named when nothing
    // else is found.
    QStringList unjudged;
    for (int i = 1; i <= master.count(); ++i) {
        const library::TitleRecord& r = master.at(i);
        bool due = false;
        try {
            due = RenewalDue(r.SubItems(library::UpdateDate), r.SubItems(library::RenewalPeriod), today);
        } catch (const platform::vb::Error&) {
            unjudged << QStringLiteral("・%1 (%2)").arg(r.Text, r.SubItems(library::FolderKey));
        }
        if (!due) continue;
        const library::TitleRecord hit = r;
        if (SelectTitle(hit.SubItems(library::FolderKey), hit.Text, hit.id)) {
            platform::msgBox(QStringLiteral("エラー"));
            return;
        }
        if (index == 3)
            platform::msgBox(QStringLiteral("古いパスワードが見つかりました。") + QStringLiteral("\r\n") +
                                 QStringLiteral("他にも古いパスワードがあるかもしれません。このタイトルを編集後、再度検索を行ってください。"),
                             platform::vbInformation, QStringLiteral("処理結果報告"));
        return;
    }
    if (index != 1) return;
    QString report = QStringLiteral("期限切れのタイトルは見つかりませんでした。");
    if (!unjudged.isEmpty()) {
        constexpr int kNamed = 10;
        report += QStringLiteral("\r\n\r\n次のタイトルは更新日が読み取れないため、判定できませんでした。\r\n") +
                  QStringList(unjudged.mid(0, kNamed)).join(QStringLiteral("\r\n"));
        if (unjudged.size() > kNamed)
            report += QStringLiteral("\r\nほか %1 件").arg(unjudged.size() - kNamed);
    }
    platform::msgBox(report, unjudged.isEmpty() ? platform::vbInformation : platform::vbExclamation,
                     QStringLiteral("処理結果報告"));
}

}  // namespace mainwin
