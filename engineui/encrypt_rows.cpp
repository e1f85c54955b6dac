#include "engineui/encrypt_rows.h"

#include <QFileInfo>
#include <algorithm>

#include "engine/output_naming.h"
#include "engineui/engine_call.h"
#include "engineui/engine_settings.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

const QChar Sep = QLatin1Char('/');

}  // namespace

QString saveLocationFor(const QString& target, int processType, const QString& base) {
    try {
        return engine::OtherClass().RegSaveFolder(target, int16_t(processType), base);
    } catch (...) {
        return QString();
    }
}

EncryptRow settingsRow(const QString& path) {
    const int type = settingNumber(QStringLiteral("PROCESSTYPE"));
    EncryptRow row;
    row.target = path;
    row.save = saveLocationFor(path, type, QString());
    row.goExt = setting(QStringLiteral("OKEX"));
    row.noExt = setting(QStringLiteral("NONEX"));
    row.digits = BVParameterDigits();
    return row;
}

QList<EncryptRow> rowsFromPassedText(const QString& passed) {
    QList<EncryptRow> rows;
    if (!passed.startsWith(QChar(0))) return rows;
    const support::CommandList list = support::SupportClass1().GetCommandList(passed.mid(1));
    for (int i = 1; i <= support::CommandListSize && i < list.size(); ++i) {
        if (list[i].isEmpty()) break;
        rows.append(settingsRow(list[i]));
    }
    return rows;
}

QString droppedDigits() {
    // The deletion flag is on only for "1", as the settings dialog and the
    // other rows read it; any other digit there would delete the sources.
    const QString deletion = setting(QStringLiteral("DELETE")) == QLatin1String("1")
                                 ? QStringLiteral("1")
                                 : QStringLiteral("0");
    return QStringLiteral("00") + settingDigit("COMPRESS") + settingDigit("PROCESSTYPE") +
           settingDigit("DELETE-TYPE") + QStringLiteral("0") + deletion +
           settingDigit("FILTER") + settingDigit("NOFILECOPY") + settingDigit("READONLY") +
           settingDigit("HIDDEN") + settingDigit("SYSTEM") + settingDigit("ARCHIVE") +
           QStringLiteral("00000000");
}

QList<EncryptRow> rowsFromDrop(const QStringList& paths) {
    QList<EncryptRow> rows;
    if (paths.isEmpty()) return rows;
    QString base;
    if (settingNumber(QStringLiteral("ADDSTYLE")) != 0)
        base = saveLocationFor(paths.first(), settingNumber(QStringLiteral("PROCESSTYPE")),
                               QString());
    for (QString p : paths) {
        if (p.size() >= 2 && QFileInfo(p).isDir() && !p.endsWith(Sep)) p += Sep;
        EncryptRow row;
        row.target = p;
        row.save = saveLocationFor(p, settingNumber(QStringLiteral("PROCESSTYPE")), base);
        row.goExt = setting(QStringLiteral("OKEX"));
        row.noExt = setting(QStringLiteral("NONEX"));
        row.digits = droppedDigits();
        rows.append(row);
    }
    return rows;
}

int channelIndex(const QList<EncryptRow>& rows, const QString& target, const QString& save) {
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].target.compare(target, Qt::CaseInsensitive) == 0 &&
            rows[i].save.compare(save, Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return 0;
}

QString withDigit(QString digits, int pos, QChar digit) {
    while (digits.size() < pos) digits += QLatin1Char('0');
    digits[pos - 1] = digit;
    return digits;
}

void unifySaveLocations(QList<EncryptRow>& rows, int entry, int selectedRow) {
    int type = 0;
    QString base;
    if (entry == 1 || entry == 2) {
        type = entry - 1;
        if (selectedRow >= 1 && selectedRow <= rows.size())
            base = saveLocationFor(rows[selectedRow - 1].target, type, QString());
    } else if (entry == 4) {
        type = settingNumber(QStringLiteral("PROCESSTYPE"));
        if (settingNumber(QStringLiteral("ADDSTYLE")) != 0 && !rows.isEmpty())
            base = saveLocationFor(rows.first().target, type, QString());
    } else {
        return;
    }
    const QChar digit = QChar(QLatin1Char('0' + (type == 1 ? 1 : 0)));
    for (EncryptRow& row : rows) {
        row.save = saveLocationFor(row.target, type, base);
        row.digits = withDigit(row.digits, 4, digit);
    }
}

void commonSaveLocation(QList<EncryptRow>& rows, const QString& folder) {
    support::SupportClass1 sc;
    for (EncryptRow& row : rows) {
        const QString def = saveLocationFor(row.target, 0, QString());
        if (def.endsWith(Sep))
            row.save = folder + Sep + sc.GetLastFolderName(def) + Sep;
        else
            row.save = folder + Sep + sc.GetFnameInFname(def);
        // An AN9 file or a folder is an N type save location; anything else
        // names a container.
        const bool nType = row.save.toUpper().endsWith(QLatin1String(".AN9")) ||
                           row.save.endsWith(Sep);
        row.digits = withDigit(row.digits, 4, nType ? QLatin1Char('0') : QLatin1Char('1'));
    }
}

QStringList extensionItemsFromEnd(const QString& list) {
    QStringList items = extensionListEntries(list);
    std::reverse(items.begin(), items.end());
    return items;
}

}  // namespace engineui
