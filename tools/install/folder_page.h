#pragma once
// Form3: the folder page: the destination, picked from the drive and folder
// lists or typed; "次に進む" installs into it.
#include <QDialog>

#include "tools/install/earlier_install.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace install {

class DirListBox;
class DriveListBox;

class Form3 : public QDialog {
    Q_OBJECT
public:
    explicit Form3(QWidget* parent = nullptr);

    // True once the installation is complete.
    bool DoExit = false;
    // Where the shipped files are: the installer's own folder.
    QString SourceFolder;

    // Drive list, folder list, then the destination.
    void Preset(const FolderPreset& preset);

    // A drive that cannot be listed leaves both lists where they were.
    void Drive1_Change();
    void Dir1_Change();
    // Installs into the destination; the page stays open when anything
    // could not be installed.
    void Command1_Click();
    void Command2_Click();

    QLabel* Label1 = nullptr;         // "インストール先"
    QLineEdit* Text1 = nullptr;       // the destination
    DriveListBox* Drive1 = nullptr;
    DirListBox* Dir1 = nullptr;
    QPushButton* Command1 = nullptr;  // "次に進む"
    QPushButton* Command2 = nullptr;  // "閉じる"

protected:
    // The page stays while an installation runs.
    void closeEvent(QCloseEvent* event) override;

private:
    QString lastDrive_;       // the drive last moved to
    bool installing_ = false;
};

}  // namespace install
