// The library error-message table: mode x code -> caption, icon, text.
#include <gtest/gtest.h>

#include "small_windows/shared_services.h"
#include "platform/dialogs.h"
#include "temp_home.h"

using platform::FakeDialogs;
using platform::vbCritical;
using platform::vbExclamation;

namespace {

// Checks which message box SetErrorMessage shows for a mode and a code, down to caption, icon and
// exact text. A FakeDialogs object stands in for the real dialogs and records each request, so it
// has to exist before the call. Besides the full table, the tests cover pairs that show nothing,
// unusual modes, empty paths, and a wrong access code when a key file lies beside the library.
const QString CRLF = QStringLiteral("\r\n");
const QString LIB = QStringLiteral("/home/u/lib.de5");
const QString KEY = QStringLiteral("/media/k/lib.ky5");

// One expected message. The icon is compared with the whole style value, so an extra button flag
// would fail the row as well.
struct Row {
    int mode;  // 1 opening, 0 saving
    int code;
    QString caption;
    int icon;
    QString text;
};

TEST(SetErrorMessage, ShowsTheRowOfModeAndCode) {
    // The doubled CRLF leaves an empty line before the path, and the path closes the text with
    // nothing after it.
    const QString keyMissing = QStringLiteral("キーファイルが見つかりません。") + CRLF +
                               QStringLiteral("もう一度、キーファイルの存在を確認してください。") + CRLF +
                               CRLF + QStringLiteral("キーファイル:") + KEY;
    const QString keyInvalid = QStringLiteral("無効なキーファイルが指定されています。") + CRLF +
                               QStringLiteral("ファイルが改竄されているか、壊れている可能性があります。") +
                               CRLF + CRLF + QStringLiteral("キーファイル:") + KEY;
    const QString standby = QStringLiteral(
        "予備待機ファイルを保存できる環境下にありません。システムの状態をもう一度ご確認ください。");
    const QString secret = QStringLiteral("秘密鍵または、暗号文が違います。認証できません。");
    const QString notWritable = QStringLiteral("ファイルが書き込めません。") + CRLF +
                                QStringLiteral("ドライブの空き容量が無いか、ライトプロテクトされています。") +
                                CRLF + QStringLiteral("メディア状態をもう一度確認してください。");
    const QString forbidden =
        QStringLiteral("設定により、既存のライブラリファイル、及び、キーファイルへのファイル書き換え処理が禁止されております。") +
        CRLF + QStringLiteral("新しいファイルを作成してください。");
    std::vector<Row> rows;
    // These six codes read the same in both modes, which gives twelve rows; three more for opening
    // and three for saving bring the table to eighteen.
    for (int mode : {1, 0}) {
        rows.push_back({mode, 8, QStringLiteral("処理の中止"), vbExclamation, keyMissing});
        rows.push_back({mode, 16, QStringLiteral("処理の緊急停止"), vbCritical, keyInvalid});
        rows.push_back({mode, 32, QStringLiteral("確認の要求"), vbCritical, standby});
        rows.push_back({mode, 64, QStringLiteral("処理の中止"), vbCritical, secret});
        rows.push_back({mode, 128, QStringLiteral("処理の中止"), vbCritical, notWritable});
        rows.push_back({mode, 129, QStringLiteral("アクセス不許可"), vbCritical, forbidden});
    }
    rows.push_back({1, 1, QStringLiteral("処理の中止"), vbExclamation,
                    QStringLiteral("ライブラリファイルが見つかりません。") + CRLF +
                        QStringLiteral("もう一度、ライブラリファイルの存在を確認してください。") + CRLF +
                        CRLF + QStringLiteral("ライブラリファイル:") + LIB});
    // The key path passed below is not empty, so this is the plain wrong-code text. The variant
    // for a missing key file has its own test at the end.
    rows.push_back({1, 3, QStringLiteral("アクセスの拒否"), vbCritical,
                    QStringLiteral("アクセスコードが違います。") + CRLF +
                        QStringLiteral("もう一度アクセスコードを入力し直してください。")});
    rows.push_back({1, 5, QStringLiteral("処理の緊急停止"), vbCritical,
                    QStringLiteral("無効なライブラリファイルが指定されています。") + CRLF +
                        QStringLiteral("ファイルが改竄されているか、壊れている可能性があります。") + CRLF +
                        CRLF + QStringLiteral("ライブラリファイル:") + LIB});
    // Codes 1 and 5 occur in both modes with different texts, so a mix-up of the modes shows here:
    // opening reports a missing library, saving a standby file that could not be reached.
    rows.push_back({0, 1, QStringLiteral("確認の要求"), vbCritical,
                    QStringLiteral("予備待機ファイルへアクセスができませんでした。"
                                   "システムの状態をもう一度ご確認ください。")});
    rows.push_back({0, 2, QStringLiteral("異常信号を受信"), vbCritical,
                    QStringLiteral("暗号化モジュール[ZU8du]は、何らかのエラーを受信しました。") + CRLF +
                        QStringLiteral("システムの状態を確認した上で、再度実行してください。")});
    rows.push_back({0, 5, QStringLiteral("処理の中止"), vbExclamation,
                    QStringLiteral("キーファイルの作成に失敗しました。") + CRLF +
                        QStringLiteral("メディアが書き込みできる状態かもう一度ご確認ください。")});

    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " code " << r.code);
        // A fresh recorder for each row keeps the count at one and the message at index 0.
        FakeDialogs fake;
        small_windows::TQClass1().SetErrorMessage(int16_t(r.mode), int16_t(r.code), LIB, KEY);
        // Has to be an ASSERT, because the next lines read requests[0], which does not exist if
        // nothing was shown.
        ASSERT_EQ(fake.requests.size(), 1);
        EXPECT_EQ(fake.requests[0].kind, FakeDialogs::Request::Message);
        EXPECT_EQ(fake.requests[0].caption, r.caption);
        EXPECT_EQ(fake.requests[0].style, r.icon);  // OK button only
        EXPECT_EQ(fake.requests[0].text, r.text);
    }
}

TEST(SetErrorMessage, CodesOutsideTheTableShowNothing) {
    // 2 belongs to saving only and 3 to opening only, so each is tried in the other mode. 24 is 8
    // + 16: it shows nothing, so codes are matched as whole numbers and not as combined bits.
    const int cases[][2] = {{1, 2}, {0, 3}, {1, 0}, {0, 0}, {1, 4}, {0, 6}, {1, 24}, {1, 130}, {0, -1}};
    for (const auto& c : cases) {
        FakeDialogs fake;
        small_windows::TQClass1().SetErrorMessage(int16_t(c[0]), int16_t(c[1]), LIB, KEY);
        EXPECT_TRUE(fake.requests.isEmpty()) << "mode " << c[0] << " code " << c[1];
    }
}

// Mode -1 with code 1 must give the opening text, not the saving one. With an empty key path the
// message still appears and simply ends after the label.
TEST(SetErrorMessage, AnyNonZeroModeMeansOpeningAndEmptyPathsStillShow) {
    FakeDialogs fake;
    small_windows::TQClass1().SetErrorMessage(-1, 1, LIB, KEY);
    small_windows::TQClass1().SetErrorMessage(1, 8, LIB, QString());
    ASSERT_EQ(fake.requests.size(), 2);
    EXPECT_TRUE(fake.requests[0].text.startsWith(QStringLiteral("ライブラリファイルが見つかりません。")));
    EXPECT_TRUE(fake.requests[1].text.endsWith(QStringLiteral("キーファイル:")));
}



// Code 3 while opening looks at the disk: if no key file was given but one with the library's name
// lies in the same folder, the message names it. Giving a key, or having none beside the library,
// leads to the plain wrong-code text.
TEST(SetErrorMessage, AWrongCodeWithoutAKeyFileNamesTheKeyFileBesideTheLibrary) {
    const QString lib = testsupport::writeFile(testsupport::tempHome() + QStringLiteral("/beside/lib.de5"), "x");
    const QString besideKey = testsupport::writeFile(testsupport::tempHome() + QStringLiteral("/beside/lib.ky5"), "k");
    // Lies in a folder of its own, so that no lib.ky5 is found next to it.
    const QString lone = testsupport::writeFile(testsupport::tempHome() + QStringLiteral("/lone/lib.de5"), "x");
    const QString wrongCode = QStringLiteral("アクセスコードが違います。") + CRLF +
                              QStringLiteral("もう一度アクセスコードを入力し直してください。");
    const struct {
        QString lib, key, text;
    } cases[] = {
        {lib, QString(),
         QStringLiteral("アクセスコードが違うか、キーファイルが指定されていない可能性があります。") + CRLF +
             QStringLiteral("このライブラリと同じ名前のキーファイルがあります。キーファイルを指定して、もう一度お試しください。") +
             CRLF + CRLF + QStringLiteral("キーファイル:") + besideKey},
        {lib, besideKey, wrongCode},
        {lone, QString(), wrongCode},
    };
    for (const auto& c : cases) {
        FakeDialogs fake;
        small_windows::TQClass1().SetErrorMessage(1, 3, c.lib, c.key);
        ASSERT_EQ(fake.requests.size(), 1);
        EXPECT_EQ(fake.requests[0].caption, QStringLiteral("アクセスの拒否"));
        // Adds both paths to a failure, since the caption is the same for the three cases.
        EXPECT_EQ(fake.requests[0].text, c.text) << c.lib.toStdString() << " " << c.key.toStdString();
    }
}

}  // namespace
