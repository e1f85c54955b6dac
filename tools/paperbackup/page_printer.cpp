#include "tools/paperbackup/page_printer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace paperbackup {

const QString PrintDialogTitle =
    QStringLiteral("キーの印刷（このページにはキーが含まれます。ファイルに保存する場合は、そのファイルの扱いに注意してください）");

namespace {

// The page in its on-screen layout, scaled to the printable area.
bool renderScaled(QPainter& painter, QWidget* page) {
    const QRect area = painter.viewport();
    const QSize size = page->size();
    const double scale = std::min(double(area.width()) / size.width(), double(area.height()) / size.height());
    painter.scale(scale, scale);
    page->render(&painter);
    return painter.end();
}

}  // namespace

bool printPdfPrivately(QWidget* page, const QString& path, const QPageLayout& layout, int resolution) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Only a regular file of this one name: the key page is never written
    // into a file that another name still shows.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || ::fchmod(fd, 0600) != 0 ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return false;
    }
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    bool written = false;
    {
        QPdfWriter writer(&out);
        writer.setPageLayout(layout);
        writer.setResolution(resolution);
        QPainter painter;
        written = painter.begin(&writer) && renderScaled(painter, page);
    }
    written = written && out.flush() && ::fsync(fd) == 0;
    out.close();
    return written;
}

namespace {

class DialogPrinter : public PagePrinter {
public:
    Result printPage(QWidget* page) override {
        // The system's print dialog: any printer, or a PDF file, whether
        // or not a default printer is set up.
        QPrinter printer(QPrinter::HighResolution);
        // Without any printer the dialog offers a PDF file: it proposes one
        // in the home folder rather than the bare folder.
        if (QPrinterInfo::availablePrinters().isEmpty())
            printer.setOutputFileName(QDir::homePath() + QStringLiteral("/oskavel.pdf"));
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        dialog.setWindowTitle(PrintDialogTitle);
        if (dialog.exec() != QDialog::Accepted) return Result::Cancelled;
        // A PDF file of the page holds the key: only its owner may read it,
        // and it is written here through the one private open.
        const QString file = printer.outputFileName();
        if (!file.isEmpty())
            return printPdfPrivately(page, file, printer.pageLayout(), printer.resolution()) ? Result::Printed
                                                                                            : Result::Failed;
        QPainter painter;
        if (!painter.begin(&printer)) return Result::Failed;
        return renderScaled(painter, page) ? Result::Printed : Result::Failed;
    }
};

DialogPrinter g_dialog;
PagePrinter* g_current = nullptr;

}  // namespace

PagePrinter& pagePrinter() { return g_current ? *g_current : g_dialog; }
void setPagePrinter(PagePrinter* printer) { g_current = printer; }

}  // namespace paperbackup
