/*
 * Paints a blue gradient behind a title and runs the installer's steps in order from Form_Load. A
 * folder without shipped files or refused terms close the window early; the folder page is the
 * last step. Both pages are modal dialogs that report back through their DoExit flag, and closing
 * this window lets the event loop in main finish.
 */
#include "tools/install/splash_window.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/window_adapter.h"
#include "tools/install/earlier_install.h"
#include "tools/install/terms_page.h"
#include "tools/install/folder_page.h"
#include "tools/install/messages.h"
#include "tools/install/shipped_files.h"

namespace install {

Form1::Form1(QWidget* parent) : QWidget(parent), SourceFolder(platform::programFolder()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TESSALINE Ver 5.0 "));
    platform::setTwipsSize(this, 9600, 7200);
    platform::setBorderStyle(this, platform::BorderFixedSingle);

    Label1 = new QLabel(QStringLiteral("TESSALINE Ver 5.0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPointSize(28);
    font.setBold(true);
    font.setItalic(true);
    Label1->setFont(font);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(palette);
    platform::setTwipsGeometry(Label1, 480, 360, 8640, 900);
}

// Blue falls from 255 to 1 down the window. Band 0 would give 256, beyond what QColor accepts, so
// it is cut to 255, the same as band 1.
QColor Form1::BandColor(int i) { return QColor(0, 128, std::min(255, 256 - i)); }

// 256 bands across the whole width, each 1/256 of the height.
void Form1::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int h = height();
    for (int i = 0; i < 256; ++i) {
        // Multiplying before dividing makes each band end where the next starts, and the last one
        // at h. With h = 480, band 0 covers row 0 and band 1 rows 1 and 2.
        const int top = i * h / 256;
        const int bottom = (i + 1) * h / 256;
        painter.fillRect(0, top, width(), bottom - top, BandColor(i));
    }
}

void Form1::Form_Load() {
    // A folder without shipped files would run through every page and
    // install nothing: the user learns it before the first page.
    if (!HoldsShippedFiles(SourceFolder)) {
        platform::msgBox(messages::NothingShippedText.arg(SourceFolder), platform::vbExclamation,
                         messages::NothingShippedCaption);
        close();
        return;
    }
    const EarlierInstall earlier = DetectEarlierInstall();
    if (earlier.update)
        platform::msgBox(messages::UpdateText, platform::vbInformation, messages::UpdateCaption);
    else
        platform::msgBox(messages::NewInstallText, platform::vbInformation,
                         messages::NewInstallCaption);

    bool agreed = false;
    {
        Form2 terms(this);
        terms.exec();
        // The page is destroyed at the end of this block, so its answer is copied out first.
        agreed = terms.DoExit;
    }
    if (!agreed) {
        platform::msgBox(messages::CancelText, platform::vbExclamation, messages::CancelCaption);
        close();
        return;
    }

    bool installed = false;
    {
        Form3 page(this);
        // The folder and the preset must be set before exec(), which returns only once the page
        // has closed.
        page.SourceFolder = SourceFolder;
        page.Preset(PresetFolder(earlier));
        page.exec();
        installed = page.DoExit;
    }
    if (!installed)
        platform::msgBox(messages::CancelText, platform::vbExclamation, messages::CancelCaption);
    close();
}

}  // namespace install
