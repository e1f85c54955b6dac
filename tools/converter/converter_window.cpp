#include "tools/converter/converter_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/dialogs.h"
#include "platform/window_adapter.h"
#include "tools/converter/converted_titles.h"

namespace converter {
Form1::Form1(const QString& commandLine, QWidget* parent)
    : QWidget(parent), commandLine_(commandLine) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("LF3 to DE5 Converter"));
    platform::setTwipsSize(this, 5640, 2220);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = platform::placeControl<QLabel>(this, QStringLiteral("Label1"), 120, 120, 5400, 660);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setText(QStringLiteral(
        "TESSALINE Ver 3.x のライブラリファイルをTESSALINE Ver 5.0 のライブラリファイル形式へコンバートします。"));

    Text1 = platform::placeControl<QLineEdit>(this, QStringLiteral("Text1"), 120, 900, 5400, 360);
    Text1->setFont(QFont(QStringLiteral("ＭＳ ゴシック")));
    // The access code is a secret: the box does not show it.
    Text1->setEchoMode(QLineEdit::Password);
    Text1->installEventFilter(this);

    Command1_0 = platform::placeControl<QPushButton>(this, QStringLiteral("Command1_0"),
        2700, 1500, 1320, 420);
    Command1_0->setText(QStringLiteral("ＯＫ"));
    Command1_1 = platform::placeControl<QPushButton>(this, QStringLiteral("Command1_1"),
        4200, 1500, 1320, 420);
    Command1_1->setText(QStringLiteral("キャンセル"));
    connect(Command1_0, &QPushButton::clicked, this, [this] { Command1_Click(0); });
    connect(Command1_1, &QPushButton::clicked, this, [this] { Command1_Click(1); });
}

bool Form1::Form_Load() {
    // Plaintext titles that a killed conversion staged go before anything
    // else.
    ConvertedTitles::CleanLeftovers();
    if (LF3Converter::PassesGate(commandLine_)) return true;
    platform::msgBox(messages::GateText, platform::vbInformation, messages::GateCaption);
    close();
    return false;
}

void Form1::Command1_Click(int index) {
    if (index == 1) {
        close();
        return;
    }
    if (index == 0) convert();
}

// The library is first tried without its key file and without a message;
// only when that fails is the key file asked for and a failure reported.
void Form1::convert() {
    const QString code = Text1->text();
    LF3Converter converter(LF3Converter::LibraryPathFrom(commandLine_));
    setEnabled(false);
    bool done = false;
    const int16_t first = converter.Encode(code, LF3Converter::WithoutKeyFile, done);
    int16_t second = LF3Converter::CheckFailed;
    if (!done && first == LF3Converter::CheckFailed)
        second = converter.Encode(code, LF3Converter::WithKeyFile, done);
    if (done) {
        converted_ = true;
        close();
        return;
    }
    // The library opened but held nothing to import (the user has been
    // told): there is nothing more to do here.
    if (first == LF3Converter::NoTitles || second == LF3Converter::NoTitles) {
        close();
        return;
    }
    setEnabled(true);
    // A failed check has told the user why and a cancelled key-file dialog
    // needs no word; any other end (an unreadable key file, a library that
    // cannot be converted) must not pass silently.
    if (first != LF3Converter::CheckFailed || second == LF3Converter::CutShort)
        platform::msgBox(messages::GeneralText, platform::vbExclamation, messages::GeneralCaption);
    if (first == LF3Converter::CheckFailed) Text1->setFocus();
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            keyEvent->accept();
            Command1_Click(0);
            return true;
        }
        if (key == Qt::Key_Escape) {
            keyEvent->accept();
            Command1_Click(1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace converter
