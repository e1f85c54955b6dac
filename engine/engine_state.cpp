#include "engine/engine_state.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>

#include "platform/paths.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace engine::MainModule {

bool IsNT = false;
int16_t StopRequested = 0;
QStringList CallerFiles;
QString WorkNameToken;

BatchKeyState& batchKeyState() {
    static BatchKeyState state;
    return state;
}

namespace {

bool g_started = false;

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

}  // namespace

void CheckWindowsNT() {
    // The switch it selects suppresses the archiver's progress display; the
    // stand-in archiver has none, and Linux counts as the newer family.
    IsNT = true;
}

void Main() {
    if (g_started) return;
    g_started = true;
    CheckWindowsNT();
    platform::SettingsStore store;
    if (store.get(AppName, SectionMain, QStringLiteral("INSTALL")).isEmpty())
        store.save(AppName, SectionMain, QStringLiteral("INSTALL"),
                   store.get(QStringLiteral("TESSALINE"), QStringLiteral("V500"),
                             QStringLiteral("INSTALL")));
    if (platform::vb::ValOr(store.get(AppName, SectionMain, QStringLiteral("VER")), 0) <= 7.92) {
        store.save(AppName, SectionMain, QStringLiteral("VER"), QStringLiteral("7.93"));
        static const char* const sizes[][2] = {
            {"WIZARD01H", "6000"}, {"WIZARD01W", "8500"}, {"WIZARD03H", "6000"},
            {"WIZARD03W", "8500"}, {"LIST1", "2000"},     {"LIST2", "2000"},
            {"LIST11", "2000"},    {"LIST21", "2000"},
        };
        for (const auto& kv : sizes)
            store.save(AppName, SectionForm, QString::fromLatin1(kv[0]),
                       QString::fromLatin1(kv[1]));
    }
}

void runMainAgain() {
    g_started = false;
    Main();
}

QString GetInstallFolder() {
    QString folder = platform::SettingsStore().get(AppName, SectionMain, QStringLiteral("INSTALL"));
    // Files made in the install folder never land in the root folder:
    // without an install folder they go to the private work folder.
    if (folder.isEmpty() || folder == QLatin1String("/")) folder = platform::workFolder();
    return withSlash(folder);
}

QString GetWorkFolder() {
    support::SupportClass1 sc;
    bool err = false;
    const int32_t style = sc.GetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                SystemKey, QStringLiteral("reservestyle"), err);
    QString folder;
    if (style == 0) {
        folder = platform::SettingsStore().get(AppName, SectionMain, QStringLiteral("INSTALL"));
    } else if (style == 1) {
        err = false;
        folder = sc.GetRegistDataString(support::HKEY_LOCAL_MACHINE, SystemKey,
                                        QStringLiteral("reserve"), err);
    }
    // Temporary files never land in the root folder: without a configured
    // folder they go to the private work folder.
    if (folder.isEmpty() || folder == QLatin1String("/")) folder = platform::workFolder();
    return withSlash(folder);
}

void SelectWholeText(QLineEdit* box) {
    box->setSelection(0, int(box->text().size()));
    box->setFocus();
}

void ShellOpenFile(const QString& FileName, const QString& Parameters) {
    const QString name = FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0) {
        // The file manager: "/n,/e," and the folder in quotes; without a
        // folder it opens the home folder.
        QString folder = Parameters.trimmed();
        if (folder.startsWith(QLatin1String("/n,/e,"), Qt::CaseInsensitive)) folder = folder.mid(6);
        if (folder.size() >= 2 && folder.startsWith(QLatin1Char('"')) &&
            folder.endsWith(QLatin1Char('"')))
            folder = folder.mid(1, folder.size() - 2);
        platform::shellOpen(folder.isEmpty() ? QDir::homePath() : folder);
        return;
    }
    if (Parameters.isEmpty())
        platform::shellOpen(FileName);
    else
        platform::startDetached(FileName, QProcess::splitCommand(Parameters));
}

}  // namespace engine::MainModule
