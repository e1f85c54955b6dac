#include "tools/paperbackup/hard_backup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/staged_file.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "tools/paperbackup/key_bitmap.h"
#include "tools/paperbackup/key_scan.h"

namespace oskavel {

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

namespace {

const QByteArray KeyMarker = QByteArrayLiteral("-KY5-");

bool readAll(const QString& path, QByteArray& bytes) {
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
    platform::StagedFile out(platform::linkTarget(path));
    out.setWipeOnDiscard(true);
    return out.create(0600, platform::StagedFile::AlwaysNewMode) &&
           out.write(bytes.constData(), size_t(bytes.size())) && out.finish() && out.commit();
}

struct Wiped {
    QByteArray& bytes;
    ~Wiped() { bytes.fill('\0'); }
};

}  // namespace

QString HardBackup::BitChanger(int value) { return KeyBitmap::BitChanger(value); }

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
    QByteArray file = KeyMarker + read.key;
    read.key.fill('\0');
    Wiped wipeFile{file};
    if (!writeSecret(keyPath, file)) {
        platform::msgBox(KeyWriteText, platform::vbExclamation, FailureCaption);
        return true;
    }
    return false;
}

}  // namespace oskavel
