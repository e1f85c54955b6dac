#include "titleedit/title_editor_neighbour.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWindow>

#include "mainwin/neighbours.h"
#include "titleedit/title_editor.h"
#include "platform/window_owner.h"

namespace titleedit {
namespace {

QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// Forwards each call to the editor that is loaded now; the first call after
// a close loads a new one.
class Form3Neighbour : public mainwin::TitleEditorForm {
public:
    void SetNowLoding(bool loading) override { f()->SetNowLoding(loading); }
    void setTitleName(const QString& name) override { f()->Text1->setText(name); }
    QStringList kindEntries() const override { return entries(f()->Combo2); }
    void setKindIndex(int index) override { f()->Combo2->setCurrentIndex(index); }
    void setKindEnabled(bool enabled) override { f()->Combo2->setEnabled(enabled); }
    QString kindText() const override { return f()->Combo2->currentText(); }
    void setUpdateDate(const QString& date) override { f()->Label6->setText(date); }
    QStringList renewalEntries() const override { return entries(f()->Combo1); }
    void setRenewalIndex(int index) override { f()->Combo1->setCurrentIndex(index); }
    QString renewalText() const override { return f()->Combo1->currentText(); }
    void setShownDataField(const QString& text) override { f()->setBoxText(text); }
    void setDataField(const QString& text) override { f()->showDataField(text); }
    void setStatusPanel(int panel, const QString& text) override {
        if (panel >= 1 && panel <= 3) f()->StatusPanel[panel - 1]->setText(text);
    }
    void setSettingsCheck(int item, bool checked) override {
        if (QAction* a = f()->MenuItem(QStringLiteral("SET_SET_"), item)) a->setChecked(checked);
    }
    void showOwnedBy(QWidget* owner) override {
        Form3* w = f();
        platform::setOwnerWindow(w, owner);
        w->show();
        w->raise();
        w->activateWindow();
    }
    void setCaption(const QString& caption) override { f()->setWindowTitle(caption); }
    void setEditedTitle(library::RecordId record, const QString& folderKey) override {
        f()->setEditedTitle(record, folderKey);
    }
    void ShowTemp(int16_t& index) override { f()->ShowTemp(index); }

private:
    static Form3* f() { return Form3::instance(); }
};

}  // namespace

void InstallTitleEditor() {
    // The editor loads on the adapter's first call, not here: the main
    // window sets TitleEditMode after it has fetched the adapter, and the
    // editor reads that mode as it loads (an edited title needs the full
    // kind list, or a key-pair title would be stored under another kind).
    mainwin::neighbours().TitleEditor = []() -> mainwin::TitleEditorForm* {
        static Form3Neighbour adapter;
        return &adapter;
    };
}

}  // namespace titleedit
