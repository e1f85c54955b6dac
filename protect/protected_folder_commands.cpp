#include "protect/protected_folder_commands.h"


#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include "engine/driver_support.h"
#include "engine/engine_state.h"
#include "engine/an9_record.h"
#include "engine/record_codec.h"
#include "library/file_copy.h"
#include "library/library_store_helpers.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/file_identity.h"
#include "platform/guarded_step.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"
#include "protect/protected_title_editor.h"
#include "protect/checkout_picker.h"
#include "protect/checkin_state.h"
#include "protect/folder_checks.h"
#include "protect/protect_services.h"
#include "protect/recheckout_plan.h"
#include "protect/save_lock.h"
#include "support/support_toolbox.h"

namespace protect {
namespace {

using library::TitleRecord;

const QString CRLF = QStringLiteral("\r\n");
const QString CaptionStop = QStringLiteral("処理の中止");
const QString CaptionConfirm = QStringLiteral("操作の確認");

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void stopMessage(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation, CaptionStop);
}

QString bracketed(const QString& path) { return QLatin1Char('[') + path + QLatin1Char(']'); }

void missingMessage(const QString& path) {
    stopMessage(bracketed(path) + QStringLiteral("が見つかりません。") + CRLF +
                QStringLiteral("フォルダの設定とドライブの状態を確認して下さい。"));
}

// False, after telling the user, when the folder or file a job reads from
// is not there.
bool sourceThere(const QString& path) {
    if (!path.isEmpty() && QFileInfo::exists(path)) return true;
    missingMessage(path);
    return false;
}

// Tells what was mended of a check-in cut short; then, with refusal, why
// the operation stops. True when it may go on.
bool tellRecovery(const CutShortCheckIn& r, const QString& refusal = QString()) {
    if (r.lines.isEmpty() && refusal.isEmpty()) return true;
    QStringList lines = r.lines;
    if (!refusal.isEmpty()) lines << refusal;
    platform::msgBox(lines.join(CRLF),
                     platform::vbOKOnly | (refusal.isEmpty() ? platform::vbInformation : platform::vbExclamation),
                     refusal.isEmpty() ? QStringLiteral("操作上の注意") : CaptionStop);
    return refusal.isEmpty();
}

// The work folders of the password changes, which may hold deciphered
// files of a change cut short.
QStringList reencryptWorkFolders() {
    QStringList folders{platform::memoryWorkFolder() + QStringLiteral("/reencrypt")};
    if (services().workRoot) {
        const QString root = services().workRoot();
        folders << root + QStringLiteral("encode") << root + QStringLiteral("Decode");
    }
    return folders;
}

// The save's lock for an operation; false, after telling the user which
// operation holds it, when another job does: nothing is changed then.
bool takeSave(std::optional<SaveLock>& lock, const QString& save, const QString& operation) {
    lock.emplace(save, operation);
    if (lock->locked()) {
        ReachedStep("locked");
        if (lock->stillHeld()) return true;
        stopMessage(LockLostMessage(*lock));
    } else {
        stopMessage(lock->heldElsewhere() ? SaveHeldMessage(save, *lock) : LockRefusedMessage(*lock));
    }
    PlayResultSound(4);
    return false;
}

// True while the save's lock is still held on the file at its name; else,
// after telling the user, false: a second copy may have taken a new lock,
// and no further step may change anything.
bool stillOurs(const std::optional<SaveLock>& lock) {
    if (lock && lock->stillHeld()) return true;
    if (lock) stopMessage(LockLostMessage(*lock));
    PlayResultSound(4);
    return false;
}

// Names a container that stays moved aside.
void tellLeftAside(const QString& aside) {
    if (aside.isEmpty()) return;
    stopMessage(QStringLiteral("以前の内容は") + bracketed(aside) + QStringLiteral("に残しています。"));
}

// After an encryption into a container: 50 means the container was written
// and only removing a source failed (the engine has said which); a whole
// container then takes the old one's place, as after success.
void finishContainer(ContainerGuard& guard, const std::optional<SaveLock>& lock, const QString& save,
                     int16_t status) {
    if (!stillOurs(lock)) {
        tellLeftAside(guard.leave());
        return;
    }
    guard.finish(status == 50 && ContainerIsWhole(save) ? int16_t(0) : status);
}

// Mends what an operation cut short left, only under the save's lock: with
// the lock held elsewhere a job is running, and its files are not leftovers.
CutShortCheckIn recoverUnder(std::optional<SaveLock>& lock, const QString& checkout,
                             const QString& save, const QString& password) {
    if (!lock || !lock->stillHeld()) return {};
    CutShortCheckIn r = RecoverCutShortCheckIn(checkout, save, password, &*lock);
    if (WipeMergeLeftovers(checkout)) {
        if (r.lines.isEmpty()) r.lines << QStringLiteral("前回の処理は途中で中断されていました。");
        r.lines << QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) +
                       QStringLiteral("の横に残っていた、中断されたチェックアウトの作業フォルダを上書き消去しました。");
    }
    const QStringList wiped = WipeReencryptLeftovers(reencryptWorkFolders());
    if (!wiped.isEmpty()) {
        if (r.lines.isEmpty()) r.lines << QStringLiteral("前回の処理は途中で中断されていました。");
        r.lines << wiped;
    }
    return r;
}

// The check-out folder and the save are apart: a save inside the check-out
// folder would be checked in as the user's files (its own lock file too),
// and a check-out folder inside the save would put plain files among the
// records. The file system decides, so links and other spellings count.
bool foldersApart(const QString& checkout, const QString& save) {
    if (!platform::pathsOverlap(checkout, save)) return true;
    stopMessage(QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) + QStringLiteral("と保存先") +
                bracketed(save) + QStringLiteral("が重なっているため、処理を中止します。") + CRLF +
                QStringLiteral("どちらかのフォルダを変更して下さい。"));
    return false;
}

// A check-out is refused while a check-in cut short still has files to
// take back: restoring over them would lose the edits.
bool checkOutAllowed(std::optional<SaveLock>& lock, const QString& checkout, const QString& save,
                     const QString& password) {
    const CutShortCheckIn r = recoverUnder(lock, checkout, save, password);
    if (r.running) return tellRecovery(r, QStringLiteral("処理を中止します。"));
    if (r.found && !r.checkInDone && !r.endedWithEdits)
        return tellRecovery(r, QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) +
                                   QStringLiteral("の編集結果はまだ保存されていません。") + CRLF +
                                   QStringLiteral("先にもう一度チェックインを行って下さい。"));
    return tellRecovery(r);
}

// False, after naming them, when a folder to be encrypted holds items that
// carry the names of a check-out folder's own files (no check-out would
// restore them), or, for an N-type save, files named "*.an9" that are no
// records (they would reach the save as they are, deciphered).
bool sourceNamesFit(const QString& source, bool nType, const QString& digits, bool top = true) {
    QStringList lines;
    const QStringList own = top ? OwnNamedItems(source) : QStringList();
    if (!own.isEmpty())
        lines << QStringLiteral("次の項目は、チェックアウトの記録に使う名前のため、チェックアウトで復元できません。")
              << own;
    const QStringList an9 = nType && DigitValue(digits, 14) == 0 ? An9FilesThatAreNoRecords(source) : QStringList();
    if (!an9.isEmpty())
        lines << QStringLiteral("次のファイルは、拡張子が .an9 ですが暗号化されたファイルではありません。") +
                     QStringLiteral("このままでは暗号化されずに保存されます。")
              << an9;
    if (lines.isEmpty()) return true;
    lines << QStringLiteral("名前を変更してから、もう一度行って下さい。") << QStringLiteral("処理を中止します。");
    stopMessage(lines.join(CRLF));
    return false;
}

// False, after naming it, when the check-out folder holds a folder (or any
// other item but a file) under the name of one of its own files: the
// check-out could not keep its record there.
bool checkoutNamesFit(const QString& checkout) {
    QStringList wrong;
    for (const QString& path : OwnNamedItems(checkout))
        if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink()) wrong << path;
    if (wrong.isEmpty()) return true;
    stopMessage(QStringLiteral("次の項目は、チェックアウトの記録に使う名前のため、チェックアウトフォルダに置くことができません。") +
                CRLF + wrong.join(CRLF) + CRLF +
                QStringLiteral("名前を変更するか移動してから、もう一度行って下さい。") + CRLF +
                QStringLiteral("処理を中止します。"));
    return false;
}

// Tells which records of the save a check-out passed over.
void tellPassedOver(const QString& save) {
    const QStringList own = OwnNamedRecords(save);
    if (own.isEmpty()) return;
    platform::msgBox(QStringLiteral("次の保存データは、チェックアウトの記録と同じ名前のため、チェックアウトフォルダに復元していません。") +
                         CRLF + own.join(CRLF) + CRLF +
                         QStringLiteral("復号化で取り出し、名前を変更して下さい。"),
                     platform::vbOKOnly | platform::vbInformation, QStringLiteral("操作上の注意"));
}

// The check-out folder's own files are never encrypted nor restored while
// a check-in or check-out runs.
struct CheckoutFilesReserved {
    CheckoutFilesReserved() { engine::MainModule::CallerFiles = CheckoutFolderOwnFiles(); }
    ~CheckoutFilesReserved() { engine::MainModule::CallerFiles.clear(); }
};

// False, after telling the user, when the records already in a save
// location were made with another password: records added under another
// key could not be restored with the title's password. A container that
// is replaced as a whole is tested only when asked (a check-in).
bool passwordFits(const QString& save, const QString& password, bool container = false) {
    if ((!container && save.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive)) ||
        SaveTakesPassword(save, password))
        return true;
    stopMessage(bracketed(save) + QStringLiteral("は、このタイトルとは別のパスワードで暗号化されています。") +
                CRLF + QStringLiteral("処理を中止します。"));
    PlayResultSound(2);
    return false;
}

QString text(int n) { return QString::number(n); }

QWidget* ownerOf(mainwin::Form2State& f) { return f.window; }

// Removes a work tree that may hold deciphered files: every file is
// overwritten before it goes.
void wipeTree(const QString& folder) {
    // A link at the name goes; what it leads to is never wiped.
    if (QFileInfo(folder).isSymLink()) {
        RemoveAny(folder);
        return;
    }
    if (!QFileInfo(folder).isDir()) return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) platform::wipeAndRemove(it.next());
    QDir(folder).removeRecursively();
}

// Moves a file or folder, copying when a rename cannot cross the drives.
bool moveAny(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false;
    if (QDir().rename(from, to)) return true;
    const bool copied = QFileInfo(from).isDir() ? library::FileCopy::copyFolder(from, to)
                                               : library::FileCopy::copyFile(from, to);
    if (!copied) {
        RemoveAny(to);
        return false;
    }
    RemoveAny(from);
    return true;
}

// An item of an N-type save folder that the check-out folder holds with
// the other kind under the same name: the record "a.an9" of a file that is
// now the folder "a", or the folder "a" of one that is now the file "a".
// Each file of it is kept as it was seen when the user was asked: only
// those go, and only once the save holds the new kind under the name.
struct TurnedItem {
    QString path;         // in the save
    QString replacement;  // what the check-in must have made in its place
    QList<QPair<QString, platform::FileSnapshot>> files;  // the record, or the folder's files
};

QList<TurnedItem> turnedItems(const QString& checkout, const QString& save) {
    QList<TurnedItem> out;
    const QString from = QDir(checkout).absolutePath();
    const QString to = engine::drivers::trimSlash(save);
    QDirIterator it(checkout, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.next());
        if (item.isSymLink()) continue;
        const QString relative = item.absoluteFilePath().mid(from.size() + 1);
        const QString saved = to + QLatin1Char('/') + relative;
        if (item.isDir() && QFileInfo(saved + QStringLiteral(".an9")).isFile()) {
            const QString record = saved + QStringLiteral(".an9");
            out << TurnedItem{record, saved, {{record, platform::snapshotOf(record)}}};
        } else if (item.isFile() && !CheckoutFolderOwnFiles().contains(relative) && QFileInfo(saved).isDir() &&
                   !QFileInfo(saved).isSymLink()) {
            TurnedItem t{saved, saved + QStringLiteral(".an9"), {}};
            QDirIterator inside(saved, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
            while (inside.hasNext()) {
                const QString f = inside.next();
                t.files << qMakePair(f, platform::snapshotOf(f));
            }
            out << t;
        }
    }
    return out;
}

// Removes what the user agreed to lose of the turned items, file by file,
// each only while it is the file that was seen when the user was asked and
// only where the check-in made the new kind in its place. What changed
// meanwhile (the item turned back, a record written anew) stays: the
// paths of what stays, for the user.
QStringList removeTurned(const QList<TurnedItem>& turned) {
    QStringList left;
    for (const TurnedItem& t : turned) {
        const QFileInfo made(t.replacement);
        const bool replaced = t.path.endsWith(QStringLiteral(".an9")) ? made.isDir() && !made.isSymLink()
                                                                      : made.isFile() && !made.isSymLink();
        if (!replaced) continue;  // turned back meanwhile: the old item is the save's again
        for (const auto& [file, seen] : t.files)
            if (!platform::removeIfUnchanged(file, seen)) left << file;
        if (!t.path.endsWith(QStringLiteral(".an9"))) {
            // The emptied folders, deepest first; one that holds anything stays.
            QStringList folders{t.path};
            QDirIterator it(t.path, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) folders << it.next();
            std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
            for (const QString& f : folders) QDir().rmdir(f);
            if (QFileInfo::exists(t.path) && left.isEmpty()) left << t.path;
        }
    }
    return left;
}

// Links in the check-out folder that stand where the container holds a
// folder's files ("sub" a link, the container holding "sub/a.txt"): a
// check-in never walks a link, and would rebuild the container without
// them.
QStringList linksOverStoredFolders(const QString& checkout, const QString& container) {
    QStringList links;
    const QString root = QDir(checkout).absolutePath();
    QDirIterator it(checkout, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.next());
        if (item.isSymLink()) links << item.absoluteFilePath().mid(root.size() + 1);
    }
    if (links.isEmpty()) return links;
    QFile in(container);
    if (!in.open(QIODevice::ReadOnly)) return {};
    QStringList over;
    for (const engine::ContainerEntry& e : engine::WalkContainer(in).records) {
        QString name = platform::fromCp932(e.nameBytes).replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (name.startsWith(QLatin1Char('/'))) name.remove(0, 1);
        for (const QString& link : std::as_const(links))
            if (name.startsWith(link + QLatin1Char('/')) && !over.contains(joinPath(checkout, link)))
                over << joinPath(checkout, link);
    }
    return over;
}

// Opens the engine's encryption or decryption wizard with a password for
// its boxes. The wizard clears the busy signal when it closes; without the
// wizards nothing would ever clear it.
void showWizard(FolderEngine& engine, int16_t mode, const QString& password) {
    if (!engine.HasWizards()) return;
    support::SupportClass1().SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QStringLiteral("1"));
    try {
        engine.ShowWizard(mode == ModeEncryptWizard ? 1 : 2, password);
    } catch (...) {
        // No wizard came up to clear the signal; the main window would
        // refuse to close for good.
        support::SupportClass1().SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QString());
        throw;
    }
}

}  // namespace

bool TQInputbv::OffersEntry(int16_t index) {
    switch (index) {
    case 1: case 2: case 3: case 11: case 12: return true;
    case 20: {
        // The stand-alone encryption program is offered only where it is
        // installed (its name without ".exe" in the engine's folder).
        const QString install = platform::SettingsStore().get(
            QStringLiteral("BREVANE"), QStringLiteral("V800"), QStringLiteral("INSTALL"));
        const QFileInfo program(install + QStringLiteral("brevane"));
        return !install.isEmpty() && program.isFile() && program.isExecutable();
    }
    case 7: return bool(services().editor);
    case 13: return bool(services().picker);
    case 5: case 15: return services().theEngine().HasWizards();
    default: return false;
    }
}

void TQInputbv::ExtentionEncode(int16_t index) {
    mainwin::TQ5Form2BV bv(f_);
    int16_t mode = 0;
    switch (index) {
    case 1: mode = ModeEncode; break;
    case 2: mode = ModeCheckIn; break;
    case 3: mode = ModeBackup; break;
    case 5: mode = ModeEncryptWizard; break;
    case 11: mode = ModeDecode; break;
    case 12: mode = ModeCheckOutAll; break;
    case 13: mode = ModeSelectiveCheckOut; break;
    case 15: mode = ModeDecryptWizard; break;
    case 20: {
        const QString install = platform::SettingsStore().get(
            QStringLiteral("BREVANE"), QStringLiteral("V800"), QStringLiteral("INSTALL"));
        if (services().openPath) services().openPath(install + QStringLiteral("brevane.exe"), QString());
        return;
    }
    case 7: break;
    default: return;
    }
    if (mode != 0) {
        ProcessBV8(mode, int16_t(bv.ViewInformation(-1)));
        return;
    }

    // A new protected-folder title.
    if (!services().editor) return;
    std::unique_ptr<FolderTitleEditor> ed = services().editor();
    if (!ed) return;
    ed->setCaption(ed->caption() + QStringLiteral("の追加"));
    ed->showModal(ownerOf(f_));
    const FolderEditorValues v = ed->values();
    if (!ed->Doregist()) return;
    QString key, name;
    SetEncodeTitle(key, name, v);
    int found = 0;
    const bool encodeNow = bv.GetTitleList(key, name, found) && v.Option3Now;
    ed.reset();
    f_.titles.RootDirVString.clear();
    bv.TreeNodeClick();
    bv.SetForm2Info();
    confirmSave();
    if (!encodeNow) return;
    if (mainwin::neighbours().FileMenuIV) mainwin::neighbours().FileMenuIV(3);
    const QString kind = f_.titles.master.at(found).SubItems(library::TitleKind);
    ProcessBV8(kind == KindTexts()[1] ? ModeBackup : ModeEncode, int16_t(found));
}

void TQInputbv::SetEncodeTitle(QString& folderKey, QString& titleName,
                               const FolderEditorValues& v) {
    library::TitleModel& t = f_.titles;
    t.setShowTitle(0);
    if (folderKey.isEmpty()) folderKey = t.tree.selectedKey();
    TitleRecord r;
    r.Text = v.Text1;
    r.SubItems(library::TitleKind) = KindTexts().value(v.Option2, KindTexts()[0]);
    r.SubItems(library::UpdateDate) = library::PassModule1::GetDateString();
    r.SubItems(library::RenewalPeriod) = NoRenewal;
    r.SubItems(library::ProtectedFolderRecord) = BuildProtectedFolderRecord(v);
    r.SubItems(library::FolderKey) = folderKey;
    t.addTitle(r);
    titleName = v.Text1;
    t.setChanged(true);
}

void TQInputbv::confirmSave() {
    if (!mainwin::neighbours().ConfirmSaveLibrary) return;
    int16_t allowCancel = 0;
    mainwin::neighbours().ConfirmSaveLibrary(allowCancel, 1);
}

void TQInputbv::ProcessBV8(int16_t mode, int16_t index) {
    try {
        processBV8(mode, index);
    } catch (const std::exception&) {
        platform::msgBox(QStringLiteral("なんらかのエラーが発生しました。") + CRLF +
                             QStringLiteral("このエラーが再び発生する場合は、バグの可能性があります。") +
                             CRLF + QStringLiteral("VARNHOLT までご連絡下さい。"),
                         platform::vbOKOnly | platform::vbExclamation, QStringLiteral("不正な処理"));
    }
}

void TQInputbv::processBV8(int16_t mode, int16_t index) {
    FolderEngine& engine = services().theEngine();
    // The style of the title the operation works on (the menus pass the
    // selected one; a newly added title need not be selected).
    const bool hasRow = index >= 1 && index <= f_.titles.master.count();
    const int16_t style =
        hasRow ? mainwin::TQ5Form2BV::TitleStyleOf(f_.titles.master.at(index).SubItems(library::TitleKind))
               : int16_t(0);
    if (style < 20 && mode >= 1 && mode <= 5) {
        platform::msgBox(QStringLiteral("この操作は、BREVANE Ver 8++対応タイトル以外は行うことが出来ません。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionStop);
        return;
    }
    // The wizards work on any files: without a title they open with
    // empty password boxes.
    if (!hasRow && (mode == ModeEncryptWizard || mode == ModeDecryptWizard)) {
        showWizard(engine, mode, QString());
        return;
    }
    if (!hasRow) return;
    const TitleRecord& row = f_.titles.master.at(index);
    const QString record = style >= 20 ? row.SubItems(library::ProtectedFolderRecord)
                                       : row.SubItems(library::DataField);
    const QString P = ReadRecordItem(record, ItemDigits);
    const auto d = [&](int n) { return DigitValue(P, n); };

    EngineCall base;
    base.Password = ReadRecordItem(record, ItemPassword);
    base.GoExtention = ReadRecordItem(record, ItemGoExtensions);
    base.NoExtention = ReadRecordItem(record, ItemNoExtensions);
    base.NoType = P;
    const QString storedCheckout = ReadRecordItem(record, ItemCheckout);
    const bool checkoutLHA = storedCheckout.mid(2, 1) == QLatin1String("1");
    const auto run = [&](EngineCall& call) { return runEngine(call); };

    switch (mode) {
    case ModeCheckIn:
        checkIn(record, base);
        return;
    case ModeCheckOutAll: {
        const QString checkout = CheckDriveVolume(storedCheckout);
        if (checkout.isEmpty()) return;
        const QString save = CheckDriveVolume(ReadRecordItem(record, ItemSave));
        if (save.isEmpty() || !foldersApart(checkout, save)) return;
        std::optional<SaveLock> lock;
        if (!takeSave(lock, save, QStringLiteral("チェックアウト"))) return;
        if (!checkOutAllowed(lock, checkout, save, base.Password) || !sourceThere(save)) return;
        if (!checkoutNamesFit(checkout)) return;
        QString encodeType;
        if (HasMarker(checkout, SelectCheckoutMarker) || HasMarker(checkout, AllCheckoutMarker)) {
            const int answer = platform::msgBox(
                QStringLiteral("チェックアウトフォルダに、既にチェックアウトされているファイルが存在します。") +
                    CRLF +
                    // "Yes" also brings later versions of the files nobody
                    // touched since the check-out: the text says so.
                    QStringLiteral("[はい]をクリックすると復号化されていないファイルを復元し、既にあるファイルのうちチェックアウトの後に変更されていないものだけを保存先の新しい内容に置き換えます。変更されたファイルに対しては上書きを行いません。") +
                    CRLF +
                    QStringLiteral("[いいえ]をクリックするとすべてのファイルに復元後上書き保存を行います。") +
                    CRLF + QStringLiteral("[キャンセル]をクリックすると、処理を中止します。"),
                platform::vbYesNoCancel | platform::vbQuestion, CaptionConfirm);
            if (answer == platform::vbYes)
                encodeType = QStringLiteral("003");
            else if (answer == platform::vbNo)
                encodeType = QStringLiteral("002");
            else
                return;
        }
        const CheckOutFiles before = FilesOf(checkout);
        EngineCall c = base;
        c.TargetName = save;
        c.SaveName = checkout;
        c.DoLHA = checkoutLHA;
        c.AfterDel = 0;
        c.EncodeType = encodeType;
        c.EncodeType2 = engineui::operationCode(P, true);
        if (!stillOurs(lock)) return;
        int16_t status = 0;
        // Files kept because they are there: those the user has not changed
        // since the check-out take what the save holds now.
        const bool merging = encodeType == QLatin1String("003") &&
                             (!MarkerFiles(checkout, AllCheckoutMarker).isEmpty() ||
                              !MarkerKeptFiles(checkout, AllCheckoutMarker).isEmpty());
        if (merging) {
            status = CheckOutMerging(c, checkout, save, *lock, run);
        } else {
            {
                CheckoutFilesReserved reserved;
                status = run(c);
            }
            // What the save holds (unchanged under the lock since the
            // check-out began): a check-in later finds out whether another
            // job has changed it since.
            const CheckOutFiles written = WrittenFiles(before, FilesOf(checkout));
            if (status == 0 && !WriteMarker(checkout, AllCheckoutMarker, SaveState(save, written), written))
                status = -1;
        }
        if (status == 0 || status == -1) {
            if (status == -1)
                stopMessage(bracketed(checkout) + QStringLiteral("にチェックアウトの記録を書き込めませんでした。") +
                            CRLF + QStringLiteral("ドライブが書き込み禁止かアクセスが許可されていません。"));
            RemoveMarker(checkout, SelectCheckoutMarker);
            status = 0;
            tellPassedOver(save);
        }
        PlayResultSound(DecodeSoundFor(status));
        if (status == 0) OpenDecodedFolder(checkout);
        return;
    }
    case ModeEncode: {
        const QString save = CheckDriveVolume(ReadRecordItem(record, ItemSave));
        if (save.isEmpty()) return;
        std::optional<SaveLock> lock;
        if (!takeSave(lock, save, QStringLiteral("暗号化"))) return;
        tellRecovery(recoverUnder(lock, QString(), save, base.Password));
        // The target is stored as the bare path, without a volume label.
        const QString target = ReadRecordItem(record, ItemTarget);
        if (!sourceThere(target)) return;
        if (!sourceNamesFit(target, !save.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive), P)) return;
        if (!passwordFits(save, base.Password)) return;
        ContainerGuard guard;
        if (guard.CheckSaveFile(save, &*lock) != 0) return;
        if (!stillOurs(lock)) {
            guard.leave();
            return;
        }
        EngineCall c = base;
        c.TargetName = target;
        c.SaveName = save;
        c.DoLHA = d(3) == 1;
        c.AfterDel = int16_t(d(5) * d(7));
        c.EncodeType = P.left(1);
        c.EncodeType2 = engineui::operationCode(P, false);
        const int16_t status = run(c);
        finishContainer(guard, lock, save, status);
        PlayResultSound(EncodeSoundFor(status));
        return;
    }
    case ModeDecode: {
        // Restores the save location into the target folder.
        const QString save = CheckDriveVolume(ReadRecordItem(record, ItemSave));
        if (save.isEmpty()) return;
        std::optional<SaveLock> lock;
        if (!takeSave(lock, save, QStringLiteral("復号化"))) return;
        tellRecovery(recoverUnder(lock, QString(), save, base.Password));
        if (!sourceThere(save) || !stillOurs(lock)) return;
        EngineCall c = base;
        c.TargetName = save;
        c.SaveName = ReadRecordItem(record, ItemTarget);
        c.DoLHA = checkoutLHA;
        c.AfterDel = 0;
        c.EncodeType = QString();
        c.EncodeType2 = engineui::operationCode(P, true);
        const int16_t status = run(c);
        PlayResultSound(DecodeSoundFor(status));
        if (status == 0) OpenDecodedFolder(c.SaveName);
        return;
    }
    case ModeBackup: {
        const QString source = style == 23 ? CheckDriveVolume(ReadRecordItem(record, ItemSave))
                                           : ReadRecordItem(record, ItemTarget);
        const QString backup = CheckDriveVolume(ReadRecordItem(record, ItemBackup));
        if (backup.isEmpty()) return;
        if (style == 23 && source.isEmpty()) return;  // the drive check said why
        // The backup is written; a save backed up is read, and no other
        // job may change it meanwhile.
        std::optional<SaveLock> lock, sourceLock;
        if (!takeSave(lock, backup, QStringLiteral("バックアップ"))) return;
        if (style == 23 && !takeSave(sourceLock, source, QStringLiteral("バックアップ"))) return;
        tellRecovery(recoverUnder(lock, QString(), backup, base.Password));
        if (style == 23) tellRecovery(recoverUnder(sourceLock, QString(), source, base.Password));
        if (!sourceThere(source)) return;
        if (!passwordFits(backup, base.Password)) return;
        ContainerGuard guard;
        if (guard.CheckSaveFile(backup, &*lock) != 0) return;
        if (!stillOurs(lock) || (style == 23 && !stillOurs(sourceLock))) {
            guard.leave();
            return;
        }
        EngineCall c = base;
        c.TargetName = source;
        c.SaveName = backup;
        c.DoLHA = d(3) == 1;
        c.AfterDel = 0;
        c.EncodeType = P.left(1) + P.mid(1, 1);
        c.EncodeType2 = engineui::operationCode(P, false);
        const int16_t status = run(c);
        finishContainer(guard, lock, backup, status);
        PlayResultSound(EncodeSoundFor(status));
        return;
    }
    case ModeEncryptWizard:
    case ModeDecryptWizard:
        showWizard(engine, mode, base.Password);
        return;
    case ModeSelectiveCheckOut: {
        const QString checkout = CheckDriveVolume(storedCheckout);
        if (checkout.isEmpty()) return;
        if (!services().picker) return;
        // A declined save location would show the folders of whatever the
        // current folder is.
        const QString save = CheckDriveVolume(ReadRecordItem(record, ItemSave));
        if (save.isEmpty() || !foldersApart(checkout, save)) return;
        std::optional<SaveLock> lock;
        if (!takeSave(lock, save, QStringLiteral("チェックアウト"))) return;
        if (!checkOutAllowed(lock, checkout, save, base.Password) || !sourceThere(save)) return;
        if (!checkoutNamesFit(checkout)) return;
        std::unique_ptr<CheckoutPicker> picker = services().picker();
        if (!picker) return;
        picker->SetFolderView(save);
        picker->showModal(ownerOf(f_));
        const QStringList chosen = picker->chosen();
        if (chosen.isEmpty() || !stillOurs(lock)) return;
        QString baseFolder = save;
        if (!baseFolder.endsWith(QLatin1Char('/')) && support::SupportClass1().CheckFolderExists(baseFolder))
            baseFolder += QLatin1Char('/');
        // The last folder's result decides the sound; the marker is written
        // once when any folder was checked out.
        const CheckOutFiles before = FilesOf(checkout);
        int16_t status = 0;
        bool anyDone = false;
        for (const QString& entry : chosen) {
            // The whole relative path: a shortened one could name another
            // folder.
            EngineCall c = base;
            c.TargetName = entry;
            QString relative = entry.mid(baseFolder.size());
            while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
            c.SaveName = joinPath(checkout, relative);
            c.DoLHA = checkoutLHA;
            c.AfterDel = 0;
            c.EncodeType = QStringLiteral("01");
            c.EncodeType2 = engineui::operationCode(P, true);
            {
                // Only the top of the check-out folder holds its own files.
                std::optional<CheckoutFilesReserved> reserved;
                if (relative.isEmpty()) reserved.emplace();
                status = run(c);
            }
            if (status == 0) anyDone = true;
        }
        const CheckOutFiles written = WrittenFiles(before, FilesOf(checkout));
        if (anyDone && !WriteMarker(checkout, SelectCheckoutMarker, SaveState(save, written), written))
            stopMessage(bracketed(checkout) + QStringLiteral("にチェックアウトの記録を書き込めませんでした。") +
                        CRLF + QStringLiteral("ドライブが書き込み禁止かアクセスが許可されていません。"));
        PlayResultSound(DecodeSoundFor(status));
        if (status == 0) OpenDecodedFolder(checkout);
        return;
    }
    default:
        return;
    }
}

int16_t TQInputbv::runEngine(EngineCall& call) {
    bool spoke = false;
    lastStatus_ = RunEngine(services().theEngine(), call, &spoke);
    // A stop is the user's own doing; every other failure is said, once.
    if (lastStatus_ != 0 && lastStatus_ != 25 && !spoke)
        stopMessage(bracketed(call.TargetName) + QStringLiteral("から") + bracketed(call.SaveName) +
                    QStringLiteral("への処理が正常に終了しませんでした。") + CRLF +
                    QStringLiteral("（エラー番号 ") + text(lastStatus_) + QStringLiteral("）"));
    return lastStatus_;
}

void TQInputbv::checkIn(const QString& record, const EngineCall& base) {
    const QString P = base.NoType;
    const QString save = CheckDriveVolume(ReadRecordItem(record, ItemSave));
    if (save.isEmpty()) return;
    // Without a check-out folder there is nothing to take back; the drive
    // check has said why.
    const QString checkout = CheckDriveVolume(ReadRecordItem(record, ItemCheckout));
    if (checkout.isEmpty()) return;
    if (!QFileInfo(checkout).isDir()) {
        missingMessage(checkout);
        return;
    }
    if (!foldersApart(checkout, save)) return;
    const bool container = save.endsWith(QLatin1String(".AF9"), Qt::CaseInsensitive);
    std::optional<SaveLock> lock;
    if (!takeSave(lock, save, QStringLiteral("チェックイン"))) return;

    // What a check-in cut short left is mended first; one whose container
    // was already written is done.
    const CutShortCheckIn before = recoverUnder(lock, checkout, save, base.Password);
    if (before.running) {
        tellRecovery(before, QStringLiteral("処理を中止します。"));
        PlayResultSound(4);
        return;
    }
    if (!before.workCopiesLeft.isEmpty()) {
        tellRecovery(before, QStringLiteral("処理を中止します。"));
        PlayResultSound(4);
        return;
    }
    if (before.checkInDone || before.endedWithEdits) {
        tellRecovery(before);
        return;
    }
    if (!before.lines.isEmpty()) {
        QStringList lines = before.lines;
        if (before.found) lines << QStringLiteral("チェックインをもう一度行います。");
        platform::msgBox(lines.join(CRLF), platform::vbOKOnly | platform::vbInformation,
                         QStringLiteral("操作上の注意"));
    }

    if (!HoldsUserFiles(checkout)) {
        stopMessage(QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) +
                    QStringLiteral("にチェックインするファイルがありません。") + CRLF +
                    QStringLiteral("処理を中止します。"));
        return;
    }
    // A marker that names files an earlier check-in could not take back
    // stands for no whole check-out.
    const bool partial = !MarkerKeptFiles(checkout, AllCheckoutMarker).isEmpty();
    const bool all = HasMarker(checkout, AllCheckoutMarker) && !partial;
    const bool select = HasMarker(checkout, SelectCheckoutMarker);
    // A container is rebuilt from the check-out folder alone: it is
    // replaced only by a check-out that was completed.
    if (container && QFileInfo(save).isFile() && !all && !select) {
        stopMessage(QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) +
                    QStringLiteral("には、最後まで完了したチェックアウトがありません。") + CRLF +
                    QStringLiteral("このままチェックインすると") + bracketed(save) +
                    QStringLiteral("の内容が失われるため、処理を中止します。") + CRLF +
                    (partial ? QStringLiteral("もう一度チェックアウトを行い、[はい]を選んで下さい。") +
                                   QStringLiteral("チェックアウトフォルダに残っているファイルはそのまま残ります。")
                             : QStringLiteral("もう一度チェックアウトを行って下さい。")));
        return;
    }
    // The check-in writes the check-out folder over the save: changes that
    // another job made to the save after the check-out would be lost. (A
    // check-in cut short changed the save itself; it is run again.)
    if (!before.found && SaveChangedSinceCheckOut(checkout, save)) {
        stopMessage(bracketed(save) + QStringLiteral("は、チェックアウトの後に変更されています") +
                    QStringLiteral("（別のコンピュータや、もう一つのプログラムからのチェックインなど）。") + CRLF +
                    QStringLiteral("このままチェックインするとその変更が失われるため、処理を中止します。") + CRLF +
                    QStringLiteral("もう一度チェックアウトを行い、[はい]を選んでチェックアウトフォルダにないファイルを") +
                    QStringLiteral("取り込んでから、チェックインして下さい。"));
        return;
    }
    if (!passwordFits(save, base.Password, true)) return;
    if (!sourceNamesFit(checkout, !container, P, false) || !checkoutNamesFit(checkout)) return;
    // A file of the save that became a folder in the check-out folder (or a
    // folder that became a file) would keep its old record under the same
    // name: no restore could make both. The old one goes, once the new one
    // is checked in and the user agreed.
    const QList<TurnedItem> turned = container ? QList<TurnedItem>() : turnedItems(checkout, save);
    if (!turned.isEmpty()) {
        QStringList names;
        for (const TurnedItem& t : turned) names << t.path.mid(engine::drivers::trimSlash(save).size() + 1);
        const int answer = platform::msgBox(
            QStringLiteral("チェックアウトフォルダ") + bracketed(checkout) +
                QStringLiteral("で、ファイルからフォルダに、またはフォルダからファイルに変わった項目があります。") + CRLF +
                names.join(CRLF) + CRLF + QStringLiteral("保存先") + bracketed(save) +
                QStringLiteral("にある同じ名前の以前の項目は、チェックインの後に削除します。") + CRLF +
                QStringLiteral("[いいえ]をクリックすると、処理を中止します。"),
            platform::vbYesNo | platform::vbQuestion, CaptionConfirm);
        if (answer != platform::vbYes) return;
    }
    // A folder of the container that is now a link would be left out of
    // the new container: nothing is checked in until the user decides.
    if (const QStringList links = container && QFileInfo(save).isFile() ? linksOverStoredFolders(checkout, save)
                                                                        : QStringList();
        !links.isEmpty()) {
        stopMessage(QStringLiteral("チェックアウトフォルダの次のフォルダは、リンクに置き換わっています。") + CRLF +
                    links.join(CRLF) + CRLF + QStringLiteral("リンクの先はチェックインしないため、このままでは保存先") +
                    bracketed(save) + QStringLiteral("にあるこのフォルダの内容が失われます。") + CRLF +
                    QStringLiteral("保存先の内容はそのまま残しています。リンクをフォルダに戻すか、") +
                    QStringLiteral("このフォルダの内容が不要な場合はリンクを削除してから、もう一度行って下さい。") + CRLF +
                    QStringLiteral("処理を中止します。"));
        PlayResultSound(4);
        lastStatus_ = 10;
        return;
    }
    // Mirroring deletes from the save what the check-out folder lacks: only
    // after a full check-out, and never when an earlier check-in may have
    // removed files from the folder already.
    const QString marker = all && !select && !before.found ? QStringLiteral("1") : QStringLiteral("0");
    // Files written after the check-out behind an old time would be taken
    // for their saves and go with the check-out folder.
    if (const QStringList untouched = container ? QStringList() : TouchFilesWrittenBehindTheirTime(checkout);
        !untouched.isEmpty()) {
        stopMessage(QStringLiteral("次のファイルはチェックアウトの後に変更されていますが、") +
                    QStringLiteral("チェックインのために更新日時を変更できません。") + CRLF +
                    untouched.mid(0, 10).join(CRLF) + CRLF +
                    QStringLiteral("ファイルが書き込み禁止になっていないか確認して下さい。処理を中止します。"));
        return;
    }

    ContainerGuard guard;
    if (!stillOurs(lock) || guard.CheckSaveFile(save, &*lock) != 0) return;
    ReachedStep("aside");
    if (!stillOurs(lock)) {
        tellLeftAside(guard.leave());
        return;
    }
    // The copies the deletion stage wipes carry the note's token.
    const QString token = NewWorkToken();
    const platform::FileIdentity replaced =
        guard.asidePath().isEmpty() ? platform::FileIdentity() : platform::identityOfName(guard.asidePath());
    if (!WriteCheckinNote(checkout, token, replaced)) {
        stopMessage(bracketed(checkout) + QStringLiteral("に書き込めません。") + CRLF +
                    QStringLiteral("ドライブが書き込み禁止かアクセスが許可されていません。"));
        return;
    }
    // Held while the check-in runs, and let go by the kernel should it die:
    // another copy that gets at the save (its lock file removed meanwhile)
    // then sees a check-in that runs, not one cut short.
    const platform::FileLock running(joinPath(checkout, CheckinRunningNote), platform::FileLock::TryExclusive);
    EngineCall c = base;
    c.TargetName = checkout;
    c.SaveName = save;
    c.DoLHA = DigitValue(P, 3) == 1;
    c.AfterDel = int16_t(6 + DigitValue(P, 5));
    c.EncodeType = P.left(1) + marker;
    c.EncodeType2 = engineui::operationCode(P, false);
    int16_t status = 0;
    {
        CheckoutFilesReserved reserved;
        engine::MainModule::WorkNameToken = token;
        struct Forget {
            ~Forget() { engine::MainModule::WorkNameToken.clear(); }
        } forget;
        status = runEngine(c);
    }
    ReachedStep("written");
    if (!stillOurs(lock)) {
        // Another copy may work on the save now: nothing more is changed.
        tellLeftAside(guard.leave());
        lastStatus_ = status == 0 ? int16_t(10) : status;
        return;
    }
    // A container that the job did not leave whole, or at all, never takes
    // the old one's place.
    if (container && (status == 0 || status == 50) && !ContainerIsWhole(save)) {
        // Only a container that was read and found incomplete is said to
        // be one; one that cannot be read (the drive went away) is not
        // known to be either.
        QFile in(save);
        const bool read = in.open(QIODevice::ReadOnly) && in.read(1).size() == 1;
        stopMessage(read ? bracketed(save) + QStringLiteral("が正しく作成されませんでした。") + CRLF +
                               QStringLiteral("以前の内容のまま残します。")
                         : bracketed(save) + QStringLiteral("を読み取って確認できませんでした。") +
                               QStringLiteral("ドライブが取り外されたか、使えなくなった可能性があります。") + CRLF +
                               QStringLiteral("ドライブの状態を確認してから、もう一度チェックインを行って下さい") +
                               QStringLiteral("（保存されている内容を確かめてから続きを行います）。"));
        status = 10;
    }
    // Copies the deletion stage moved aside and could not remove: wiped
    // now; the note keeps their token while any is left.
    QStringList copiesLeft;
    WipeCheckinWorkCopies(checkout, token, copiesLeft);
    if (!copiesLeft.isEmpty())
        stopMessage(QStringLiteral("次のファイルは、チェックイン済みのファイルを消去するために作成したコピーですが、削除できませんでした。") +
                    CRLF + copiesLeft.join(CRLF) + CRLF +
                    QStringLiteral("ファイルとしてチェックインされないよう、手動で削除して下さい。"));
    const auto removeNote = [&] {
        if (copiesLeft.isEmpty()) RemoveMarker(checkout, CheckinRunningNote);
    };
    if (status == 0 || status == 50) {
        // The save holds the check-out (50: only removing the checked-in
        // files failed). The folder no longer is a whole check-out.
        guard.finish(0);
        const QStringList left = removeTurned(turned);
        if (!left.isEmpty())
            stopMessage(QStringLiteral("保存先の次の項目を削除できませんでした。") + CRLF + left.join(CRLF) + CRLF +
                        QStringLiteral("このままでは復元できないため、手動で削除して下さい。"));
        RemoveMarker(checkout, SelectCheckoutMarker);
        RemoveMarker(checkout, AllCheckoutMarker);
        // 50: files the check-in could not take back (one it could not
        // delete, one edited while it ran) stay. The folder holds no whole
        // check-out any more, but the next check-out must keep them: a
        // marker names them, and the check-out then asks and keeps them.
        if (status == 50) {
            const QStringList kept = FilesOf(checkout).keys();
            QStringList paths;
            for (const QString& k : kept) paths << joinPath(checkout, k);
            if (!kept.isEmpty() && !WriteMarker(checkout, AllCheckoutMarker, SaveState(save), {}, kept))
                stopMessage(bracketed(checkout) + QStringLiteral("にチェックアウトの記録を書き込めませんでした。") + CRLF +
                            QStringLiteral("チェックアウトフォルダに残っている次のファイルは、") +
                            QStringLiteral("チェックアウトの前に別のフォルダに移動して下さい。") + CRLF + paths.join(CRLF));
            else if (!kept.isEmpty())
                platform::msgBox(QStringLiteral("次のファイルは、チェックアウトフォルダ") + bracketed(checkout) +
                                     QStringLiteral("に残っています。") + CRLF + paths.mid(0, 20).join(CRLF) +
                                     (paths.size() > 20 ? CRLF + QStringLiteral("ほか ") +
                                                              QString::number(paths.size() - 20) + QStringLiteral(" 件")
                                                        : QString()) +
                                     CRLF +
                                     QStringLiteral("もう一度チェックアウトを行い[はい]を選ぶと、これらのファイルはそのまま残り、") +
                                     QStringLiteral("ほかのファイルが保存先から復元されます。"),
                                 platform::vbOKOnly | platform::vbInformation, QStringLiteral("操作上の注意"));
        }
        removeNote();
        // The folder the check-in emptied goes, as when it held no markers.
        QDir().rmdir(checkout);
    } else {
        const QString aside = guard.asidePath();
        guard.finish(status);
        // The old container could not go back (the drive went away as the
        // new one took its place): the note stays, and the next run
        // decides by contents which of the two holds the check-out.
        const bool unsettled = !aside.isEmpty() && QFileInfo::exists(aside);
        if (!unsettled) {
            RenewCheckOutState(checkout, save);
            removeNote();
        }
        if (status == 20)
            stopMessage(QStringLiteral("保存先") + bracketed(save) +
                        QStringLiteral("のドライブの容量が足りないため、チェックインできませんでした。") + CRLF +
                        QStringLiteral("チェックインできなかったファイルは、チェックアウトフォルダ") + bracketed(checkout) +
                        QStringLiteral("に残っています。空き容量を増やしてから、もう一度行って下さい。"));
    }
    lastStatus_ = status;
    PlayResultSound(EncodeSoundFor(status));
}

void TQInputbv::EditEncodeTit(int index) {
    if (!services().editor) return;
    mainwin::FormIOScope io(f_);
    const TitleRecord row = f_.titles.master.at(index);
    const QString record = row.SubItems(library::ProtectedFolderRecord);
    QString key = row.SubItems(library::FolderKey);

    std::unique_ptr<FolderTitleEditor> ed = services().editor();
    if (!ed) return;
    const FolderEditorValues old = ValuesFromRecord(row.Text, record);
    ed->setValues(old);
    ed->setEditing();
    const QString oldPassword = old.Text2;
    ed->setDoChange(false);
    ed->setCaption(ed->caption() + QStringLiteral("の編集"));
    ed->showModal(ownerOf(f_));
    if (!(ed->DoChange() && ed->Doregist())) return;

    FolderEditorValues v = ed->values();
    if (v.Text2 != oldPassword) {
        const int answer = platform::msgBox(
            QStringLiteral("パスワードが変更されています。") + CRLF +
                QStringLiteral("パスワード変更処理はターゲットフォルダの全体容量の２倍以上必要になります。") +
                CRLF +
                QStringLiteral("処理を続行しますか？　キャンセルを押すと以前のパスワードを復活します。"),
            platform::vbYesNo | platform::vbQuestion, CaptionConfirm);
        if (answer != platform::vbYes || !Reencrypt(v, oldPassword)) v.Text2 = oldPassword;
    }
    f_.titles.master.removeAt(index);
    QString name;
    SetEncodeTitle(key, name, v);
    mainwin::TQ5Form2BV(f_).SortListItem(f_.titles.tree.selectedKey());
    f_.titles.setChanged(true);
    confirmSave();
}

namespace {

// The files of a save folder, sorted, and the size of the largest.
QStringList saveFiles(const QString& save, int64_t& largest) {
    QStringList files;
    largest = 0;
    QDirIterator it(save, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
        largest = std::max<int64_t>(largest, it.fileInfo().size());
    }
    files.sort();
    return files;
}

QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

QString megabytes(int64_t bytes) { return QString::number((bytes + 1048575) / 1048576); }


}  // namespace

bool TQInputbv::Reencrypt(const FolderEditorValues& v, const QString& oldPassword) {
    const QString save = engine::drivers::trimSlash(v.Text7);
    // The save is rebuilt from what it holds now: no other job may change
    // it until the new data has taken its place.
    std::optional<SaveLock> saveLock;
    if (!takeSave(saveLock, save, QStringLiteral("パスワードの変更"))) return false;
    tellRecovery(recoverUnder(saveLock, QString(), save, oldPassword));
    // The change works under names beside the save; an item still there
    // after the recovery is not this program's, and would be replaced.
    QStringList taken;
    for (const char* work : {".new", ".old", ".old.del"}) {
        const QString path = save + QLatin1String(work);
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) taken << path;
    }
    if (!taken.isEmpty()) {
        stopMessage(QStringLiteral("次の項目があるため、パスワードを変更できません。") + CRLF + taken.join(CRLF) + CRLF +
                    QStringLiteral("名前を変更するか移動してから、もう一度変更して下さい。") + CRLF +
                    QStringLiteral("暗号化済みのデータは以前のパスワードのまま残っています。"));
        return false;
    }
    // Every copy of the program changes passwords in the same work folders,
    // and each change wipes what it finds there first: one change runs at a
    // time. Only a change running elsewhere stops this one: a lock file that
    // cannot be made stops nothing, the change then fails where it cannot
    // write.
    const platform::FileLock lock(ReencryptLockPath(), platform::FileLock::TryExclusive);
    if (lock.heldElsewhere()) {
        stopMessage(QStringLiteral("他のプログラムで保護フォルダのパスワードを変更しています。") + CRLF +
                    QStringLiteral("その処理が終わってから、もう一度変更して下さい。") + CRLF +
                    QStringLiteral("暗号化済みのデータは以前のパスワードのまま残っています。"));
        return false;
    }
    FolderEngine& engine = services().theEngine();
    const QString root = services().workRoot();
    const QString encodedFolder = root + QStringLiteral("encode/");
    const QString result = v.Option1F ? encodedFolder + QStringLiteral("encode.af9") : encodedFolder;

    // The deciphered files live in the memory work folder, never on the
    // disk: an N-type save folder one record at a time, each re-encrypted
    // and wiped before the next; an F-type container as a whole.
    int64_t largest = 0;
    const QStringList records = v.Option1F ? QStringList() : saveFiles(save, largest);
    if (v.Option1F) largest = QFileInfo(save).size();
    const QString memory = platform::memoryWorkFolder();
    QString plain = memory + QStringLiteral("/reencrypt");
    const QString disk = root + QStringLiteral("Decode");
    const int64_t free = services().freeBytes ? services().freeBytes(memory) : platform::driveFreeBytes(memory);
    if (free >= 0 && largest > free) {
        const int answer = platform::msgBox(
            QStringLiteral("メモリ上の作業フォルダの空きが足りません（必要 約") + megabytes(largest) +
                QStringLiteral(" MB、空き ") + megabytes(free) + QStringLiteral(" MB）。") + CRLF +
                QStringLiteral("復号化したファイルをディスク上の作業フォルダ [") + disk +
                QStringLiteral("] に一時的に作成して続行しますか？") + CRLF +
                QStringLiteral("使用後に上書き消去しますが、ディスクの種類によっては内容が残る可能性があります。") +
                CRLF + QStringLiteral("［いいえ］を押すとパスワードは変更しません。"),
            platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2, CaptionConfirm);
        if (answer != platform::vbYes) return false;
        plain = disk;
    }
    QString plainFolder = plain + QLatin1Char('/');
    // Leftovers of an earlier run would be encrypted into the new data.
    wipeTree(plain);
    wipeTree(encodedFolder);

    bool ok = false;
    try {
        const auto decode = [&](const QString& target) {
            EngineCall dec;
            dec.TargetName = target;
            dec.SaveName = plainFolder;
            dec.Password = oldPassword;
            dec.EncodeType = QStringLiteral("0");
            dec.EncodeType2 = text(v.Option1F ? 3 : 1);
            return RunEngine(engine, dec);
        };
        const auto encode = [&](const QString& target, const QString& to) {
            EngineCall enc;
            enc.TargetName = target;
            enc.SaveName = to;
            enc.Password = v.Text2;
            enc.DoLHA = v.Check3 != 0;
            enc.AfterDel = 2;
            enc.EncodeType = QStringLiteral("0");
            enc.EncodeType2 = text(v.Option1F ? 2 : 0);
            return RunEngine(engine, enc);
        };
        const auto build = [&]() -> int16_t {
        int16_t status = 0;
        if (v.Option1F) {
            status = decode(save);
            ReachedStep("deciphered");
            if (status == 0) status = encode(plainFolder, result);
        } else {
            QDir().mkpath(encodedFolder);
            for (const QString& record : records) {
                QString folder = QFileInfo(record.mid(save.size() + 1)).path();
                // With its trailing "/": the engine makes the folder and
                // writes the record into it under its own name.
                folder = folder == QLatin1String(".") ? encodedFolder
                                                      : joinPath(encodedFolder, folder) + QLatin1Char('/');
                status = decode(record);
                ReachedStep("deciphered");
                const QStringList pieces = filesBelow(plain);
                // A record that gives back nothing would be lost with the
                // old save data.
                if (status == 0 && pieces.isEmpty() && record.endsWith(QStringLiteral(".an9"), Qt::CaseInsensitive))
                    status = 1;
                for (const QString& piece : pieces) {
                    if (status != 0) break;
                    status = encode(piece, folder);
                }
                wipeTree(plain);
                if (status != 0) break;
            }
        }
        return status;
        };
        int16_t status = build();
        // Compressed records give back more than the save's size: the memory
        // work folder may have been too small, though the room looked enough.
        if (status != 0 && status != 25 && plain != disk && SaveIsCompressed(save)) {
            wipeTree(plain);
            wipeTree(encodedFolder);
            const int answer = platform::msgBox(
                QStringLiteral("保存先") + bracketed(save) +
                    QStringLiteral("は圧縮されているため、復号化したファイルがメモリ上の作業フォルダに収まらなかった可能性があります。") +
                    CRLF + QStringLiteral("復号化したファイルをディスク上の作業フォルダ [") + disk +
                    QStringLiteral("] に一時的に作成して、もう一度行いますか？") + CRLF +
                    QStringLiteral("使用後に上書き消去しますが、ディスクの種類によっては内容が残る可能性があります。") +
                    CRLF + QStringLiteral("［いいえ］を押すとパスワードは変更しません。"),
                platform::vbYesNo | platform::vbExclamation | platform::vbDefaultButton2, CaptionConfirm);
            if (answer == platform::vbYes) {
                plain = disk;
                plainFolder = plain + QLatin1Char('/');
                status = build();
            }
        }
        if (status == 0) {
            // The old save data goes only once the new data is in place.
            const QString fresh = engine::drivers::trimSlash(result);
            const QString incoming = save + QStringLiteral(".new");
            const QString outgoing = save + QStringLiteral(".old");
            const QString removing = outgoing + QStringLiteral(".del");
            // Each item is recorded in the save's lock file before it is
            // made or moved under a work name: a change cut short is undone
            // on those alone.
            SaveLock& held = *saveLock;
            bool staged = stillOurs(saveLock) && held.recordMade(incoming, platform::identityOfName(fresh));
            staged = staged && moveAny(fresh, incoming);
            const platform::FileIdentity made = platform::identityOfName(incoming);
            if (staged && made != platform::identityOfName(fresh)) staged = held.recordMade(incoming, made);
            ReachedStep("new made");
            const platform::FileIdentity old = platform::identityOfName(save);
            if (staged && stillOurs(saveLock) && held.recordMade(outgoing, old) && held.recordMade(removing, old) &&
                !QFileInfo::exists(outgoing) && QDir().rename(save, outgoing)) {
                ReachedStep("old moved");
                if (stillOurs(saveLock) && QDir().rename(incoming, save)) {
                    ReachedStep("swapped");
                    // Renamed first: a removal cut short leaves a name that
                    // says the data in it is not whole.
                    if (stillOurs(saveLock)) {
                        RemoveAny(QDir().rename(outgoing, removing) ? removing : outgoing);
                        held.forgetMade(outgoing);
                        if (!QFileInfo::exists(removing)) held.forgetMade(removing);
                    }
                    held.forgetMade(incoming);  // the save now
                    ok = true;
                } else if (::renameat2(AT_FDCWD, QFile::encodeName(outgoing).constData(), AT_FDCWD,
                                       QFile::encodeName(save).constData(), RENAME_NOREPLACE) == 0) {
                    // Back under its name, over nothing that may have come
                    // there meanwhile.
                    held.forgetMade(outgoing);
                    held.forgetMade(removing);
                }
            }
            if (!ok && platform::identityOfName(incoming) == made) {
                RemoveAny(incoming);
                held.forgetMade(incoming);
            }
        }
    } catch (...) {
        wipeTree(plain);
        wipeTree(encodedFolder);
        throw;
    }
    wipeTree(plain);
    wipeTree(encodedFolder);
    if (!ok)
        platform::msgBox(QStringLiteral("パスワードの変更が出来ませんでした。") + CRLF +
                             QStringLiteral("暗号化済みのデータは以前のパスワードのまま残っています。"),
                         platform::vbOKOnly | platform::vbExclamation, CaptionStop);
    return ok;
}

void InstallProtectedFolders() {
    if (!services().editor) services().editor = MakeBVFrm01;
    if (!services().picker) services().picker = MakeBVFrm03;
    mainwin::Form2Neighbours& nb = mainwin::neighbours();
    nb.ExtentionEncode = [](int16_t index) {
        TQInputbv(mainwin::Form2::instance()->state()).ExtentionEncode(index);
    };
    nb.OffersExtentionEncode = [](int16_t index) { return TQInputbv::OffersEntry(index); };
    nb.EditEncodeTit = [](int index) {
        TQInputbv(mainwin::Form2::instance()->state()).EditEncodeTit(index);
    };
}

}  // namespace protect
