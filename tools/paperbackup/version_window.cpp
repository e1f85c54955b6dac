/*
 * Builds a fixed-border dialog with the product's name, kind and version, a usage note and one
 * closing button. The constructor does all the work, placing children in twips and leaving their
 * deletion to Qt's parent ownership. The version text is fixed at compile time and reaches the
 * window through ProgramVersion().
 */
#include "tools/paperbackup/version_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include "platform/window_adapter.h"

#ifndef OSKAVEL_PROGRAM_VERSION
// Used when the build defines no version. Any replacement must also be a quoted literal, since
// QStringLiteral cannot take a runtime string.
#define OSKAVEL_PROGRAM_VERSION "0.0.0"
#endif

namespace paperbackup {
namespace {

QLabel* label(QWidget* parent, const QString& text, double left, double top, double width,
              double height) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    platform::setTwipsGeometry(l, left, top, width, height);
    return l;
}

}  // namespace

QString Form2::ProgramVersion() { return QStringLiteral(OSKAVEL_PROGRAM_VERSION); }

Form2::Form2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Oskavel バージョン情報"));
    platform::setTwipsSize(this, 5400, 3900);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    // 480 twips are a third of an inch, so 32 pixels at 96 dpi, matching the pixmap's size.
    platform::setTwipsGeometry(icon, 240, 240, 480, 480);

    label(this, QStringLiteral("製品名"), 960, 240, 1800, 270);
    label(this, QStringLiteral("Oskavel"), 2880, 240, 2300, 270);
    label(this, QStringLiteral("ソフトウェアの種類"), 960, 600, 1800, 270);
    label(this, QStringLiteral("TQ Ver 5.0 添付製品"), 2880, 600, 2300, 270);
    label(this, QStringLiteral("バージョン"), 960, 960, 1800, 270);
    Text1 = new QLineEdit(ProgramVersion(), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    platform::setTwipsGeometry(Text1, 2880, 930, 1500, 300);

    auto* frame = new QGroupBox(QStringLiteral("使用上の注意"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    platform::setTwipsGeometry(frame, 240, 1440, 4920, 1500);
    // The frame is the parent, so positions count from its corner: 120 + 4680 = 4800 leaves 120 of
    // its 4920 width free.
    label(frame,
          QStringLiteral("このソフトは、ユーザーのハードウェア操作が重要となります。"
                         "操作については、マニュアルを良くお読みになってください。"),
          120, 300, 4680, 1080);

    Command1 = new QPushButton(QStringLiteral("ＯＫ"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true);
    // Right edge 3840 + 1320 = 5160 lines up with the frame's, 240 + 4920.
    platform::setTwipsGeometry(Command1, 3840, 3120, 1320, 420);
    connect(Command1, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace paperbackup
