/*
 * Drives five windows directly, without the services that normally open them, and checks their
 * texts, colours, stored positions and the way each one ends. instance() gives the window,
 * creating it if needed, loaded() gives the current one or null, and unload() drops it, with the
 * real deletion left to flushDeletes. The dialogs IfType and Form6 only hide when answered, so
 * their controls can still be read before they are unloaded. WaitingForm and frmAbout unload
 * themselves on a click. Sizes and positions are in twips, 15 to the pixel here.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "small_windows/received_data_chooser.h"
#include "small_windows/version_window.h"
#include "small_windows/choice_prompt.h"
#include "small_windows/advice_balloon.h"
#include "small_windows/macro_wait_window.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/window_adapter.h"

using namespace small_windows;

namespace {

// The default "<missing>" tells a key that was never written from one stored as empty.
QString stored(const QString& key) {
    return platform::SettingsStore().get("TESSALINE", "V500\\FORM", key, "<missing>");
}

// Lets deleteLater() of an unloaded window run.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs act once the modal dialog w is on screen.
void whenShown(QWidget* w, std::function<void()> act) {
    // Here the window already exists, so its pointer is enough. The timer fires inside the exec()
    // that follows, and act has to end that dialog or the test would hang.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, w, act] {
        if (w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start(5);
}

}  // namespace

TEST(InfoWindow, LevelsColourTheBalloon) {
    InfoWindow* w = InfoWindow::instance();
    EXPECT_EQ(w->Label2->text(), "警戒度");
    EXPECT_EQ(w->Label4->text(), "早期警戒システム");
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(platform::twipsWidth(w), 3015);
    EXPECT_EQ(platform::twipsHeight(w), 1335);

    // Taken from an untouched balloon, so that the levels without a colour of their own can be
    // compared with the real starting colours.
    const int32_t startBack = platform::backColor(w);
    const int32_t startText = platform::foreColor(w->Label4);
    // Colour numbers hold red in the lowest byte: 0x0000FF is red, 0x00FFFF yellow and 0xFFFF00
    // cyan. In the level text a blank stands where the minus sign would be, so 0 gives "Lv 0" and
    // -1 gives "Lv-1".
    struct Case { int level; QString levelText; int32_t back; int32_t text; };
    // Each level starts from a fresh balloon so that unchanged means unchanged.
    const Case cases[] = {
        {-1, "Lv-1", startBack, startText}, {0, "Lv 0", startBack, startText},
        {1, "Lv 1", 0xFFFF00, 0},           {2, "Lv 2", 0xFFFF00, 0},
        {3, "Lv 3", 0x00FFFF, 0},           {4, "Lv 4", 0x00FFFF, 0},
        {5, "Lv 5", 0x0000FF, 0x00FFFF},    {6, "Lv 6", 0x0000FF, 0x00FFFF},
        {7, "Lv 7", startBack, startText},
    };
    for (const Case& c : cases) {
        // Also removes the balloon opened at the top of the test in the first pass. Without a
        // fresh one, a level that sets no colour would keep those of the level before it.
        InfoWindow::unload();
        flushDeletes();
        InfoWindow* b = InfoWindow::instance();
        const QString message = QStringLiteral("パスワードの盗視に注意 %1").arg(c.level);
        b->InfoSecu(message, int16_t(c.level));
        EXPECT_EQ(b->Label4->text(), message);
        EXPECT_EQ(b->Label3->text(), c.levelText);
        EXPECT_EQ(platform::backColor(b), c.back) << c.level;
        EXPECT_EQ(platform::foreColor(b->Label4), c.text) << c.level;
        EXPECT_FALSE(b->isVisible()) << "InfoSecu does not show the balloon";
    }
    // Level 5 really paints red with yellow text.
    InfoWindow* b = InfoWindow::loaded();
    b->InfoSecu("ログインデータが保持されたままです。", 5);
    EXPECT_EQ(b->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(b->Label4->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    // Levels 0 and 7 afterwards keep those colours.
    b->InfoSecu("x", 0);
    b->InfoSecu("x", 7);
    EXPECT_EQ(platform::backColor(b), 0x0000FF);
    EXPECT_EQ(platform::foreColor(b->Label4), 0x00FFFF);

    // Unloading stores the position: 45 x 15 = 675 and 60 x 15 = 900 twips. The next instance
    // reads them back and opens at the same pixels.
    b->move(45, 60);
    InfoWindow::unload();
    EXPECT_EQ(InfoWindow::loaded(), nullptr);
    EXPECT_EQ(stored("INFOL"), "675");
    EXPECT_EQ(stored("INFOT"), "900");
    flushDeletes();
    EXPECT_EQ(InfoWindow::instance()->pos(), QPoint(45, 60));
    InfoWindow::unload();
    flushDeletes();
}

TEST(InfoWindow, DraggedByItsBody) {
    InfoWindow* w = InfoWindow::instance();
    w->move(100, 100);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // A press on a label moves the whole borderless window.
    QTest::mousePress(w->Label4, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer goes from (5,5) to (25,15), that is 20 right and 10 down, so the window moves
    // from (100,100) to (120,110). The release must not add to that.
    QTest::mouseMove(w->Label4, QPoint(25, 15));
    QTest::mouseRelease(w->Label4, Qt::LeftButton, {}, QPoint(25, 15));
    EXPECT_EQ(w->pos(), QPoint(120, 110));
    InfoWindow::unload();
    flushDeletes();
}

TEST(IfType, CancelAndCloseBoxHideWithStatus222) {
    for (const bool viaCloseBox : {false, true}) {
        IfType* w = IfType::instance();
        EXPECT_EQ(w->windowTitle(), "IfType命令");
        EXPECT_EQ(w->Frame1->title(), "どちらか選んでください");
        EXPECT_EQ(w->Command1->text(), "ＯＫ");
        EXPECT_EQ(w->Command2->text(), "キャンセル");
        // The label is a hidden carrier for the outcome, read by the caller after the dialog
        // closes. isVisibleTo is used because the window itself is not shown yet, which would make
        // isVisible false for any child.
        EXPECT_FALSE(w->Label1->isVisibleTo(w));
        EXPECT_EQ(w->findChild<QRadioButton*>("Option2"), w->Option2);
        w->Option1->setText("テキスト暗号化処理を行う");
        w->Option2->setText("テキスト復号化処理を行う");
        w->move(30, 45);
        whenShown(w, [w, viaCloseBox] {
            if (viaCloseBox) w->close(); else w->Command2->click();
        });
        w->exec();
        // Still loaded, hidden, controls readable.
        ASSERT_EQ(IfType::loaded(), w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->Label1->text(), "222");
        // The left edge of 30 pixels is stored as 30 x 15 = 450 twips, already when the dialog
        // hides and before it is unloaded.
        EXPECT_EQ(stored("IFL"), "450");
        EXPECT_EQ(stored("IFS"), "0");
        w->Label1->clear();
        IfType::unload();
        EXPECT_EQ(IfType::loaded(), nullptr);
        flushDeletes();
    }
}

TEST(IfType, OkHidesWithTheChoiceReadable) {
    IfType* w = IfType::instance();
    EXPECT_TRUE(w->Option1->isChecked()) << "the first choice is preset";
    whenShown(w, [w] {
        w->Option2->setChecked(true);
        w->Command1->click();
    });
    w->exec();
    ASSERT_EQ(IfType::loaded(), w);
    EXPECT_FALSE(w->isVisible());
    // An empty label means OK and "222" means cancel. The choice itself is read from the option
    // buttons.
    EXPECT_TRUE(w->Label1->text().isEmpty());
    EXPECT_FALSE(w->Option1->isChecked());

    // An unload request while shown is refused and counts as cancel.
    w->show();
    // The first request only hides the window and marks it as cancelled, so code waiting on the
    // dialog can still read it. The second one finds it hidden and goes through.
    IfType::unload();
    EXPECT_EQ(IfType::loaded(), w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Label1->text(), "222");
    IfType::unload();
    EXPECT_EQ(IfType::loaded(), nullptr);
    flushDeletes();
}

TEST(Form6, OkEmptiesLabel3AndCancelKeepsIt) {
    // Label3 reports the outcome here: OK empties it, and cancelling leaves its initial text
    // "Label3". A caller must not take non-empty text for a confirmation.
    struct Case { bool ok; QString label3; };
    for (const Case& c : {Case{true, ""}, Case{false, "Label3"}}) {
        Form6* w = Form6::instance();
        EXPECT_EQ(w->windowTitle(), "処理形態選択");
        EXPECT_EQ(w->Label2->text(), "このデータをどうするか選択してください。");
        EXPECT_EQ(w->Label1->text(), "を受信しました。");
        // The window comes with only the end of the sentence, and the caller puts the kind of data
        // in front of it.
        w->Label1->setText("公開鍵データ" + w->Label1->text());
        w->Combo1->addItems({"[$Receive]フォルダに保存", "[すべて表示]フォルダに保存"});
        w->Combo1->setCurrentIndex(1);
        w->move(15, 30);
        whenShown(w, [w, c] { (c.ok ? w->Command1 : w->Command2)->click(); });
        w->exec();
        ASSERT_EQ(Form6::loaded(), w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->Label3->text(), c.label3);
        EXPECT_EQ(w->Combo1->currentIndex(), 1) << "OK without choosing keeps the preset";
        EXPECT_EQ(stored("6L"), "225");
        Form6::unload();
        EXPECT_EQ(Form6::loaded(), nullptr);
        flushDeletes();
    }
}

TEST(WaitingForm, PanelsAndStopButtons) {
    WaitingForm* w = WaitingForm::instance();
    EXPECT_EQ(w->windowTitle(), "Waiting 命令");
    // Shown above the target window without taking its focus.
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w->findChild<QWidget*>(platform::controlName("Picture1", i)), w->Picture1[i]);

    // The values are set for panel 0 before switching to panel 1. Only one panel shows at a time,
    // and the second takes the place of the first, with the same geometry.
    w->ShowType(0);
    w->Label6->setText("12");
    w->ProgressBar1->setValue(40);
    w->ShowType(1);
    w->Label11->setText("ログオン");
    EXPECT_FALSE(w->Picture1[0]->isVisibleTo(w));
    EXPECT_TRUE(w->Picture1[1]->isVisibleTo(w));
    EXPECT_FALSE(w->Picture1[2]->isVisibleTo(w));
    EXPECT_EQ(w->Picture1[1]->geometry(), w->Picture1[0]->geometry());
    EXPECT_EQ(platform::twipsTop(w->Picture1[1]), 360);
    EXPECT_EQ(platform::twipsHeight(w->Picture1[1]), 1335);
    EXPECT_EQ(w->Label10->text(), "マクロは以下の画面がアクティブになるまで待機しています。");
    EXPECT_EQ(w->Command1->text(), "中止");
    EXPECT_EQ(w->Command2->text(), "緊急停止");

    w->show();
    EXPECT_TRUE(WaitingForm::visibleNow());
    // 100 ms after loading it puts itself above other windows.
    EXPECT_TRUE(QTest::qWaitFor([w] { return bool(w->windowFlags() & Qt::WindowStaysOnTopHint); }, 2000));
    EXPECT_TRUE(w->isVisible());

    w->Command1->click();
    // Checked before flushDeletes, because visibleNow() must turn false with the click itself.
    // After the flush w points to a deleted window and must not be used.
    EXPECT_FALSE(WaitingForm::visibleNow()) << "the runner sees the stop at once";
    EXPECT_EQ(WaitingForm::loaded(), nullptr);
    flushDeletes();

    // The emergency stop and the close box unload it as well.
    for (const bool closeBox : {false, true}) {
        WaitingForm* again = WaitingForm::instance();
        again->ShowType(0);
        again->show();
        if (closeBox) again->close(); else again->Command2->click();
        EXPECT_FALSE(WaitingForm::visibleNow());
        EXPECT_EQ(WaitingForm::loaded(), nullptr);
        flushDeletes();
    }
    // The test never moves the window, so it only asks that some position was stored.
    EXPECT_NE(stored("WFL"), "<missing>");
}

TEST(frmAbout, VersionsScrollingAndLink) {
    frmAbout* w = frmAbout::instance();
    EXPECT_EQ(w->windowTitle(), "TESSALINE Ver 5.0");
    EXPECT_EQ(w->Frame2->title(), "バージョン");
    EXPECT_EQ(w->Frame3->title(), "暗号技術");
    EXPECT_EQ(w->cmdOK->text(), "OK");
    EXPECT_EQ(w->Text2->text(), "4.9913.156");
    for (const char* name : {"Text3", "Text4", "Text5", "Text1"})
        EXPECT_NE(w->findChild<QLineEdit*>(name), nullptr) << name;
    EXPECT_EQ(w->Label14->text(), frmAbout::makerWebAddress());
    // Collects the text of each label, nested ones included, because the notes are looked up by
    // their wording and not by a control name.
    const QStringList texts = [w] {
        QStringList t;
        for (QLabel* l : w->findChildren<QLabel*>()) t << l->text();
        return t;
    }();
    for (const char* text : {"支援モジュール", "レジストリ", "高度暗号化モジュール",
                             "暗号強度：2048bits：共通鍵暗号方式", "暗号強度：147bits：共通鍵暗号方式",
                             "公開鍵暗号のメインモジュールとして採用しています。",
                             "高性能暗号ocxコントロールです。", "ご意見・ご感想・ご質問はこちらへどうぞ。"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // No strength is claimed for the public-key scheme; what it does not
    // protect, and what the key sizes mean, are said instead.
    EXPECT_TRUE(texts.filter("公開鍵暗号方式").isEmpty());
    const QStringList publicKeyNote = texts.filter("公開鍵を持つ人なら誰でも解読できる");
    // Asserted before the element is used, and it also ensures that the note appears only once.
    ASSERT_EQ(publicKeyNote.size(), 1);
    EXPECT_TRUE(publicKeyNote[0].contains("大切な秘密の送付には使用しないでください。"));
    ASSERT_EQ(texts.filter("2048bitsはキーファイルを使用した場合に限られ").size(), 1);

    // The method list scrolls inside its viewport, down to its last line.
    EXPECT_EQ(w->VScroll1->singleStep(), 90);
    EXPECT_EQ(w->VScroll1->pageStep(), 180);
    EXPECT_EQ(platform::twipsHeight(w->Picture1), 1665);
    EXPECT_GE(platform::twipsHeight(w->Picture2), 3255);
    // The range is the part of the list that does not fit in the viewport, but at least 1600. A
    // height of 3255 leaves 3255 - 1665 = 1590, so 1600 applies; a height of 3300 would give 1635.
    EXPECT_EQ(w->VScroll1->maximum(), std::max(1600, platform::twipsHeight(w->Picture2) - 1665));
    w->VScroll1->setValue(900);
    EXPECT_EQ(platform::twipsTop(w->Picture2), -900);
    int bottom = 0;
    // bottom() of a QRect is the last row inside it, so 1 is added to compare it with a height. A
    // label reaching past the panel could never be scrolled into view.
    for (QLabel* l : w->Picture2->findChildren<QLabel*>()) bottom = std::max(bottom, l->geometry().bottom() + 1);
    EXPECT_LE(bottom, w->Picture2->height());

    // The link lights up under the mouse and opens the maker's page.
    QEvent enter(QEvent::Enter);
    // sendEvent delivers at once, so the colour and underline can be checked on the next lines
    // without an event loop. 0xFF0000 is blue in this byte order.
    QApplication::sendEvent(w->Label14, &enter);
    EXPECT_EQ(platform::foreColor(w->Label14), 0xFF0000);
    EXPECT_TRUE(w->Label14->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->Label14, &leave);
    EXPECT_FALSE(w->Label14->font().underline());
    EXPECT_EQ(platform::foreColor(w->Label14), platform::foreColor(w));
    // Must be in place before the click, so that the launch is recorded and its argument can be
    // compared.
    platform::LaunchRecorder recorder;
    QTest::mouseClick(w->Label14, Qt::LeftButton);
    ASSERT_EQ(recorder.records.size(), 1);
    EXPECT_EQ(recorder.records[0].args, QStringList{frmAbout::makerWebAddress()});

    w->cmdOK->click();
    EXPECT_EQ(frmAbout::loaded(), nullptr);
    flushDeletes();
}
