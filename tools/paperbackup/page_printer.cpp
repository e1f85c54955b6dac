#include "tools/paperbackup/page_printer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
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

bool makePrivateOutput(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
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
        // A PDF file of the page holds the key: only its owner may read it.
        const QString file = printer.outputFileName();
        if (!file.isEmpty() && !makePrivateOutput(file)) return Result::Failed;
        QPainter painter;
        if (!painter.begin(&printer)) return Result::Failed;
        // The page in its on-screen layout, scaled to the printable area.
        const QRect area = painter.viewport();
        const QSize size = page->size();
        const double scale = std::min(double(area.width()) / size.width(),
                                      double(area.height()) / size.height());
        painter.scale(scale, scale);
        page->render(&painter);
        return painter.end() ? Result::Printed : Result::Failed;
    }
};

DialogPrinter g_dialog;
PagePrinter* g_current = nullptr;

}  // namespace

PagePrinter& pagePrinter() { return g_current ? *g_current : g_dialog; }
void setPagePrinter(PagePrinter* printer) { g_current = printer; }

}  // namespace paperbackup
