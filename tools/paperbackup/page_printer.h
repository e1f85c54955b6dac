#pragma once
// Printing one page: the seam between the paper-backup program and the
// printer. The real printer asks the user through the system's print
// dialog where the page goes (a printer or a PDF file); tests install a
// recording one.
class QWidget;

namespace oskavel {

class PagePrinter {
public:
    enum class Result { Printed, Cancelled, Failed };

    virtual ~PagePrinter() = default;
    // Prints the window, scaled to fit the page. Cancelled when the user
    // closed the print dialog; Failed when the page could not be printed.
    virtual Result printPage(QWidget* page) = 0;
};

PagePrinter& pagePrinter();
// Installs a printer (not owned); nullptr restores the print dialog.
void setPagePrinter(PagePrinter* printer);

}  // namespace oskavel
