#include "protect/save_proposal.h"

#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "protect/drive_name.h"
#include "protect/protect_services.h"
#include "support/support_toolbox.h"

namespace protect {
namespace {

QString setting(const char* key) {
    return platform::SettingsStore().get(QStringLiteral("TESSALINE"), QStringLiteral("V500\\SETTING"),
                                         QString::fromLatin1(key));
}

const QString AN9 = QStringLiteral(".AN9");
const QString AF9 = QStringLiteral(".AF9");

// The F-type proposal of the setting 0: "Drive.AF9" in a drive root, else a
// container named after the target folder beside it.
QString containerBeside(const QString& target, const QString& current) {
    if (!current.isEmpty()) return current;
    if (IsDriveRoot(target)) return target + QStringLiteral("Drive") + AF9;
    return target.left(target.size() - 1) + AF9;
}

}  // namespace

QString RegSaveFolder(const QString& typed, int kind, const QString& current) {
    support::SupportClass1 support;
    // A folder typed without its separator: the proposals cut the target's
    // last character, which must be that separator and not a letter of the
    // name.
    QString target = typed;
    if (!target.endsWith(QLatin1Char('/')) && support.CheckFolderExists(target))
        target += QLatin1Char('/');
    const bool isFile = support.CheckFileExists(target);
    const double stored = platform::vb::ValOr(setting("FSTSAVE-ENCODE-1"), 0);
    // Only 0, 1 and 2 name a proposal; any other number (however large)
    // proposes nothing.
    const int S = stored > -1 && stored < 3 ? int(stored) : -1;
    if (S == 0 || (S == 2 && kind == 1)) {
        if (kind == 1) return containerBeside(target, current);
        if (isFile) return target + AN9;
        return target.left(target.size() - 1) + QLatin1Char('/');
    }
    const QString name = support.GetLastFolderName(target);
    if (S == 1) {
        const QString encode = services().workRoot() + QStringLiteral("Encode/");
        if (kind == 0) return encode + name + (isFile ? AN9 : QStringLiteral("/"));
        if (current.isEmpty())
            return IsDriveRoot(target) ? target + QStringLiteral("Drive") + AF9 : encode + name + AF9;
        if (current.endsWith(AN9, Qt::CaseInsensitive)) return current.left(current.size() - 4) + AF9;
        return current;
    }
    if (S == 2) return setting("FSTSAVE-NAME") + name + (isFile ? AN9 : QStringLiteral("/"));
    return QString();
}

}  // namespace protect
