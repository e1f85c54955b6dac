#include "app/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "library/library_cipher.h"
#include "library/machine_values.h"
#include "small_windows/window_helpers.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/shared_services.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "platform/settings_write_report.h"
#include "support/support_toolbox.h"
#include "tools/converter/converted_titles.h"

namespace app {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr int16_t kLevelRefused = 5;

int16_t toLevel(int64_t value) {
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

// Walks the TAB-ended names for the log-on name, without regard to case.
// A last name without its TAB (a list edited by hand) still counts: a
// listed user must never fall back to the level of unlisted users.
bool listedUser(const QString& names, const QString& login) {
    const QString wanted = login.toUpper();
    QString candidate;
    for (const QChar c : names) {
        if (c != QLatin1Char('\t')) {
            candidate += c;
            continue;
        }
        if (candidate.toUpper() == wanted) return true;
        candidate.clear();
    }
    return !candidate.isEmpty() && candidate.toUpper() == wanted;
}

// A stored level is a DWORD from 0 to highest, as the program writes it.
// Anything else (a text "5" would read as its byte 53, a DWORD 4294967295
// as -1) sets odd: such a level is the most restrictive one, never none,
// so that a hand edit cannot lift a refusal. nullopt when nothing is
// stored.
std::optional<uint32_t> levelValue(const QString& key, const QString& name, uint32_t highest, bool& odd) {
    const std::optional<platform::RegistryValue> v =
        platform::Registry().value(platform::RootKey::LocalMachine, key, name);
    odd = v && (v->type != platform::RegistryValue::Dword || v->dword > highest);
    if (!v || odd) return std::nullopt;
    return v->dword;
}

int16_t authorityLevel(const QString& login) {
    bool odd = false;
    if (listedUser(library::MachineText(library::UsersSystemKey, QStringLiteral("names")), login)) {
        // A listed user without a level of its own is not let in freely.
        const std::optional<uint32_t> level = levelValue(library::UserKey + login, QStringLiteral("user"), kLevelRefused, odd);
        return level ? int16_t(*level) : kLevelRefused;
    }
    // "Default" is the level plus one; none (or 0) means no restriction.
    const std::optional<uint32_t> level =
        levelValue(library::UsersSystemKey, QStringLiteral("Default"), kLevelRefused + 1, odd);
    if (odd) return kLevelRefused;
    return toLevel(int64_t(level.value_or(0)) - 1);
}

// Tells the user about a store that could not be read whole, before anything
// is written over it. Repairing keeps the old file (or whatever took its
// name) aside and writes what could be read in its place. False when the
// user chose to end rather than have the store repaired.
bool checkStore(const QString& what, platform::StoreHealth health, const QString& path,
                const std::function<QString()>& repair) {
    using platform::StoreHealth;
    if (health == StoreHealth::Sound) return true;
    if (health == StoreHealth::Unreadable) {
        platform::msgBox(what + QStringLiteral("を読み込めません。設定は保存されません。") + kCrLf + path,
                         platform::vbExclamation, QStringLiteral("操作上の注意"));
        return true;
    }
    const QString problem =
        health == StoreHealth::Damaged
            ? what + QStringLiteral("が壊れているため、一部の設定を読み込めませんでした。")
            : what + QStringLiteral("の場所にフォルダなどがあるため、設定を読み込めません。");
    const int answer = platform::msgBox(
        problem + kCrLf + path + kCrLf +
            QStringLiteral("読み込めた設定で修復しますか？元のファイルは別の名前で残しておきます。") + kCrLf +
            QStringLiteral("[いいえ]を選ぶと、何も変更せずに終了します。"),
        platform::vbYesNo | platform::vbExclamation, QStringLiteral("確認の要求"));
    if (answer != platform::vbYes) return false;
    const QString aside = repair();
    if (aside.isEmpty()) {
        platform::msgBox(what + QStringLiteral("を修復できませんでした。設定が保存されない場合があります。") + kCrLf +
                             path,
                         platform::vbExclamation, QStringLiteral("処理の中止"));
        return true;
    }
    platform::msgBox(what + QStringLiteral("を修復しました。元のファイルは次の名前で残しています。") + kCrLf + aside,
                     platform::vbInformation, QStringLiteral("報告"));
    return true;
}

bool checkStores() {
    platform::Registry registry;
    if (!checkStore(QStringLiteral("システムの登録情報ファイル"), registry.health(), registry.filePath(),
                    [&] { return registry.repair(); }))
        return false;
    platform::SettingsStore settings;
    const QString app = QStringLiteral("TESSALINE");
    return checkStore(QStringLiteral("設定ファイル"), settings.health(app), settings.filePath(app),
                      [&] { return settings.repair(app); });
}

void storeProgramFolder() {
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500"),
                                   QStringLiteral("INSTALL"), library::GetAppPath());
}

}  // namespace

// ------------------------------------------------------------ instance lock

InstanceLock::InstanceLock(const QString& path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;  // no lock file: nothing tells of another instance
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd_, LOCK_SH);
        return;
    }
    others_ = true;
    // An instance that is starting holds the lock exclusively for a moment;
    // wait for its shared lock so that later instances see this one too.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) return;
        QThread::msleep(10);
    }
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

QString InstanceLock::defaultPath() { return platform::workFolder() + QStringLiteral("/orlamo.lock"); }

// ------------------------------------------------------------ system checks

bool SystemStartupChecks::anotherInstanceRunning() {
    // Held until the process ends.
    static InstanceLock lock(InstanceLock::defaultPath());
    return lock.othersRunning();
}

QString SystemStartupChecks::loginUserName() { return support::SupportClass1().GetLoginUserNAME(); }

int16_t SystemStartupChecks::selfTest() { return library::HairetsuCHAOS::SelfTest(); }

// ------------------------------------------------------------------- Main

namespace {

StartOutcome startSteps(signin::FirstWindows& windows, StartupChecks& checks) {
    small_windows::TQClass1 services;
    library::ProgramState& state = library::programState();

    // Single instance.
    const bool another = checks.anotherInstanceRunning();
    if (another && library::MachineValue(library::SystemKey, QStringLiteral("NoRun")) != 0) {
        platform::msgBox(QStringLiteral("多重起動防止設定が行われているため起動できません。") + kCrLf +
                             QStringLiteral("現在常駐しているアイコンを右クリックして[待機解除]を選択してください。"),
                         platform::vbExclamation, QStringLiteral("終了"));
        return StartOutcome::Ended;
    }

    // A damaged store is repaired (or the start ends) before the first write.
    if (!checkStores()) return StartOutcome::Ended;

    // Users and authority levels.
    state.AuthorityLevel = 0;
    if (library::MachineValue(library::UsersSystemKey, QStringLiteral("super")) != 0) {
        state.AuthorityLevel = authorityLevel(checks.loginUserName());
        if (state.AuthorityLevel == kLevelRefused) {
            platform::msgBox(QStringLiteral("現在の権限では、TESSALINE Ver 5.0 を利用することができません。") + kCrLf +
                                 QStringLiteral("詳細は、スーパーユーザーまたは、管理者へお問い合わせください。"),
                             platform::vbExclamation, QStringLiteral("権限"));
            return StartOutcome::Ended;
        }
    }

    QCoreApplication::processEvents();
    // Readies the library cipher; with no source it does nothing else.
    library::HairetsuCHAOS::module().DecipherFile(QString(), QString(), QString(), QString());

    if (checks.selfTest() != 0) {
        platform::msgBox(QStringLiteral("超高精度演算検索プログラムが演算ミスを発見しました。") + kCrLf +
                             QStringLiteral("もし、このプログラム再起動後、まだこのメッセージが登場する場合は、Windowsを再起動してください。") +
                             kCrLf +
                             QStringLiteral("Windows再起動してもこのメッセージが登場する場合は、VARNHOLT までご連絡ください。"),
                         platform::vbCritical, QStringLiteral("致命的なエラー検出"));
        return StartOutcome::Ended;
    }

    // Plaintext passwords that a killed conversion left (its staged titles
    // file, or a titles file no import took) are wiped at each start; the
    // titles file only while no other instance runs, which may be
    // importing it.
    converter::ConvertedTitles::CleanLeftovers(!another);

    library::FillTagTables(state);
    // The calculator's exchange files hold key material: they live in this
    // process's private work-file folder.
    const QString work = library::WorkFileFolder();
    state.CalcParameterPath = work + QStringLiteral("temppro1");
    state.CalcResultPath = work + QStringLiteral("temppro2");
    state.OptionFlags = library::OptionFlags::Default();

    // Settings version.
    const QString stored = services.ModuleVersion().toString();
    if (stored == QLatin1String("4.00")) {
        services.setModuleVersion(QStringLiteral("4.01"));
    } else if (stored < small_windows::TQClass1::NowVersion()) {
        services.ResetTQRegstry();
        windows.showSignIn();
        return StartOutcome::WindowShown;
    }

    if (!another && library::MachineValue(library::SystemKey, QStringLiteral("Stand")) != 0) {
        windows.showStandby();
        return StartOutcome::WindowShown;
    }

    storeProgramFolder();
    if (library::MachineValue(library::SystemKey, QStringLiteral("UserSelect")) != 0)
        windows.showSignIn();
    else
        windows.showMainWindow();
    return StartOutcome::WindowShown;
}

}  // namespace

StartOutcome Main(signin::FirstWindows& windows, StartupChecks& checks) {
    // The settings a start writes (the defaults, the first window's
    // layout) go to the settings file at once.
    platform::SettingsBatch settings;
    const StartOutcome outcome = startSteps(windows, checks);
    if (!settings.commit()) platform::reportUnsavedSettings();
    return outcome;
}

}  // namespace app
