#pragma once
// The printed page: the key bitmap in its frame and the instructions for
// restoring it.
#include <QWidget>

class QLabel;

namespace paperbackup {

class Printing : public QWidget {
    Q_OBJECT
public:
    explicit Printing(QWidget* parent = nullptr);
    // Shows the bitmap file in Picture1; false when it cannot be loaded.
    bool loadPicture(const QString& path);
    // Prints the key's check code beside the picture, the restore asks
    // for it, and the page mark in the gap around the picture.
    void setCheckCode(const QString& code);

    QLabel* Picture1 = nullptr;
    QLabel* CheckCode = nullptr;

protected:
    // Draws the frame around the picture, and the gap's mark dots on a
    // page with a code.
    void paintEvent(QPaintEvent* event) override;

private:
    bool marked_ = false;
};

}  // namespace paperbackup
