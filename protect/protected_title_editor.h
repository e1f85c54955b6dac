#pragma once
// BVFrm01: the window in which the user creates or edits a protected-folder
// title. Five pages (target, file attributes, processing, comment,
// password) with tab labels, Back/Next buttons and four command labels.
// It checks each page as the user leaves it forwards; confirming the last
// page marks the title registered and hides the window. The caller reads
// its controls afterwards (values()) and then deletes it.
#include <QDialog>
#include <QVector>
#include <array>

#include "protect/protected_title_editor_checks.h"
#include "protect/protect_services.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace protect {

class BVFrm01 : public QDialog, public FolderTitleEditor {
    Q_OBJECT
public:
    explicit BVFrm01(QWidget* parent = nullptr);
    ~BVFrm01() override;

    // FolderTitleEditor
    FolderEditorValues values() const override;
    void setValues(const FolderEditorValues& values) override;
    void setEditing() override {
        DataMode = 1;
        NowEdit(true);
    }
    QString caption() const override { return windowTitle(); }
    void setCaption(const QString& caption) override { setWindowTitle(caption); }
    void showModal(QWidget* owner) override;
    bool Doregist() const override { return doregist_; }
    bool DoChange() const override { return doChange_; }
    void setDoChange(bool on) override { doChange_ = on; }

    // Paints the tab and command labels in their resting look.
    void NomalStyle();
    void NowEdit(bool on) { nowEditing_ = on; }
    // The proposed save location for a target; kind 0 N type, 1 F type.
    QString RegSaveFolder(const QString& target, int kind, const QString& current) const;
    // Shows or hides the save-location row; showing it clears differential
    // processing and mirroring, which stay selectable only without a save
    // row or for the check-in/out styles.
    void ToSaveDialog(bool show);
    // Shows or hides the backup row and the check-out row.
    void ToBackupDialog(bool show);
    void ToCheckOUTDialog(bool show);
    int SetPicture() const { return page_; }
    void setPicture(int page);
    // Next (+1), Back (-1) or a tab jump (i - page). True once registered.
    bool CheckTitleInput(int step);
    // "適用": walks forward until registered or a page refuses.
    void Apply();
    int16_t DataMode = 0;

    // Named controls.
    QLineEdit *Text1, *Text2, *Text3, *Text4, *Text5, *Text7, *Text8;
    QPlainTextEdit* Text6;
    QListWidget *List1, *List2;
    std::array<QRadioButton*, 2> Option1;
    std::array<QRadioButton*, 4> Option2;
    std::array<QRadioButton*, 2> Option3;
    std::array<QRadioButton*, 3> Option4;
    std::array<QRadioButton*, 2> Option5;
    std::array<QRadioButton*, 2> Option7;
    std::array<QCheckBox*, 3> Check1;
    std::array<QCheckBox*, 4> Check2;
    QCheckBox *Check3, *Check4, *Check5, *Check7;
    std::array<QLabel*, 3> Label13;
    std::array<QLabel*, 5> Label14;
    std::array<QLabel*, 4> Label15;
    std::array<QWidget*, 5> Picture2;
    QPushButton *Command4, *Command5;

    // Escape: closes the editor as its close box does, asking first about
    // edits that were not registered.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage0();
    void buildPages1to4();
    void styleClicked();
    void formatClicked();
    int style() const;
    void deletionBoxClicked();
    void selectionClicked();
    void addExtension(QListWidget* list, int which);
    void removeExtension(QListWidget* list);
    void chooseFolder(QLineEdit* field, const QString& prompt, bool target);
    void readVolume(int row);
    void refuse(const QString& message, const QString& field);
    void changed() { doChange_ = true; }
    bool requestClose();
    // The checks of OK on every page in order; a refusal shows that page.
    bool checkAllPages();
    EditorPage editorPage(FolderEditorValues& v, QString& confirm) const;
    void applyCompletions(const FolderEditorValues& v);
    void saveHiddenPass();

    int page_ = 0;
    bool doregist_ = false;
    bool doChange_ = false;
    bool nowEditing_ = false;
    bool loading_ = true;
    QWidget *saveRow_ = nullptr, *checkoutRow_ = nullptr, *backupRow_ = nullptr;
    QVector<QWidget*> selectionControls_;
};

// Makes the program's editor for the protected-folder flows.
std::unique_ptr<FolderTitleEditor> MakeBVFrm01();

}  // namespace protect
