#include "engineui/wizard_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>

#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engineui/engine_call.h"
#include "engineui/engine_settings.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

// An existing save file moved aside for the run.
struct SetAside {
    QString path;
    QString aside;
    bool written = false;  // a row has completed this location
};

// Moves the file out of the way under a name of its own in the same
// folder; "" when it cannot be moved.
QString moveAside(const QString& path) {
    const QFileInfo info(path);
    for (int n = 0; n < 1000; ++n) {
        const QString aside = info.dir().filePath(QStringLiteral(".%1.%2.old")
                                                      .arg(info.fileName())
                                                      .arg(n));
        if (QFileInfo::exists(aside)) continue;
        return QFile::rename(path, aside) ? aside : QString();
    }
    return QString();
}

// One call; a failure thrown inside the engine ends the row as a failure
// inside a record, so the loop still resets the batch.
int16_t runGuarded(EngineCall& call, engine::InterFace& engine) {
    try {
        return call.run(engine);
    } catch (...) {
        platform::msgBox(engine::messages::Unknown, platform::vbOKOnly | platform::vbExclamation,
                         engine::messages::CaptionStop);
        return 10;
    }
}

bool isContainer(const EncryptRow& row) {
    return row.save.toUpper().endsWith(QLatin1String(".AF9"));
}

// The record names a row adds to its container: the paths below a folder
// row's folder, or a file row's file name.
QStringList recordNames(const EncryptRow& row) {
    if (!QFileInfo(row.target).isDir()) return {QFileInfo(row.target).fileName()};
    int64_t total = 0, largest = 0;
    QStringList names = engine::BVClassMain().GetFolderAndFile(row.target, total, largest);
    const QString root = engine::drivers::trimSlash(row.target);
    for (QString& n : names) {
        n = n.mid(root.size());
        while (n.startsWith(QLatin1Char('/'))) n.remove(0, 1);
    }
    return names;
}

// Where a row's output goes, the same for every spelling of it (links,
// "..", a hard-linked name of an existing container): two rows with one key
// write one file.
QString saveKey(const QString& save) {
    const platform::FileIdentity id = platform::identityOf(save);
    if (id.valid && QFileInfo(save).isFile())
        return QStringLiteral("#%1:%2").arg(quint64(id.device)).arg(quint64(id.inode));
    return platform::resolvedPath(save);
}

// Two rows whose outputs would meet: an .an9 tree at or inside another
// row's, or two rows adding a file of the same name to one container. The
// file system decides, so two spellings of one folder or container meet
// too. The later row would take the earlier one's output for its own, and
// with deletion on a source would go unstored. Returns the two rows (from
// 0), or {-1, -1}.
std::pair<int, int> collidingRows(const QList<EncryptRow>& rows) {
    QMap<QString, QMap<QString, int>> containers;  // container -> name -> row
    for (int i = 0; i < rows.size(); ++i) {
        const EncryptRow& row = rows[i];
        if (isContainer(row)) {
            QMap<QString, int>& names = containers[saveKey(row.save)];
            for (const QString& n : recordNames(row)) {
                const auto earlier = names.constFind(n);
                if (earlier != names.constEnd() && *earlier != i) return {*earlier, i};
                names.insert(n, i);
            }
            continue;
        }
        for (int j = 0; j < i; ++j)
            if (!isContainer(rows[j]) && platform::pathsOverlap(row.save, rows[j].save))
                return {j, i};
    }
    return {-1, -1};
}

}  // namespace

int16_t runEncryptRows(const QList<EncryptRow>& rows, const QString& password,
                       bool replaceAn9) {
    // Rows whose outputs would meet are refused before anything runs.
    const auto [first, second] = collidingRows(rows);
    if (first >= 0) {
        platform::msgBox(QStringLiteral("保存先が重なっているため、暗号化できません。\r\n") +
                             rows[first].target + QStringLiteral("\r\n") + rows[second].target +
                             QStringLiteral("\r\nどちらかの保存先を変更して下さい。"),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("処理の中止"));
        return 20;
    }
    engine::InterFace engine;
    support::SupportClass1 sc;
    // Save locations by what the file system makes of them, taken before
    // anything moves: two spellings of one container are one location.
    QStringList keys;
    for (const EncryptRow& row : rows) keys << saveKey(row.save);
    QSet<QString> handled;
    QMap<QString, SetAside> asides;  // by save location
    int16_t status = 0;
    const int n = int(rows.size());
    for (int i = 0; i < n; ++i) {
        const EncryptRow& row = rows[i];
        const QString& key = keys[i];
        const bool known = handled.contains(key);
        const bool container = isContainer(row);
        if (!(known && container) && (container || replaceAn9)) {
            if (sc.CheckFileExists(row.save) && !asides.contains(key)) {
                const QString aside = moveAside(row.save);
                if (aside.isEmpty()) {
                    // Writing over a file that cannot be replaced would mix
                    // old and new data; the run ends here.
                    platform::msgBox(QStringLiteral("保存先の既存ファイルを置き換えられません。") +
                                         QStringLiteral("\r\n") + row.save,
                                     platform::vbOKOnly | platform::vbExclamation,
                                     QStringLiteral("処理の中止"));
                    status = 20;
                    break;
                }
                asides.insert(key, SetAside{row.save, aside, false});
            }
            handled.insert(key);
        }
        EngineCall call = encryptionCall(row.target, row.save, row.goExt, row.noExt, row.digits,
                                         password);
        status = runGuarded(call, engine);
        if (status != 0) break;
        if (asides.contains(key)) asides[key].written = true;
        QCoreApplication::processEvents();
    }
    // A replaced file goes for good once a row completed its new version;
    // otherwise the old file comes back in place of the unfinished one.
    for (const SetAside& a : std::as_const(asides)) {
        if (a.written) {
            QFile::remove(a.aside);
        } else {
            if (QFileInfo(a.path).isFile()) QFile::remove(a.path);
            QFile::rename(a.aside, a.path);
        }
    }
    resetBatch();
    return status;
}

QString decryptOperation(const QString& target) {
    return target.right(4).toUpper() == QLatin1String(".AF9") ? QStringLiteral("3")
                                                               : QStringLiteral("1");
}

int16_t runDecryptRows(const QList<DecryptRow>& rows, const QString& password,
                       bool viaBatchText) {
    engine::InterFace engine;
    if (!viaBatchText) engine::MainModule::batchKeyState().flag = 1;
    int16_t status = 0;
    for (const DecryptRow& row : rows) {
        EngineCall call;
        call.TargetName = row.target;
        call.SaveName = row.save;
        call.Password = password;
        call.EncodeType2 = decryptOperation(row.target);
        if (viaBatchText) call.StrEx = BatchText;
        status = runGuarded(call, engine);
        if (status != 0) break;
        QCoreApplication::processEvents();
    }
    resetBatch();
    return status;
}

QString outcomeSound(int16_t status, const QString& endSound) {
    if (status == 0) return endSound;
    return status == 25 ? QStringLiteral("STOP-PROCESS") : QStringLiteral("OTHER-ERRORS");
}

}  // namespace engineui
