#pragma once
// SetFrm: the engine's settings dialog "BREVANE Ver 8++設定": every engine
// setting on six pages, the drives of the three configurable folders
// checked on OK, and all values written back in one pass. Shown modally;
// each close saves its place ("SET") and the next opening starts from the
// stores.
#include <QDialog>
#include <QList>
#include <QMap>
#include <QPoint>
#include <cstdint>
#include <optional>

#include "engineui/engine_settings.h"

class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QSlider;
class QTabBar;

namespace engineui {

class SetFrm : public QDialog {
    Q_OBJECT
public:
    // The dialog's one instance, loaded from the stores when created.
    static SetFrm* instance();
    // Releases the instance (after it was closed).
    static void release();

    // Tests: fixed physical memory (total, available) in bytes.
    static void setMemoryOverride(std::optional<std::pair<uint64_t, uint64_t>> bytes);

    // Shows the slider's value (100 KB units) in the buffer box in KB.
    void BufSizeSetView();
    // Writes every value to the stores; false when the per-user store
    // could not be written.
    bool RegSave();
    // Page shown (0 to 5); the first visible page, 0 when none is.
    int SetPicture() const;
    void SetPicture(int index);
    // The folder browser with the prompt; a choice replaces the box's text.
    void OpenShowDir(const QString& prompt, QLineEdit* box);

    // The option index of an option array (0 when none is chosen).
    int optionIndex(const QString& name) const;

    QTabBar* TabStrip1 = nullptr;
    QFrame* Picture1[6] = {};
    QPushButton* Command9 = nullptr;   // ＯＫ
    QPushButton* Command10 = nullptr;  // キャンセル
    QPushButton* Command2 = nullptr;   // ヘルプ

    // Page 1
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* Check6 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    QCheckBox* Check15 = nullptr;
    QGroupBox* FrameOkEx = nullptr;
    QGroupBox* FrameNonEx = nullptr;
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QCheckBox* Check5[4] = {};
    // Page 2
    QCheckBox* Check1 = nullptr;
    // Page 3
    QLineEdit* Text3 = nullptr;
    QPushButton* Command7 = nullptr;
    QCheckBox* Check11 = nullptr;
    // Page 4
    QCheckBox* Check2[2] = {};
    // Page 5
    QLineEdit* Text2[5] = {};
    QPushButton* Command11[5] = {};
    // Page 6
    QSlider* Slider1 = nullptr;
    QLineEdit* Text4 = nullptr;
    QLabel* LabelKB = nullptr;
    QLabel* Label5[2] = {};
    QLabel* Label12 = nullptr;
    QLineEdit* Text5 = nullptr;
    QScrollBar* VScroll2 = nullptr;
    QLabel* LabelMsec = nullptr;
    QLineEdit* Text6 = nullptr;
    QPushButton* Command8 = nullptr;
    QCheckBox* Check7[1] = {};

    void done(int result) override;

private:
    SetFrm();
    QButtonGroup* options(QWidget* page, const char* name, const QStringList& captions,
                          const QList<QPoint>& places, int width);
    QButtonGroup* group(const QString& name) const;
    void setOption(const char* name, int index);
    void load();
    void applyRules();
    void text4Changed();
    void addExtension(QListWidget* list, const QString& prompt);
    void chooseSound(int row);
    void okClicked();
    bool driveMissing(const QString& path) const;

    QMap<QString, QButtonGroup*> groups_;
    bool bufEditing_ = false;
};

}  // namespace engineui
