/*
 * Turns a passed text or dropped paths into rows of target and save text, in the order given, and
 * settles the final slash of a save text the item editor accepts.
 */
#include "engineui/decrypt_rows.h"

#include <QFileInfo>

#include "engine/output_naming.h"
#include "engineui/encrypt_rows.h"
#include "engineui/engine_settings.h"
#include "support/support_toolbox.h"

namespace engineui {

QList<DecryptRow> decryptRowsFromPassedText(const QString& passed) {
    QList<DecryptRow> rows;
    if (!passed.startsWith(QChar(0))) return rows;
    const support::CommandList list = support::SupportClass1().GetCommandList(passed.mid(1));
    // Entries are read from index 1, and the first empty one ends the list.
    for (int i = 1; i <= support::CommandListSize && i < list.size(); ++i) {
        if (list[i].isEmpty()) break;
        rows.append(DecryptRow{list[i], saveLocationFor(list[i], 2, QString())});
    }
    return rows;
}

QList<DecryptRow> decryptRowsFromDrop(const QStringList& paths) {
    QList<DecryptRow> rows;
    if (paths.isEmpty()) return rows;
    // With ADDSTYLE non-zero, one location worked out from the first path is passed along for
    // every row; otherwise it stays empty.
    QString common;
    if (settingNumber(QStringLiteral("ADDSTYLE")) != 0)
        common = saveLocationFor(paths.first(), settingNumber(QStringLiteral("PROCESSTYPE")),
                                 QStringLiteral("1"));
    for (QString p : paths) {
        if (p.size() >= 2 && QFileInfo(p).isDir() && !p.endsWith(QLatin1Char('/')))
            p += QLatin1Char('/');
        rows.append(DecryptRow{p, saveLocationFor(p, 2, common)});
    }
    return rows;
}

bool isAn9File(const QString& target) {
    return target.toUpper().endsWith(QLatin1String(".AN9")) ||
           engine::OtherClass().CheckSabunF(target);
}

QString normalizedDecryptSave(const QString& target, QString save) {
    support::SupportClass1 sc;
    if (sc.CheckFolderExists(save) && !save.endsWith(QLatin1Char('/'))) save += QLatin1Char('/');
    // For target "a.AF9", "/out/new" becomes "/out/new/" even if that folder does not exist yet.
    // For "a.AN9" it stays "/out/new", unless it is an existing folder.
    if (!save.endsWith(QLatin1Char('/')) && !isAn9File(target)) save += QLatin1Char('/');
    return save;
}

}  // namespace engineui
