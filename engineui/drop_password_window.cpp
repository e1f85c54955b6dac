#include "engineui/drop_password_window.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "engine/engine_state.h"
#include "engineui/decrypt_rows.h"
#include "engineui/encrypt_rows.h"
#include "engineui/engine_settings.h"
#include "engineui/ui_builder.h"
#include "engineui/encrypt_wizard.h"
#include "engineui/decrypt_wizard.h"
#include "engineui/wizard_runs.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/window_adapter.h"
#include "support/support_toolbox.h"

namespace engineui {
namespace {

QPointer<PassFrm> g_instance;
const QString kPlace = QStringLiteral("PASS");
const QString kCaptionReset = QStringLiteral("再設定の要求");

}  // namespace

PassFrm* PassFrm::instance() {
    if (!loaded()) g_instance = new PassFrm;
    return g_instance;
}

PassFrm* PassFrm::loaded() {
    return g_instance && !g_instance->isUnloaded() ? g_instance.data() : nullptr;
}

PassFrm::PassFrm() {
    setObjectName(QStringLiteral("PassFrm"));
    setWindowTitle(QStringLiteral("パスワード入力"));
    platform::setTwipsSize(this, 4800, 2160);
    platform::setBorderStyle(this, platform::BorderFixedDialog);
    Label1 = place<QLabel>(this, QStringLiteral("Label1"),
                           QStringLiteral("確認のため上下に同じパスワードを設定してください。"), 180,
                           120, 4500, 255);
    Text1 = place<QLineEdit>(this, QStringLiteral("Text1"), 180, 450, 4440, 315);
    Text2 = place<QLineEdit>(this, QStringLiteral("Text2"), 180, 840, 4440, 315);
    Check1 = place<QCheckBox>(this, QStringLiteral("Check1"), QStringLiteral("パスワードを隠す(&R)"),
                              180, 1290, 2400, 270);
    Command2 = place<QPushButton>(this, QStringLiteral("Command2"), QStringLiteral("処理開始"), 180,
                                  1650, 1500, 375);
    Command3 = place<QPushButton>(this, QStringLiteral("Command3"), QStringLiteral("キャンセル"),
                                  3120, 1650, 1500, 375);
    const QString mask = QStringLiteral("QLineEdit { lineedit-password-character: 63; }");
    Text1->setStyleSheet(mask);
    Text2->setStyleSheet(mask);

    connect(Check1, &QCheckBox::clicked, this, [this] { applyMask(); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        try {
            startClicked();
        } catch (...) {
        }
    });
    connect(Command3, &QPushButton::clicked, this, [this] { unload(); });
    Text1->installEventFilter(this);
    Text2->installEventFilter(this);

    // Load: place and the stored mask state, which this window never
    // writes back.
    try {
        support::SupportClass1().LoadRegFormPosition(this, kPlace, false, SettingApp, SectionMain);
    } catch (...) {
    }
    const double pass = platform::vb::ValOr(platform::SettingsStore().get(SettingApp, QStringLiteral("V800\\HIDDEN"),
                                                              QStringLiteral("PASS")), 0);
    Check1->setChecked(pass == 1);
    applyMask();
}

bool PassFrm::decrypting() const { return Text2->isHidden(); }

void PassFrm::setDroppedText(const QString& text) { dropped_ = text; }

void PassFrm::applyMask() {
    const QLineEdit::EchoMode mode = Check1->isChecked() ? QLineEdit::Password : QLineEdit::Normal;
    Text1->setEchoMode(mode);
    Text2->setEchoMode(mode);
}

void PassFrm::startClicked() {
    if (Text1->text().isEmpty()) {
        platform::msgBox(QStringLiteral("パスワードは１文字に設定してください。"),
                         platform::vbOKOnly | platform::vbExclamation, kCaptionReset);
        Text2->clear();
        engine::MainModule::SelectWholeText(Text1);
        return;
    }
    if (!decrypting() && Text2->text() != Text1->text()) {
        platform::msgBox(QStringLiteral("パスワードは確認のため、上下同じパスワードを入力してください。"),
                         platform::vbOKOnly | platform::vbExclamation, kCaptionReset);
        engine::MainModule::SelectWholeText(Text2);
        return;
    }
    const bool decrypt = decrypting();
    hide();
    int16_t status = 0;
    if (decrypt) {
        const Wizard03* w = Wizard03::loaded();
        status = runDecryptRows(dropped_ ? decryptRowsFromPassedText(*dropped_)
                                : w      ? w->rows()
                                         : QList<DecryptRow>{},
                                Text1->text(), true);
    } else {
        const Wizard01* w = Wizard01::loaded();
        status = runEncryptRows(dropped_ ? rowsFromPassedText(*dropped_)
                                : w      ? w->rows()
                                         : QList<EncryptRow>{},
                                Text1->text(), false);
    }
    playSetting(outcomeSound(status, decrypt ? QStringLiteral("END-DECODE")
                                             : QStringLiteral("END-ENCODE")));
    if (status == 0)
        unload();
    else
        show();
}

void PassFrm::onUnload() {
    support::SupportClass1 sc;
    sc.SaveRegFormPosition(this, kPlace, SettingApp, SectionMain);
    sc.SaveSystemValue(QStringLiteral("SHOWFORMING"), QStringLiteral("1"));
    sc.SaveSystemValue(QStringLiteral("SYSTEMUNLOADEND"), QString());
}

bool PassFrm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == Text1 || watched == Text2) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            unload();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == Text1 && !decrypting()) {
                Text2->setFocus();
            } else {
                try {
                    startClicked();
                } catch (...) {
                }
            }
            return true;
        }
    }
    return EngineWindow::eventFilter(watched, event);
}

}  // namespace engineui
