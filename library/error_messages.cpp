#include "library/error_messages.h"

#include <QFileInfo>

#include "library/library_lock.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/staged_file.h"

namespace library::LibraryErrors {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

struct Message {
    QString caption;
    int icon = 0;
    QString text;
};

// A key file named like the library ("lib.de5" -> "lib.ky5") beside it;
// "" when there is none.
QString keyBeside(const QString& lib) {
    if (!lib.endsWith(QStringLiteral(".de5"), Qt::CaseInsensitive)) return QString();
    const QString stem = lib.left(lib.size() - 4);
    for (const QString& ext : {QStringLiteral(".ky5"), QStringLiteral(".KY5")}) {
        const QFileInfo candidate(stem + ext);
        if (candidate.isFile()) return candidate.filePath();
    }
    return QString();
}

bool lookUp(int16_t moding, int16_t code, const QString& lib, const QString& key, Message& m) {
    using platform::vbCritical;
    using platform::vbExclamation;
    // Codes that mean the same in both modes.
    switch (code) {
    case 8:
        m = {QStringLiteral("処理の中止"), vbExclamation,
             QStringLiteral("キーファイルが見つかりません。") + kCrLf +
                 QStringLiteral("もう一度、キーファイルの存在を確認してください。") + kCrLf + kCrLf +
                 QStringLiteral("キーファイル:") + key};
        return true;
    case 16:
        m = {QStringLiteral("処理の緊急停止"), vbCritical,
             QStringLiteral("無効なキーファイルが指定されています。") + kCrLf +
                 QStringLiteral("ファイルが改竄されているか、壊れている可能性があります。") + kCrLf +
                 kCrLf + QStringLiteral("キーファイル:") + key};
        return true;
    case 32:
        m = {QStringLiteral("確認の要求"), vbCritical,
             QStringLiteral("予備待機ファイルを保存できる環境下にありません。"
                            "システムの状態をもう一度ご確認ください。")};
        return true;
    case 64:
        m = {QStringLiteral("処理の中止"), vbCritical,
             QStringLiteral("秘密鍵または、暗号文が違います。認証できません。")};
        return true;
    case 128:
        m = {QStringLiteral("処理の中止"), vbCritical,
             QStringLiteral("ファイルが書き込めません。") + kCrLf +
                 QStringLiteral("ドライブの空き容量が無いか、ライトプロテクトされています。") + kCrLf +
                 QStringLiteral("メディア状態をもう一度確認してください。")};
        return true;
    case 129:
        m = {QStringLiteral("アクセス不許可"), vbCritical,
             QStringLiteral("設定により、既存のライブラリファイル、及び、キーファイルへのファイル書き換え処理が"
                            "禁止されております。") +
                 kCrLf + QStringLiteral("新しいファイルを作成してください。")};
        return true;
    case 256: {
        // Who has it open, as far as the program can tell: the owner of
        // the claim file that copy made.
        const QString holder = library::PassModule1::ClaimHolderName(lib);
        m = {QStringLiteral("処理の中止"), vbExclamation,
             QStringLiteral("このライブラリファイルは、他で起動しているプログラムで開かれています。") + kCrLf +
                 QStringLiteral("そちらでライブラリを閉じてから、もう一度実行してください。") + kCrLf + kCrLf +
                 QStringLiteral("ライブラリファイル:") + lib +
                 (holder.isEmpty() ? QString() : kCrLf + QStringLiteral("開いているユーザー:") + holder)};
        return true;
    }
    case 257:
        // The lock files of a library lie in its folder.
        m = {QStringLiteral("処理の中止"), vbCritical,
             QStringLiteral("ライブラリファイルのあるフォルダにロックファイルを作成できません。") + kCrLf +
                 QStringLiteral("ドライブの空き容量が無いか、フォルダへの書き込みが許可されていません。") + kCrLf +
                 kCrLf + QStringLiteral("フォルダ:") + QFileInfo(platform::linkTarget(lib)).absolutePath()};
        return true;
    case 258:
        m = {QStringLiteral("処理の中止"), vbCritical,
             QStringLiteral("作業ファイルを作成できません。") + kCrLf +
                 QStringLiteral("作業フォルダのあるメモリまたはドライブの空き容量が無い可能性があります。") + kCrLf +
                 kCrLf + QStringLiteral("フォルダ:") + platform::memoryWorkFolder()};
        return true;
    case 259: {
        // A lock that could not be taken: what stands at its name, who
        // holds it, or why this user cannot open it.
        const library::PassModule1::LockProblemNote note = library::PassModule1::LastLockProblem();
        m = {QStringLiteral("処理の中止"), vbCritical,
             QStringLiteral("ライブラリファイルのロックを取得できないため、処理を中止しました。") + kCrLf +
                 note.text + kCrLf + kCrLf + (note.folder ? QStringLiteral("フォルダ:") : QStringLiteral("ファイル:")) +
                 note.path};
        return true;
    }
    default:
        break;
    }
    if (moding != 0) {
        // Opening a library.
        switch (code) {
        case 1:
            m = {QStringLiteral("処理の中止"), vbExclamation,
                 QStringLiteral("ライブラリファイルが見つかりません。") + kCrLf +
                     QStringLiteral("もう一度、ライブラリファイルの存在を確認してください。") + kCrLf +
                     kCrLf + QStringLiteral("ライブラリファイル:") + lib};
            return true;
        case 3: {
            // Opened without a key file while one named like the library
            // lies beside it: the right code is refused all the same.
            const QString besideKey = keyBeside(lib);
            if (key.isEmpty() && !besideKey.isEmpty()) {
                m = {QStringLiteral("アクセスの拒否"), vbCritical,
                     QStringLiteral("アクセスコードが違うか、キーファイルが指定されていない可能性があります。") + kCrLf +
                         QStringLiteral("このライブラリと同じ名前のキーファイルがあります。") +
                         QStringLiteral("キーファイルを指定して、もう一度お試しください。") + kCrLf + kCrLf +
                         QStringLiteral("キーファイル:") + besideKey};
                return true;
            }
            m = {QStringLiteral("アクセスの拒否"), vbCritical,
                 QStringLiteral("アクセスコードが違います。") + kCrLf +
                     QStringLiteral("もう一度アクセスコードを入力し直してください。")};
            return true;
        }
        case 5:
            m = {QStringLiteral("処理の緊急停止"), vbCritical,
                 QStringLiteral("無効なライブラリファイルが指定されています。") + kCrLf +
                     QStringLiteral("ファイルが改竄されているか、壊れている可能性があります。") +
                     kCrLf + kCrLf + QStringLiteral("ライブラリファイル:") + lib};
            return true;
        default:
            return false;
        }
    }
    // Saving a library.
    switch (code) {
    case 1:
        m = {QStringLiteral("確認の要求"), vbCritical,
             QStringLiteral("予備待機ファイルへアクセスができませんでした。"
                            "システムの状態をもう一度ご確認ください。")};
        return true;
    case 2:
        m = {QStringLiteral("異常信号を受信"), vbCritical,
             QStringLiteral("暗号化モジュール[ZU8du]は、何らかのエラーを受信しました。") + kCrLf +
                 QStringLiteral("システムの状態を確認した上で、再度実行してください。")};
        return true;
    case 5:
        // An error, not a question: it has the caption of the other errors.
        m = {QStringLiteral("処理の中止"), vbExclamation,
             QStringLiteral("キーファイルの作成に失敗しました。") + kCrLf +
                 QStringLiteral("メディアが書き込みできる状態かもう一度ご確認ください。")};
        return true;
    default:
        return false;
    }
}

}  // namespace

void Show(int16_t mode, int16_t code, const QString& lib, const QString& key) {
    try {
        Message m;
        if (!lookUp(mode, code, lib, key, m)) return;
        platform::msgBox(m.text, platform::vbOKOnly | m.icon, m.caption);
    } catch (...) {
        // A message that cannot be shown is passed over.
    }
}

}  // namespace library::LibraryErrors
