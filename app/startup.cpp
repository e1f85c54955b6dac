#include "app/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "library/hairetsu_chaos.h"
#include "library/machine_values.h"
#include "small_windows/main_module.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "small_windows/tq_class1.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "support/support_class1.h"

namespace MainModule {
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

int16_t authorityLevel(const QString& login) {
    if (listedUser(MachineText(UsersSystemKey, QStringLiteral("names")), login))
        return toLevel(MachineValue(UserKey + login, QStringLiteral("user")));
    return toLevel(int64_t(MachineValue(UsersSystemKey, QStringLiteral("Default"))) - 1);
}

void storeProgramFolder() {
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500"),
                                   QStringLiteral("INSTALL"), GetAppPath());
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

int16_t SystemStartupChecks::selfTest() { return HairetsuCHAOS::SelfTest(); }

// ------------------------------------------------------------------- Main

namespace {

StartOutcome startSteps(FirstWindows& windows, StartupChecks& checks) {
    TQClass1 services;
    ProgramState& state = programState();

    // Single instance.
    const bool another = checks.anotherInstanceRunning();
    if (another && MachineValue(SystemKey, QStringLiteral("NoRun")) != 0) {
        platform::msgBox(QStringLiteral("多重起動防止設定が行われているため起動できません。") + kCrLf +
                             QStringLiteral("現在常駐しているアイコンを右クリックして[待機解除]を選択してください。"),
                         platform::vbExclamation, QStringLiteral("終了"));
        return StartOutcome::Ended;
    }

    // Users and authority levels.
    state.AuthorityLevel = 0;
    if (MachineValue(UsersSystemKey, QStringLiteral("super")) != 0) {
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
    HairetsuCHAOS::module().DecipherFile(QString(), QString(), QString(), QString());

    if (checks.selfTest() != 0) {
        platform::msgBox(QStringLiteral("超高精度演算検索プログラムが演算ミスを発見しました。") + kCrLf +
                             QStringLiteral("もし、このプログラム再起動後、まだこのメッセージが登場する場合は、Windowsを再起動してください。") +
                             kCrLf +
                             QStringLiteral("Windows再起動してもこのメッセージが登場する場合は、VARNHOLT までご連絡ください。"),
                         platform::vbCritical, QStringLiteral("致命的なエラー検出"));
        return StartOutcome::Ended;
    }

    FillTagTables(state);
    // The calculator's exchange files hold key material: they live in this
    // process's private work-file folder.
    const QString work = WorkFileFolder();
    state.CalcParameterPath = work + QStringLiteral("temppro1");
    state.CalcResultPath = work + QStringLiteral("temppro2");
    state.OptionFlags = OptionFlags::Default();

    // Settings version.
    const QString stored = services.ModuleVersion().toString();
    if (stored == QLatin1String("4.00")) {
        services.setModuleVersion(QStringLiteral("4.01"));
    } else if (stored < TQClass1::NowVersion()) {
        services.ResetTQRegstry();
        windows.showSignIn();
        return StartOutcome::WindowShown;
    }

    if (!another && MachineValue(SystemKey, QStringLiteral("Stand")) != 0) {
        windows.showStandby();
        return StartOutcome::WindowShown;
    }

    storeProgramFolder();
    if (MachineValue(SystemKey, QStringLiteral("UserSelect")) != 0)
        windows.showSignIn();
    else
        windows.showMainWindow();
    return StartOutcome::WindowShown;
}

}  // namespace

StartOutcome Main(FirstWindows& windows, StartupChecks& checks) {
    // The settings a start writes (the defaults, the first window's
    // layout) go to the settings file at once.
    platform::SettingsBatch settings;
    const StartOutcome outcome = startSteps(windows, checks);
    if (!settings.commit()) platform::reportSettingsNotWritten();
    return outcome;
}

}  // namespace MainModule
