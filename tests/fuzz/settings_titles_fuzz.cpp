// Arbitrary data fields of a library's settings titles (the backup
// folders, the save folders of encrypted and decrypted files, the
// recovery title) read by the library settings window and by the backup
// after a save.
//
// Input: one byte of option flags for the backup (bit 0: library, bit 1:
// key file, bit 2: numbered generations), then the three data fields
// separated by NUL bytes. Absolute folders are moved under the fuzzer's
// home so that nothing is written elsewhere. The settings read, written
// back unchanged and read again give the same folders and keep the
// recovery access code; a backup ends with a result and copies only into
// the named folders.

#include "mainwin/library_window.h"
#include "settings/library_settings.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/settings_titles.h"
#include "fuzz_support.h"
#include "mainwin/main_window_state.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"

using namespace fuzzsupport;
namespace ST = mainwin::SettingsTitles;

namespace {

void addTitle(mainwin::Form2State& form, const QString& name, const QString& data) {
    library::TitleRecord r;
    r.Text = name;
    r.fields = {ST::Kind, QStringLiteral("2026/12/12"), ST::Renewal, data, QString(), QString(), QString(),
                ST::SystemFolderKey};
    form.titles.master.append(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const QString root = freshFolder(QStringLiteral("titles"));
    const QString target = root + QStringLiteral("/target");
    QDir().mkpath(target);
    QString text = QString::fromUtf8(bytesOf(data + 1, size - 1));
    // Every absolute value names a folder under the target, and none
    // leaves it through "..".
    text.replace(QStringLiteral(".."), QStringLiteral("._"));
    text.replace(QStringLiteral("\n/"), QStringLiteral("\n") + target + QLatin1Char('/'));
    const QStringList fields = text.split(QChar(0));

    library::programState() = library::ProgramState{};
    library::FillTagTables();
    library::programState().OptionFlags = library::OptionFlags::Default();
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::BackUpLibrary, control & 1);
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::BackUpKeyFile, (control >> 1) & 1);
    library::OptionFlags::WriteNumber(library::programState().OptionFlags, library::OptionFlags::LibraryGenerations, (control >> 2) & 1);
    mainwin::Form2State form;
    mainwin::ResetLibrary(form);
    mainwin::TQ5Form2BV(form).MakeFolderLib(ST::SystemFolder);
    addTitle(form, ST::BackupTitle, fields.value(0));
    addTitle(form, ST::CvTitle, fields.value(1));
    addTitle(form, ST::RecoveryTitle, fields.value(2));
    platform::FakeDialogs dialogs;

    const settings::LibrarySettings first = settings::LibrarySettings::Load(form);
    const auto code = ST::ItemOf(form, ST::RecoveryTitle, 1);
    first.Apply(form);
    const settings::LibrarySettings second = settings::LibrarySettings::Load(form);
    check(second.LibraryBackupFolder == first.LibraryBackupFolder);
    check(second.KeyFileBackupFolder == first.KeyFileBackupFolder);
    check(second.EncryptedFolder == first.EncryptedFolder);
    check(second.DecryptedFolder == first.DecryptedFolder);
    check(second.RecoveryFolder == first.RecoveryFolder);
    check(ST::ItemOf(form, ST::RecoveryTitle, 1) == code);

    // The backup after a save of a library and its key file, when the
    // folders it reads lie under the target.
    for (int kind : {2, 3}) {
        const QString folder = ST::ItemOf(form, ST::BackupTitle, kind).value_or(QString());
        if (QDir::isAbsolutePath(folder) && !folder.startsWith(target + QLatin1Char('/'))) return 0;
    }
    const QString library = root + QStringLiteral("/lib/my.de5");
    const QString key = root + QStringLiteral("/lib/my.ky5");
    QDir().mkpath(root + QStringLiteral("/lib"));
    put(library, "library");
    put(key, "key");
    const int16_t result = mainwin::PassModule1::BackupLibraryFiles(form, library, key);
    check(result == 0 || result == -1);
    check(result == 0 || !dialogs.requests.isEmpty());
    for (const QString& file : filesUnder(root))
        check(file.startsWith(root + QStringLiteral("/lib/")) || file.startsWith(target + QLatin1Char('/')));
    return 0;
}
