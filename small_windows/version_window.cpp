#include "small_windows/version_window.h"

#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include "small_windows/shared_services.h"
#include "small_windows/form_builder.h"
#include "platform/process_run.h"
#include "platform/window_adapter.h"
#include "platform/window_owner.h"

namespace small_windows {
namespace {

QPointer<frmAbout> g_instance;

constexpr int FormWidth = 6615;
constexpr int ListWidth = 5700;

struct Method {
    const char* name;
    const char* designed;
    const char* strength;  // empty when none is stated
    const char* use;
    const char* note;      // what the method does not protect against; may be empty
};

// The encryption methods the system uses, as the version window lists them.
// The public-key scheme states no strength: whoever holds a public key can
// work out its secret key.
const Method kMethods[] = {
    {"HairetsuCHAOS カオス配列暗号", "設計 1998年", "暗号強度：2048bits：共通鍵暗号方式",
     "ライブラリの保存に採用されています。", ""},
    {"Vi2000 公開鍵暗号", "設計 1999年", "", "公開鍵暗号のメインモジュールとして採用しています。",
     "公開鍵を持つ人なら誰でも解読できるため、他人の目から隠す程度の保護です。"
     "大切な秘密の送付には使用しないでください。"},
    {"BREVANE AN9 暗号", "設計 1999年", "暗号強度：147bits：共通鍵暗号方式",
     "高度拡張暗号機能で採用されています。", ""},
    {"Corvane 暗号コントロール", "設計 1999年", "", "高性能暗号ocxコントロールです。", ""},
};

// What the strengths above mean in practice.
const char* const kStrengthNote =
    "※ 上記のbits数は鍵の長さです。2048bitsはキーファイルを使用した場合に限られ、"
    "それ以外ではアクセスコードやパスワードの強さが実際の強度になります。";

constexpr double LineHeight = 240;
// Wrapped notes: three lines, each as high as the font's line spacing.
constexpr double NoteHeight = 3 * 270;

// A note of a few wrapped lines at y; returns its height.
double placeNote(QWidget* parent, const char* text, double left, double y, double width) {
    QLabel* label = placeLabel(parent, QString(), QString::fromUtf8(text), left, y, width, NoteHeight);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return NoteHeight;
}

QLineEdit* versionBox(QWidget* parent, const QString& name, double left, double top) {
    auto* box = placeControl<QLineEdit>(parent, name, left, top, 1260, 300);
    box->setReadOnly(true);
    return box;
}

}  // namespace

frmAbout* frmAbout::instance() {
    if (!g_instance) g_instance = new frmAbout;
    return g_instance;
}

frmAbout* frmAbout::loaded() { return g_instance; }

void frmAbout::unload() {
    frmAbout* w = g_instance;
    if (!w) return;
    g_instance = nullptr;
    w->hide();
    w->deleteLater();
}

QString frmAbout::makerWebAddress() { return QStringLiteral("https://www.varnholt.example/"); }

frmAbout::frmAbout() : QDialog(nullptr) {
    // Above the window it is opened from.
    platform::ownByWorkingWindow(this);
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("TESSALINE Ver 5.0"));
    platform::setTwipsSize(this, FormWidth, 6420);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    // Versions.
    Frame2 = placeControl<QGroupBox>(this, QStringLiteral("Frame2"), 120, 90, FormWidth - 240, 1380);
    Frame2->setTitle(QStringLiteral("バージョン"));
    placeLabel(Frame2, QString(), QStringLiteral("TESSALINE"), 180, 360, 1300, 270);
    Text2 = versionBox(Frame2, QStringLiteral("Text2"), 1500, 330);
    Text2->setText(small_windows::TQClass1::ProgramVersion());
    placeLabel(Frame2, QString(), QStringLiteral("支援モジュール"), 3180, 360, 1900, 270);
    Text3 = versionBox(Frame2, QStringLiteral("Text3"), 5040, 330);
    placeLabel(Frame2, QString(), QStringLiteral("レジストリ"), 180, 840, 1300, 270);
    Text4 = versionBox(Frame2, QStringLiteral("Text4"), 1500, 810);
    placeLabel(Frame2, QString(), QStringLiteral("高度暗号化モジュール"), 3180, 840, 1900, 270);
    Text5 = versionBox(Frame2, QStringLiteral("Text5"), 5040, 810);

    // Encryption methods, in a list taller than its viewport.
    Frame3 = placeControl<QGroupBox>(this, QStringLiteral("Frame3"), 120, 1560, FormWidth - 240, 2160);
    Frame3->setTitle(QStringLiteral("暗号技術"));
    Picture1 = placeControl<QFrame>(Frame3, QStringLiteral("Picture1"), 180, 330, ListWidth, 1665);
    Picture1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Picture2 = placeControl<QFrame>(Picture1, QStringLiteral("Picture2"), 0, 0, ListWidth - 60, 3255);
    double y = 45;
    for (const Method& m : kMethods) {
        QLabel* name = placeLabel(Picture2, QString(),
                                  QString::fromUtf8(m.name) + QStringLiteral("　") +
                                      QString::fromUtf8(m.designed),
                                  90, y, ListWidth - 240, 255);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        y += 255;
        if (*m.strength) {
            placeLabel(Picture2, QString(), QString::fromUtf8(m.strength), 270, y, ListWidth - 420, LineHeight);
            y += LineHeight;
        }
        placeLabel(Picture2, QString(), QString::fromUtf8(m.use), 270, y, ListWidth - 420, LineHeight);
        y += LineHeight;
        if (*m.note) y += placeNote(Picture2, m.note, 270, y, ListWidth - 420);
        y += 60;
    }
    // Room below the last line for the viewport's border.
    y += placeNote(Picture2, kStrengthNote, 90, y, ListWidth - 240) + 150;
    // The list keeps its designed height and scroll range unless the notes
    // need more; then it scrolls to its last line.
    const double listHeight = std::max(3255.0, y);
    platform::setTwipsSize(Picture2, ListWidth - 60, listHeight);
    VScroll1 = placeControl<QScrollBar>(Frame3, QStringLiteral("VScroll1"), 180 + ListWidth, 330,
                                        255, 1665);
    VScroll1->setOrientation(Qt::Vertical);
    VScroll1->setRange(0, std::max(1600, int(listHeight) - 1665));
    VScroll1->setSingleStep(90);
    VScroll1->setPageStep(180);
    connect(VScroll1, &QScrollBar::valueChanged, this, &frmAbout::scrollMethods);

    // Contact.
    Frame1 = placeControl<QFrame>(this, QStringLiteral("Frame1"), 120, 3810, FormWidth - 240, 1560);
    placeLabel(Frame1, QString(), QStringLiteral("ご意見・ご感想・ご質問はこちらへどうぞ。"),
               120, 90, FormWidth - 480, 270);
    placeLabel(Frame1, QString(), QStringLiteral("VARNHOLT"), 120, 480, 1500, 270);
    Text1 = placeControl<QLineEdit>(Frame1, QStringLiteral("Text1"), 1620, 450, 3600, 300);
    Text1->setReadOnly(true);
    Text1->setText(QStringLiteral("support@varnholt.example"));
    Label14 = placeLabel(Frame1, QStringLiteral("Label14"), makerWebAddress(), 1620, 900, 3600, 270);
    Label14->setCursor(Qt::PointingHandCursor);
    Label14->installEventFilter(this);

    cmdOK = placeButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                        FormWidth - 1500, 5640, 1380, 420);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        accept();
        if (g_instance == this) unload();
    });
    NoLINK();
}

void frmAbout::NoLINK() {
    platform::setForeColor(Label14, platform::foreColor(this));
    QFont font = Label14->font();
    font.setUnderline(false);
    Label14->setFont(font);
}

// The link label lights up (blue, underlined) while the mouse is over it and
// opens the maker's page when clicked.
bool frmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label14) {
        switch (event->type()) {
        case QEvent::Enter: {
            platform::setForeColor(Label14, 0xFF0000);
            QFont font = Label14->font();
            font.setUnderline(true);
            Label14->setFont(font);
            break;
        }
        case QEvent::Leave:
            NoLINK();
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                platform::shellOpen(Label14->text());
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAbout::scrollMethods(int value) {
    Picture2->move(0, -platform::pixelsFromTwips(value));
}

}  // namespace small_windows
