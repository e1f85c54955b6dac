/*
 * Loads and saves the program-wide settings: toolbar flags, browser, mailer, editor, alert level
 * and a set of on/off switches. Load and Save mirror each other, so a change to a key or an
 * encoding in one must be made in the other. The user's choices go through the settings store,
 * while the alert level and switches are numeric values under machine keys. One table drives both
 * directions for the switches.
 */
#include "settings/system_settings.h"

#include "library/machine_values.h"
#include "small_windows/shared_services.h"
#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace settings {
namespace {

// Load and Save both build their paths from these names; renaming one leaves values already stored
// under the old name unread.
const QString kApp = QStringLiteral("TESSALINE");
const QString kForm = QStringLiteral("V500\\FORM");
const QString kUrl = QStringLiteral("V500\\URL");
const QString kEdit = QStringLiteral("V500\\EDIT");

QString toolbarKey(int n) { return QStringLiteral("TOOLBAR-") + QString::number(n); }

}  // namespace

// Each row ties a control name to a key and a value name. The pair identifies the value: "Login"
// occurs under both keys, for Check3 and Check5. The table is built on the first call and then
// shared.
const std::vector<MachineSwitch>& MachineSwitches() {
    static const std::vector<MachineSwitch> switches{
        {QStringLiteral("Check10"), library::SystemKey, QStringLiteral("Denger")},
        {QStringLiteral("Check2"), library::SystemKey, QStringLiteral("UserSelect")},
        {QStringLiteral("Check3"), library::UsersSystemKey, QStringLiteral("Login")},
        {QStringLiteral("Check1"), library::SystemKey, QStringLiteral("NotAccess")},
        {QStringLiteral("Check4"), library::SystemKey, QStringLiteral("Memory")},
        {QStringLiteral("Check5"), library::SystemKey, QStringLiteral("Login")},
        {QStringLiteral("Check6"), library::SystemKey, QStringLiteral("Stand")},
        {QStringLiteral("Check7"), library::SystemKey, QStringLiteral("NoRun")},
        {QStringLiteral("Check9"), library::SystemKey, QStringLiteral("MostSmall")},
        {QStringLiteral("Check8"), library::SystemKey, QStringLiteral("WithBV")},
    };
    return switches;
}

QStringList ToolbarGroupNames() {
    return {QStringLiteral("新規作成"), QStringLiteral("ファイル操作"), QStringLiteral("タイトル操作"),
            QStringLiteral("オートメーション"), QStringLiteral("公開鍵操作"), QStringLiteral("暗号化"),
            QStringLiteral("復号化"), QStringLiteral("メール"), QStringLiteral("検索"),
            QStringLiteral("設定"), QStringLiteral("スタンバイ"), QStringLiteral("閉じる")};
}

SystemSettings SystemSettings::Load() {
    const platform::SettingsStore store;
    SystemSettings s;
    // Keys count from 1 and the array from 0, so TOOLBAR-1 fills toolbar[0].
    for (int n = 1; n <= 12; ++n) s.toolbar[size_t(n - 1)] = platform::vb::ValOr(store.get(kApp, kForm, toolbarKey(n)), 0) == 1;

    const QString brow = store.get(kApp, kUrl, QStringLiteral("BROW"));
    const double browser = platform::vb::ValOr(brow, 0);
    // BROW holds either a choice or a path: "2" gives browser 1, while other text gives browser 2
    // and is kept whole as the path.
    if (browser == 1 || browser == 2) {
        s.browser = int(browser) - 1;
    } else {
        s.browser = 2;
        s.browserPath = brow;
    }

    // A mailer's path carries the choice in its last character.
    const QString mail = store.get(kApp, kUrl, QStringLiteral("MAIL"));
    // back() must not be called on an empty string, so a null character stands in and the mailer
    // falls to 2.
    const QChar last = mail.isEmpty() ? QChar() : mail.back();
    const bool digit = last >= QLatin1Char('0') && last <= QLatin1Char('9');
    const bool choice = last >= QLatin1Char('1') && last <= QLatin1Char('4');
    s.mailer = choice ? last.unicode() - u'1' : 2;
    // A path ending in "4" gives mailer 3 and loses that digit. A bare "1" is a number, not a
    // path, so mailerPath stays untouched.
    if (platform::vb::ValOr(mail, 0) == 0) s.mailerPath = digit ? mail.chopped(1) : mail;

    const double editor = platform::vb::ValOr(store.get(kApp, kEdit, QStringLiteral("TYPE")), 0);
    s.editor = editor == 0 || editor == 1 ? int(editor) : 2;
    s.editorPath = store.get(kApp, kEdit, QStringLiteral("PROGRAM"));

    // An out-of-range stored level is clamped, so 7 becomes 2.
    s.alertLevel = qBound(0, library::MachineValue(library::SystemKey, QStringLiteral("Msg")), 2);
    for (const MachineSwitch& m : MachineSwitches()) s.switches[m.control] = library::MachineValue(m.key, m.value) != 0;
    return s;
}

void SystemSettings::Save() const {
    platform::SettingsStore store;
    support::SupportClass1 support;
    // The save call stands before && so that a failed write doesn't stop the later ones; one
    // failure still leaves saved false, and the report comes once.
    bool saved = true;
    for (int n = 1; n <= 12; ++n)
        saved = store.save(kApp, kForm, toolbarKey(n), support.ChangeBooToString(toolbar[size_t(n - 1)])) && saved;

    saved = store.save(kApp, kUrl, QStringLiteral("BROW"),
                       browser == 0 ? QStringLiteral("1") : browser == 1 ? QStringLiteral("2") : browserPath) &&
            saved;
    QString mail;
    // Choices 0 and 1 store only their digit, so mailerPath isn't kept for them.
    switch (mailer) {
    case 0: mail = QStringLiteral("1"); break;
    case 1: mail = QStringLiteral("2"); break;
    case 2: mail = mailerPath + QStringLiteral("3"); break;
    default: mail = mailerPath + QStringLiteral("4"); break;
    }
    saved = store.save(kApp, kUrl, QStringLiteral("MAIL"), mail) && saved;
    saved = store.save(kApp, kEdit, QStringLiteral("TYPE"), support.ValueToString(editor)) && saved;
    saved = store.save(kApp, kEdit, QStringLiteral("PROGRAM"), editorPath) && saved;
    if (!saved) platform::reportUnsavedSettings();

    support.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, library::SystemKey, QStringLiteral("Msg"), alertLevel);
    for (const MachineSwitch& m : MachineSwitches())
        support.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, m.key, m.value, switches.value(m.control) ? 1 : 0);
}

// Choice 1 joins the install folder and program name, adding a slash only when needed: "/opt/q"
// gives "/opt/q/QMeditor", and an empty folder gives plain "QMeditor". Choices other than 0 and 1
// return current unchanged.
QString SystemSettings::EditorProgram(int choice, const QString& current) {
    switch (choice) {
    case 0: return small_windows::TQClass1::DefaultEditorPath();
    case 1: {
        QString folder = platform::SettingsStore().get(QStringLiteral("QUILLMERE_EDITOR"), QStringLiteral("VER500"),
                                                       QStringLiteral("INSTALLDIR"));
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        return folder + QStringLiteral("QMeditor");
    }
    default: return current;
    }
}

}  // namespace settings
