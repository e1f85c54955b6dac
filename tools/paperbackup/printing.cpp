#include "tools/paperbackup/printing.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "tools/paperbackup/key_bitmap.h"

#include "platform/window_adapter.h"

namespace paperbackup {
namespace {

QLabel* label(QWidget* parent, const QString& name, const QString& text, double left, double top,
              double width, double height, int pointSize = 10, bool bold = false) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setText(text);
    QFont font = l->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    l->setFont(font);
    platform::setTwipsGeometry(l, left, top, width, height);
    return l;
}

}  // namespace

Printing::Printing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Printing"));
    setWindowTitle(QStringLiteral("Printing"));
    platform::setTwipsSize(this, 10800, 14400);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    label(this, QStringLiteral("Label1"), QStringLiteral("Oskavel peaper"), 600, 150, 9300, 500, 18, true);
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    platform::setTwipsGeometry(Picture1, 1800, 1000, 6900, 6900);

    // Beside the frame, clear of it: the code the restore asks for.
    CheckCode = label(this, QStringLiteral("CheckCode"), QString(), 9200, 1000, 1550, 2400, 10, true);
    CheckCode->setFont(QFont(QStringLiteral("Monospace"), 10, QFont::Bold));
    CheckCode->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const double en = 600, ja = 5550, w = 4350;
    label(this, QStringLiteral("Label2_0"), QStringLiteral("About decoding"), en, 8500, w, 300, 11, true);
    label(this, QStringLiteral("Label12"), QStringLiteral("復元の方法"), ja, 8500, w, 300, 11, true);
    label(this, QStringLiteral("Label2_1"),
          QStringLiteral("1,Scanning this Oskavel for image scanner."), en, 9000, w, 700);
    label(this, QStringLiteral("Label8"),
          QStringLiteral("この紙をイメージスキャナでスキャンしてください。"), ja, 9000, w, 700);
    label(this, QStringLiteral("Label3"),
          QStringLiteral("2,Run the \"Paint\".                                         "
                         "([Start]-[Program]-[Accessories]-[Paint])"),
          en, 9800, w, 900);
    label(this, QStringLiteral("Label9"),
          QStringLiteral("ペイントを起動してください。（[スタート]-[プログラム]-[アクセサリ]-[ペイント]）"),
          ja, 9800, w, 900);
    label(this, QStringLiteral("Label4"),
          QStringLiteral("3,Resize scanning data to 460 X 460 and    256 colors bitmap file."), en,
          10800, w, 900);
    label(this, QStringLiteral("Label10"),
          QStringLiteral("読み込んだデータを４６０×４６０で２５６色のビットマップファイルにしてください。"),
          ja, 10800, w, 900);
    label(this, QStringLiteral("Label5"), QStringLiteral("4,Rnu the \"Oskavel\"."), en, 11800, w, 500);
    label(this, QStringLiteral("Label11"), QStringLiteral("Oskavel を起動してください。"), ja, 11800, w, 500);
    label(this, QStringLiteral("Label13"), QStringLiteral("5,Loding the bitmap file for Oskavel."), en,
          12400, w, 700);
    label(this, QStringLiteral("Label14"),
          QStringLiteral("Oskavel で先ほどのビットマップファイルを読み込んでください。"), ja, 12400, w, 700);
    label(this, QStringLiteral("Label6"), QStringLiteral("VARNHOLT"), en, 13800, 3000, 300, 10, true);
    label(this, QStringLiteral("Label7"), QStringLiteral("Oskavel  Ver 0.99  01/1999"), 6900, 13800,
          3000, 300);
}

void Printing::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The frame by which a scan finds the grid: a dark band all round the
    // picture, a little away from it, so that the picture itself (and its
    // bitmap) stays as it is.
    const int gap = KeyBitmap::FrameGap, width = KeyBitmap::FrameWidth;
    const QRect inner = Picture1->geometry().adjusted(-gap, -gap, gap, gap);
    const QRect outer = inner.adjusted(-width, -width, width, width);
    QPainter painter(this);
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), Qt::black);
    painter.fillRect(QRect(outer.left(), inner.bottom() + 1, outer.width(), width), Qt::black);
    painter.fillRect(QRect(outer.left(), inner.top(), width, inner.height()), Qt::black);
    painter.fillRect(QRect(inner.right() + 1, inner.top(), width, inner.height()), Qt::black);
    if (!marked_) return;
    // The page mark again, all round: dots in the middle of the gap beside
    // the chosen cells of every side, clear of the frame and the grid. A
    // strip over one part of the page leaves the others to show it.
    const QRect picture = Picture1->geometry();
    const int dot = KeyBitmap::GapDot, middle = KeyBitmap::FrameGap / 2;
    for (int k = 0; k < KeyBitmap::Cells; ++k) {
        if (!KeyBitmap::GapMarkAt(k)) continue;
        const int along = KeyBitmap::CellSide * k + KeyBitmap::CellSide / 2 - dot / 2;
        painter.fillRect(QRect(picture.left() + along, picture.top() - middle - dot / 2, dot, dot), Qt::black);
        painter.fillRect(QRect(picture.left() + along, picture.bottom() + 1 + middle - dot / 2, dot, dot), Qt::black);
        painter.fillRect(QRect(picture.left() - middle - dot / 2, picture.top() + along, dot, dot), Qt::black);
        painter.fillRect(QRect(picture.right() + 1 + middle - dot / 2, picture.top() + along, dot, dot), Qt::black);
    }
}

void Printing::setCheckCode(const QString& code) {
    marked_ = true;
    update();
    QString groups = code;
    groups.replace(QLatin1Char('-'), QLatin1Char('\n'));
    CheckCode->setText(QStringLiteral("確認コード\nCheck code\n\n") + groups);
}

bool Printing::loadPicture(const QString& path) {
    // Read through QImage: QPixmap::load could hand back a cached picture of
    // an earlier bitmap written to the same path within the same second.
    QImage image;
    if (!image.load(path, "BMP")) return false;
    Picture1->setPixmap(QPixmap::fromImage(image));
    image.fill(Qt::white);
    return true;
}

}  // namespace paperbackup
