#include "tools/paperbackup/page_printer.h"

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace oskavel {
namespace {

class DefaultPrinter : public PagePrinter {
public:
    bool printPage(QWidget* page) override {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) return false;
        QPrinter printer(info, QPrinter::HighResolution);
        QPainter painter;
        if (!painter.begin(&printer)) return false;
        // The page in its on-screen layout, scaled to the printable area.
        const QRect area = painter.viewport();
        const QSize size = page->size();
        const double scale = std::min(double(area.width()) / size.width(),
                                      double(area.height()) / size.height());
        painter.scale(scale, scale);
        page->render(&painter);
        return painter.end();
    }
};

DefaultPrinter g_default;
PagePrinter* g_current = nullptr;

}  // namespace

PagePrinter& pagePrinter() { return g_current ? *g_current : g_default; }
void setPagePrinter(PagePrinter* printer) { g_current = printer; }

}  // namespace oskavel
