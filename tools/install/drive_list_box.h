#pragma once
// A drive list: the drives (mount points) a user picks folders on, one of
// them selected.
#include <QComboBox>

namespace install {

class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // The selected drive's mount point.
    QString Drive() const;
    // Selects the drive that holds path (a drive the list lacks is added).
    // Changed follows when the selection moved.
    void SetDrive(const QString& path);

signals:
    // The selection moved, by the user or by SetDrive.
    void Changed();
};

}  // namespace install
