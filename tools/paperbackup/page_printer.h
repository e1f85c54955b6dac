#pragma once
// Printing one page: the seam between the paper-backup program and the
// printer. The real printer draws the page window on the default printer;
// tests install a recording one.
class QWidget;

namespace oskavel {

class PagePrinter {
public:
    virtual ~PagePrinter() = default;
    // Prints the window, scaled to fit the page. False when there is no
    // printer or printing failed.
    virtual bool printPage(QWidget* page) = 0;
};

PagePrinter& pagePrinter();
// Installs a printer (not owned); nullptr restores the default printer.
void setPagePrinter(PagePrinter* printer);

}  // namespace oskavel
