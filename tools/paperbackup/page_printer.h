#pragma once
// Printing one page: the seam between the paper-backup program and the
// printer. The real printer asks the user through the system's print
// dialog where the page goes (a printer or a PDF file); tests install a
// recording one.
#include <QString>

class QWidget;
class QPageLayout;

namespace paperbackup {

// The print dialog's title: the page holds the key, and so does a PDF file
// made of it.
extern const QString PrintDialogTitle;

// Prints the page into a PDF file through one private open of it: created
// with mode 0600, or an existing regular file of one name narrowed to it
// and emptied; a link is not followed. The file is never opened again by
// name, so nobody can put another file in its place between the two.
// False when the file cannot be opened so or the page not written.
bool printPdfPrivately(QWidget* page, const QString& path, const QPageLayout& layout, int resolution);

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

}  // namespace paperbackup
