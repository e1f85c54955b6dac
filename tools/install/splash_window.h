#pragma once
// Form1: the installer's splash window, behind its pages, and the run of
// the installer: the opening message, the terms page, the folder page.
#include <QWidget>

class QLabel;

namespace install {

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);

    // Runs the installer once the window shows: a folder without shipped
    // files ends it with a message; otherwise it tells whether this is an
    // update or a new installation, shows the terms page and then the
    // folder page modally, and closes the window when they are done.
    void Form_Load();

    // The colour of band i (0 to 255) of the background, top to bottom.
    static QColor BandColor(int i);

    QLabel* Label1 = nullptr;  // "TESSALINE Ver 5.0"
    // Where the shipped files are: the installer's own folder.
    QString SourceFolder;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace install
