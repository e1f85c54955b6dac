#include "tools/paperbackup/page_printer.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>

namespace oskavel {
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
        if (dialog.exec() != QDialog::Accepted) return Result::Cancelled;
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

}  // namespace oskavel
