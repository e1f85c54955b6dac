#pragma once
// Printing one page: the seam between the paper-backup program and the
// printer. The real printer asks the user through the system's print
// dialog where the page goes (a printer or a PDF file); tests install a
// recording one.
#include <QString>

class QWidget;

namespace paperbackup {

// The print dialog's title: the page holds the key, and so does a PDF file
// made of it.
extern const QString PrintDialogTitle;

// Makes the file a page is printed into private before anything is written
// to it: created with mode 0600, or an existing file narrowed to it; a link
// is not followed. False when that cannot be done (nothing is printed then).
bool makePrivateOutput(const QString& path);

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
