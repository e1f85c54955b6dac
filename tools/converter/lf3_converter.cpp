/*
 * Runs one conversion attempt from an access code to the converted titles file, and holds the
 * texts shown on the way. Encode reads the library, builds seeds from the code and the library's
 * salt, adds digits from a key file when one is needed, deciphers, and hands the text on only
 * after the check value matches. Failures inside it are thrown as errors and end in one catch,
 * while outcomes the user can act on return their own result. PassesGate and LibraryPathFrom split
 * the command line that supplies the path.
 */
#include "tools/converter/lf3_converter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/dialogs.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"
#include "support/support_toolbox.h"
#include "tools/converter/converted_titles.h"
#include "tools/converter/lf3_cipher.h"

namespace converter {

namespace messages {
const QString GateText = QStringLiteral(
    "このコンバートプログラムは、TESSALINE Ver 5.0 が使用するプログラムです。\r\n"
    "単体では使用できません。\r\n"
    "扱い方については、[Convert.html]を参照して下さい。");
const QString GateCaption = QStringLiteral("処理の中止");
const QString EmptyCodeText = QStringLiteral("アクセスコードは１文字入力してください。");
const QString EmptyCodeCaption = QStringLiteral("再入力の要求");
const QString KeyFileText = QStringLiteral(
    "このライブラリファイルには、キーファイルが設定されています。\r\n"
    "キーファイルを指定して下さい。");
const QString KeyFileCaption = QStringLiteral("キーファイル指定の要求");
const QString KeyCheckText = QStringLiteral("アクセスコードが違います。処理を中止します。");
const QString KeyCheckCaption = QStringLiteral("処理の中止");
const QString LibraryCheckText = QStringLiteral("アクセスコードが一致しません。");
const QString LibraryCheckCaption = QStringLiteral("再設定の要求");
const QString GeneralText = QStringLiteral("何らかのエラーが発生しました。");
const QString GeneralCaption = QStringLiteral("処理の中止");
const QString NoTitlesText = QStringLiteral(
    "このライブラリファイルには、インポートできるタイトルがありませんでした。\r\n"
    "インポートは行われません。");
// Also the caption of the reports on damaged records and unnamed titles.
const QString NoTitlesCaption = QStringLiteral("処理結果報告");
const QString KeyDialogTitle = QStringLiteral("キーファイルを指定して下さい。");
QString tooManyTitlesText(qsizetype count) {
    return QStringLiteral("このライブラリファイルには %1 件のタイトルがあり、一度にインポートできる %2 件を超えています。\r\n"
                          "インポートは行われません。")
        .arg(count)
        .arg(ConvertedTitles::Rows);
}
namespace {
// Lines of a list, at most ten of them.
QString listed(const QStringList& lines) {
    constexpr int Listed = 10;
    QString text;
    for (qsizetype i = 0; i < lines.size() && i < Listed; ++i) text += QStringLiteral("\r\n") + lines[i];
    // Ten lines are shown without the ellipsis; it appears from the eleventh on.
    if (lines.size() > Listed) text += QStringLiteral("\r\n…");
    return text;
}
}  // namespace

QString unnamedTitlesText(const QStringList& names, int skipped) {
    QString text = QStringLiteral("名前のないタイトルが %1 件ありました。").arg(names.size() + skipped);
    if (!names.isEmpty()) {
        QStringList quoted;
        for (const QString& name : names) quoted << QStringLiteral("「%1」").arg(name);
        // The list is appended after arg has run, so a "%1" inside a title's name is left as it
        // is.
        text += QStringLiteral("\r\n%1 件は次の名前でインポートします。").arg(names.size()) + listed(quoted);
    }
    if (skipped > 0)
        text += QStringLiteral("\r\n%1 件はパスワードも備考も空のため、インポートしません。").arg(skipped);
    return text;
}
QString damagedRecordsText(const QString& path, const ConvertedTitles::Damage& damage) {
    QString text = QStringLiteral("ライブラリファイル %1 には、壊れていて読み取れない部分がありました。")
                       .arg(QDir::toNativeSeparators(path));
    if (damage.headerDamaged)
        text += QStringLiteral("\r\nファイルの先頭部分が壊れているため、最初のタイトルの位置が確かめられません。");
    if (damage.incomplete > 0)
        text += QStringLiteral("\r\n途中で切れている、または位置が確かめられないため、約 %1 件のレコードをインポートしません。"
                               "場所は次のとおりです。")
                    .arg(damage.incomplete) +
                listed(damage.gaps);
    if (!damage.tooLong.isEmpty())
        text += QStringLiteral("\r\n次の %1 件は長すぎる項目があるため、インポートしません。").arg(damage.tooLong.size()) +
                listed(damage.tooLong);
    return text;
}
const QString KeyDialogFilter = QStringLiteral("キーファイル-Ver 3.x(*.KY1)|*.ky1");
}  // namespace messages

// Ten characters, compared with case; LibraryPathFrom counts on this length. It is not the dialog
// text messages::GateText.
const QString LF3Converter::GateText = QStringLiteral("Covert DE5");

bool LF3Converter::PassesGate(const QString& commandLine) {
    return commandLine.startsWith(GateText);
}

QString LF3Converter::LibraryPathFrom(const QString& commandLine) {
    // "Covert DE5/home/a.LF3" gives "/home/a.LF3". The prefix is not checked here, so PassesGate
    // has to come first.
    return platform::vb::Mid(commandLine, 11);
}

namespace {

// The file's bytes, at most limit of them when limit is not negative.
QByteArray readWhole(const QString& path, qint64 limit = -1) {
    // Only a regular file: a named pipe would wait for a writer and a
    // device (/dev/zero) never end.
    if (!QFileInfo(path).isFile())
        throw platform::vb::Error(platform::vb::ErrFileNotFound, QStringLiteral("File not found"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::vb::Error(platform::vb::ErrFileNotFound, QStringLiteral("File not found"));
    QByteArray bytes = limit < 0 ? file.readAll() : file.read(limit);
    // A failed read still returns the bytes it got, so only error() tells a cut file from a whole
    // one.
    if (file.error() != QFileDevice::NoError)
        throw platform::vb::Error(platform::vb::ErrPathFileAccess, QStringLiteral("read failed"));
    return bytes;
}

// Clears the bytes of a secret buffer when it goes out of scope.
struct Wiped {
    // A reference, so the guard must be declared after its buffer: locals are destroyed in reverse
    // order, and the buffer is then still alive on a return or a throw. A copy that shares the
    // data is not cleared, because fill detaches first.
    QByteArray& bytes;
    ~Wiped() { bytes.fill('\0'); }
};
struct WipedText {
    QString& text;
    ~WipedText() { text.fill(QChar(0)); }
};

}  // namespace

// Each early return leaves converted false. The order matters: the key file's check value is
// proved before its digits enter the library seeds, and the library's before any title is written.
int16_t LF3Converter::Encode(const QString& accessCode, uint8_t keyMode, bool& converted) {
    converted = false;
    // Reset ahead of every return, so after an attempt that stops before the titles are read,
    // damage() and unnamed() report nothing.
    unnamed_ = {};
    damage_ = {};
    if (accessCode.isEmpty()) {
        platform::msgBox(messages::EmptyCodeText, platform::vbExclamation,
                         messages::EmptyCodeCaption);
        return EmptyCode;
    }
    try {
        QByteArray file = readWhole(libraryPath_);
        Wiped wipeFile{file};
        // The enciphered length: a file of 107 bytes has 100, then the salt at 100 to 105 and the
        // flag byte at 106. It is negative for a file under 7 bytes, which the next test refuses.
        const qsizetype n = file.size() - LF3Cipher::LibraryTrailer;
        // The check value needs 20 bytes before the salt.
        if (n < LF3Cipher::LibraryCheckValue.size() + 1)
            throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange, QStringLiteral("library too short"));
        const QByteArray salt = file.mid(n, LF3Cipher::SaltSize);
        const bool boundToKey = (uint8_t(file[file.size() - 1]) & 1) != 0;

        // The file name takes part in the seeds: renaming a library to or from an LF1 ending can
        // change how its code is split.
        const Seeds parts = LF3Cipher::CodeParts(LF3Cipher::AccessCodeDigits(accessCode),
                                                 LF3Cipher::IsLF1Form(libraryPath_));
        Seeds x = LF3Cipher::AddPairs(parts, LF3Cipher::SaltText(salt), QStringLiteral("0."), 2);

        support::SupportClass1 sc;
        // WithoutKeyFile skips this block even for a bound library; the seeds then lack the key
        // digits and the library check below is left to fail without a message.
        if (boundToKey && keyMode == WithKeyFile) {
            platform::msgBox(messages::KeyFileText, platform::vbInformation,
                             messages::KeyFileCaption);
            QString keyPath;
            // A true result means the dialog was cancelled.
            if (sc.GetShowOpen(keyPath, QString(), sc.GetFnameInFolder(libraryPath_),
                               messages::KeyDialogTitle, messages::KeyDialogFilter))
                return KeyFileCancelled;

            QByteArray key = readWhole(keyPath, LF3Cipher::KeyFileSize);
            Wiped wipeKey{key};
            // A short key file is filled up with zero bytes, 18 for one of 40 bytes, so the salt
            // can be cut at its fixed place. The read limit keeps the count from going negative.
            key.append(QByteArray(LF3Cipher::KeyFileSize - key.size(), '\0'));
            // Starts from parts, not x: the library's salt has no share in the key file's seeds.
            // This salt is used as text directly, without SaltText.
            const Seeds y = LF3Cipher::AddPairs(
                parts, QString::fromLatin1(key.mid(LF3Cipher::KeyTextSize, LF3Cipher::SaltSize)),
                QStringLiteral("0."), 2);
            QByteArray plainKey =
                LF3Cipher::DecipherKeyText(key.left(LF3Cipher::KeyTextSize), y);
            Wiped wipePlainKey{plainKey};
            plainKey.append('\0');
            QString keyText = LF3Cipher::ReadBackLines(plainKey);
            WipedText wipeKeyText{keyText};
            QCoreApplication::processEvents();

            if (keyText.left(LF3Cipher::KeyCheckValue.size()) !=
                QString::fromLatin1(LF3Cipher::KeyCheckValue)) {
                platform::msgBox(messages::KeyCheckText, platform::vbExclamation,
                                 messages::KeyCheckCaption);
                return CheckFailed;
            }
            // Characters 30 to 41 of the key text, counted with each line end as two. The digits
            // 123456789012 add 0.001234, 0.005678 and 0.009012 to seeds that already hold the
            // library's salt.
            x = LF3Cipher::AddPairs(x, platform::vb::Mid(keyText, 30, 12), QStringLiteral("0.00"), 4);
        }

        QByteArray plain = LF3Cipher::DecipherLibrary(file.left(n), x);
        Wiped wipePlain{plain};
        // The check value lies at the end, so everything is deciphered first. With n = 100 bytes
        // 80 to 98 are compared; byte 99 is not.
        if (plain.mid(n - 20, LF3Cipher::LibraryCheckValue.size()) != LF3Cipher::LibraryCheckValue) {
            if (keyMode == WithKeyFile)
                platform::msgBox(messages::LibraryCheckText, platform::vbExclamation,
                                 messages::LibraryCheckCaption);
            return CheckFailed;
        }
        plain.append('\0');
        QString text = LF3Cipher::ReadBackLines(plain);
        WipedText wipeText{text};
        // These refer to the members, so the findings remain readable after the call.
        ConvertedTitles::Unnamed& unnamed = unnamed_;
        ConvertedTitles::Damage& damage = damage_;
        int titles = 0;
        try {
            // TooManyTitles needs its own handler here; the outer one would end the attempt
            // without telling the user.
            titles = ConvertedTitles::WriteConvertedTitles(text, &unnamed, &damage);
        } catch (const TooManyTitles& e) {
            platform::msgBox(messages::tooManyTitlesText(e.count), platform::vbExclamation,
                             messages::GeneralCaption);
            return NoTitles;
        }
        // The reports come before the test for zero titles, so a library whose records were all
        // left out still shows why.
        if (damage.any())
            platform::msgBox(messages::damagedRecordsText(libraryPath_, damage),
                             platform::vbExclamation, messages::NoTitlesCaption);
        if (unnamed.renamed + unnamed.skipped > 0)
            platform::msgBox(messages::unnamedTitlesText(unnamed.names, unnamed.skipped),
                             platform::vbInformation, messages::NoTitlesCaption);
        if (titles == 0) {
            // The access code was right, but there is nothing to import: the
            // user hears so rather than of an import that did nothing.
            platform::msgBox(messages::NoTitlesText, platform::vbInformation, messages::NoTitlesCaption);
            return NoTitles;
        }
        // Set last, because success and failure share the result CutShort and only this flag tells
        // them apart.
        converted = true;
        return CutShort;
    } catch (...) {
        return CutShort;
    }
}

}  // namespace converter
