#include "tools/paperbackup/hard_backup.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/staged_file.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "tools/paperbackup/key_bitmap.h"
#include "tools/paperbackup/key_scan.h"
#include "tools/paperbackup/staged_key_record.h"

namespace paperbackup {

const QString HardBackup::TemplateText = QStringLiteral(
    "[Oskavel.bmp]ファイルが見つからないか、不正です。\r\n"
    "アーカイブより復元して、インストールフォルダへコピーしてください。");
const QString HardBackup::TemplateCaption = QStringLiteral("再インストール");
const QString HardBackup::BitmapWriteText = QStringLiteral("ファイルが書き込めませんでした。");
const QString HardBackup::KeyWriteText = QStringLiteral(
    "キーファイルが復元できませんでした。\r\n"
    "キーファイルの保存先にあるメディアの状態を確認してください。");
const QString HardBackup::FailureCaption = QStringLiteral("処理中止");
const QString HardBackup::ScanUnreadableText =
    QStringLiteral("ビットマップファイルが読み込めませんでした。");
const QString HardBackup::ScanInvalidText = QStringLiteral(
    "指定されたファイルは、４６０×４６０で２５６色のビットマップファイルではありません。\r\n"
    "スキャンしたデータを４６０×４６０で２５６色のビットマップファイルにしてください。");
const QString HardBackup::ScanNotReadText = QStringLiteral(
    "スキャンしたデータからキーを正しく読み取れませんでした。キーファイルは作成していません。\r\n"
    "用紙をまっすぐに置き、印刷された黒い枠が全部入るように枠の少し外側で切り取って、"
    "４６０×４６０で２５６色のビットマップファイルにしてください。"
    "かすれや汚れがある場合は、濃くはっきりとスキャンし直してください。");

const QString HardBackup::CheckCodePrompt = QStringLiteral(
    "印刷したページのキーの横にある確認コード（英数字１２文字）を入力してください。\r\n"
    "確認コードが印刷されていない古いページの場合は、空欄のまま OK を押してください。");
const QString HardBackup::MarkedCheckCodePrompt = QStringLiteral(
    "印刷したページのキーの横にある確認コード（英数字１２文字）を入力してください。");
const QString HardBackup::CheckCodeRequiredText = QStringLiteral(
    "このページには確認コードが印刷されています。確認コードを入力しないとキーファイルは復元できません。\r\n"
    "キーの横に印刷された確認コード（英数字１２文字）を入力してください。");
const QString HardBackup::CheckCodeCaption = QStringLiteral("確認コードの入力");
const QString HardBackup::CheckCodeFormatText = QStringLiteral(
    "確認コードは英数字１２文字です。印刷されたとおりに入力してください。");
const QString HardBackup::CheckCodeMismatchText = QStringLiteral(
    "入力された確認コードが、スキャンしたデータから読み取ったキーと一致しません。"
    "キーファイルは作成していません。\r\n"
    "汚れやかすれのためにキーが正しく読み取れていない可能性があります。"
    "用紙の汚れを確認して、スキャンし直してください。\r\n"
    "確認コードを入力し直す場合は［再試行］を押してください。");
const QString HardBackup::UnverifiedText = QStringLiteral(
    "このページには確認コードがないため、読み取ったキーが正しいかどうか確認できませんでした。\r\n"
    "キーは指定された場所には保存せず、次のファイルに保存しました。\r\n");
const QString HardBackup::UnverifiedTail = QStringLiteral(
    "\r\nこのキーでライブラリが開けることを確かめてから、キーファイルとして使用してください。");
const QString HardBackup::UnverifiedCaption = QStringLiteral("キーを確認できません");

namespace {

// Letters and digits of the check code: no I, L, O or U.
constexpr char CheckAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int CheckLength = 12;

enum class Check { Verified, Unverified, Refused };

// Asks for the page's check code until it matches the key, is left empty
// on a page without one, or the user gives up. A page that carries a code
// (marked) is never left unverified.
Check askCheckCode(const QByteArray& key, bool marked) {
    const QString expected = HardBackup::NormalizedCheckCode(HardBackup::CheckCode(key));
    for (;;) {
        const std::optional<QString> typed = platform::dialogs().inputBox(
            marked ? HardBackup::MarkedCheckCodePrompt : HardBackup::CheckCodePrompt,
            HardBackup::CheckCodeCaption, QString());
        if (!typed) return Check::Refused;
        const QString code = HardBackup::NormalizedCheckCode(*typed);
        if (code.isEmpty() && marked) {
            platform::msgBox(HardBackup::CheckCodeRequiredText, platform::vbExclamation,
                             HardBackup::CheckCodeCaption);
            continue;
        }
        if (code.isEmpty()) return Check::Unverified;
        if (code.size() != CheckLength) {
            platform::msgBox(HardBackup::CheckCodeFormatText, platform::vbExclamation,
                             HardBackup::CheckCodeCaption);
            continue;
        }
        if (code == expected) return Check::Verified;
        if (platform::msgBox(HardBackup::CheckCodeMismatchText,
                             platform::vbRetryCancel | platform::vbExclamation,
                             HardBackup::FailureCaption) != platform::vbRetry)
            return Check::Refused;
    }
}

const QByteArray KeyMarker = QByteArrayLiteral("-KY5-");

bool readAll(const QString& path, QByteArray& bytes) {
    // Only a regular file: a named pipe would wait for a writer and a
    // device (/dev/zero) never end.
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

// A 460 x 460 bitmap of one-byte pixels is about 210 KB whatever its header
// and palette; a file far larger than this is no scan of a key page and is
// not read into memory.
constexpr qint64 ScanLimit = 64 * 1024 * 1024;

// The file replaced as a whole, private (0600) whatever an older one had:
// both files this class writes hold the key. Through a symbolic link the
// linked file is replaced and the link stays (the library's key is often
// a link into a synced folder).
bool writeSecret(const QString& path, const QByteArray& bytes) {
    const QString target = platform::linkTarget(path);
    // A link that cannot be followed would be replaced, the key it names
    // kept old.
    if (platform::isSymLink(target)) return false;
    // Its staged copy is recorded before it is made, so that the next
    // start wipes it should this run be killed before the rename; the
    // record outlives the staged file.
    StagedKeyRecord record;
    platform::StagedFile out(target);
    out.setWipeOnDiscard(true);
    out.setNameRecorder([&record](const QString& staged) { return record.Record(staged); });
    return out.create(0600, platform::StagedFile::AlwaysNewMode) &&
           out.write(bytes.constData(), size_t(bytes.size())) && out.finish() && out.commit();
}

struct Wiped {
    QByteArray& bytes;
    ~Wiped() { bytes.fill('\0'); }
};

}  // namespace

QString HardBackup::BitChanger(int value) { return KeyBitmap::BitChanger(value); }

QString HardBackup::CheckCode(const QByteArray& key) {
    const QByteArray hash =
        QCryptographicHash::hash(key.left(KeyBitmap::KeyBytes), QCryptographicHash::Sha256);
    // Five bits of the hash for each character, from its first byte on.
    QString code;
    quint32 bits = 0;
    int held = 0, next = 0;
    while (code.size() < CheckLength + CheckLength / 4 - 1) {
        if (held < 5) {
            bits = (bits << 8) | uint8_t(hash[next++]);
            held += 8;
        }
        held -= 5;
        if (code.size() % 5 == 4) code += QLatin1Char('-');
        code += QLatin1Char(CheckAlphabet[(bits >> held) & 31]);
    }
    return code;
}

namespace {

// What an input method gives for the hyphen between the groups: the long
// vowel mark "ー" (full and half width), dashes, minus signs and lines.
bool hyphenLike(QChar c) {
    if (c == QLatin1Char('-') || c.category() == QChar::Punctuation_Dash) return true;
    switch (c.unicode()) {
    case 0x30FC:  // ー katakana long vowel mark
    case 0xFF70:  // ｰ its half-width form
    case 0x2212:  // − minus sign
    case 0x2043:  // ⁃ hyphen bullet
    case 0x02D7:  // ˗ modifier minus
    case 0x2500:  // ─ box drawing line
    case 0x2501:  // ━ heavy box drawing line
    case 0x2574:  // ╴ half line
    case 0x2576:  // ╶ half line
    case 0x23AF:  // ⎯ horizontal line extension
    case 0x207B:  // ⁻ superscript minus
    case 0x208B:  // ₋ subscript minus
        return true;
    default:
        return false;
    }
}

}  // namespace

QString HardBackup::NormalizedCheckCode(const QString& typed) {
    QString code;
    for (QChar c : typed.normalized(QString::NormalizationForm_KC).toUpper()) {
        // Invisible characters that pasted text brings along (zero-width
        // space and joiners, direction marks, word joiner) are no part of it.
        if (c.isSpace() || c.category() == QChar::Other_Format || hyphenLike(c)) continue;
        if (c == QLatin1Char('O')) c = QLatin1Char('0');
        if (c == QLatin1Char('I') || c == QLatin1Char('L')) c = QLatin1Char('1');
        code += c;
    }
    return code;
}

QString HardBackup::UnverifiedPath(const QString& keyPath) {
    QString stem = keyPath, extension;
    const QString name = QFileInfo(keyPath).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        extension = name.mid(dot);
        stem.chop(extension.size());
    }
    const QString mark = QStringLiteral("(未確認");
    QString candidate = stem + mark + QLatin1Char(')') + extension;
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = stem + mark + QString::number(n) + QLatin1Char(')') + extension;
    return candidate;
}

QString HardBackup::TemplatePath() {
    const QString folder = platform::programFolder();
    const QString name = QStringLiteral("oskavel.bmp");
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + entry;
    return folder + QLatin1Char('/') + name;
}

bool HardBackup::EncodeBitmap(QByteArray& key, const QString& templatePath,
                              const QString& outputPath) {
    QByteArray bytes = key.left(KeyBitmap::KeyBytes);
    Wiped wipeBytes{bytes};
    key.fill('\0');
    key.clear();

    QByteArray templ;
    const bool read = readAll(templatePath, templ);
    const std::optional<KeyBitmap::Layout> layout =
        read ? KeyBitmap::ParseLayout(templ) : std::nullopt;
    if (!read || templ.size() < KeyBitmap::TemplateMinimum || !layout ||
        layout->pixelOffset != KeyBitmap::HeaderBytes) {
        platform::msgBox(TemplateText, platform::vbCritical, TemplateCaption);
        return true;
    }

    QByteArray pixels = KeyBitmap::DrawPixels(bytes, *layout);
    Wiped wipePixels{pixels};
    QByteArray file = KeyBitmap::Compose(templ, pixels);
    Wiped wipeFile{file};
    // The bitmap is written only when it reads back as this very key: a
    // template whose colours the reader cannot tell apart would give a
    // paper backup that restores nothing.
    KeyScan::Result readBack = KeyScan::Read(file);
    const bool readsBack = readBack.outcome == KeyScan::Outcome::Read && readBack.key == bytes;
    readBack.key.fill('\0');
    if (!readsBack) {
        platform::msgBox(TemplateText, platform::vbCritical, TemplateCaption);
        return true;
    }
    if (!writeSecret(outputPath, file)) {
        platform::msgBox(BitmapWriteText, platform::vbExclamation, FailureCaption);
        return true;
    }
    return false;
}

bool HardBackup::DecodeBitmap(const QString& scanPath, const QString& keyPath) {
    QByteArray scan;
    Wiped wipeScan{scan};
    const QFileInfo info(scanPath);
    if (info.isFile() && info.size() > ScanLimit) {
        platform::msgBox(ScanInvalidText, platform::vbExclamation, FailureCaption);
        return true;
    }
    if (!readAll(scanPath, scan)) {
        platform::msgBox(ScanUnreadableText, platform::vbExclamation, FailureCaption);
        return true;
    }
    KeyScan::Result read = KeyScan::Read(scan, [] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    });
    if (read.outcome != KeyScan::Outcome::Read) {
        // No key file is written from a scan that does not read cleanly: a
        // wrong key would only show when it no longer opens the library.
        platform::msgBox(read.outcome == KeyScan::Outcome::NotABitmap ? ScanInvalidText : ScanNotReadText,
                         platform::vbExclamation, FailureCaption);
        return true;
    }
    const Check check = askCheckCode(read.key, read.marked);
    QByteArray file = KeyMarker + read.key;
    read.key.fill('\0');
    Wiped wipeFile{file};
    if (check == Check::Refused) return true;
    // A key that was not verified never takes the key file's place.
    const QString target = check == Check::Verified ? keyPath : UnverifiedPath(keyPath);
    if (!writeSecret(target, file)) {
        platform::msgBox(KeyWriteText, platform::vbExclamation, FailureCaption);
        return true;
    }
    if (check == Check::Unverified) {
        platform::msgBox(UnverifiedText + QDir::toNativeSeparators(target) + UnverifiedTail,
                         platform::vbExclamation, UnverifiedCaption);
        return true;
    }
    return false;
}

}  // namespace paperbackup
