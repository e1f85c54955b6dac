/*
 * Offers the mount points as a selection list and turns a path into the drive that holds it, with
 * Changed passing on each move of the selection.
 */
#include "tools/install/drive_list_box.h"

#include "platform/drives.h"

namespace install {

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent) {
    addItems(platform::driveRoots());
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit Changed(); });
}

QString DriveListBox::Drive() const { return currentText(); }

void DriveListBox::SetDrive(const QString& path) {
    const auto mount = platform::mountFor(path);
    // A path without a known mount falls back to the root.
    const QString drive = mount ? mount->mountPoint : QStringLiteral("/");
    int index = findText(drive);
    if (index < 0) {
        addItem(drive);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

}  // namespace install
