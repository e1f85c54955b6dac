// TQ5Form2BV: the toolbar dispatcher and the transfer commands of the main
// window's logic class: running a title's macro or a built-in one, showing
// and copying the password, and the linked-title view.
#include <QMetaObject>
#include <QWidget>
#include <exception>

#include "library/data_field.h"
#include "mainwin/main_window.h"
#include "mainwin/main_window_router.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"

namespace mainwin {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kStopped = QStringLiteral("処理の中止");

// Data item kind (1 password, 2 ID, 7 old password) of a data text; found
// tells whether the item is there.
QString dataItem(const QString& data, int kind, bool* found = nullptr) {
    QString text = data;
    int pos = 0, len = 0, notFound = 0;
    const QString value = library::PassModule1::GetDataItem(text, pos, len, kind, notFound);
    if (found) *found = notFound == 0;
    return value;
}

// Calls FormIO on the calling window by name: every window that calls the
// transfer commands has one, made invokable.
void callFormIO(Form2State& form, QObject* frm, bool on) {
    if (!frm || frm == form.window) {
        if (form.window) form.window->FormIO(on);
        else TQ5Form2BV(form).FormIO(on);
        return;
    }
    if (frm->metaObject()->indexOfMethod("FormIO(bool)") >= 0) {
        QMetaObject::invokeMethod(frm, "FormIO", Qt::DirectConnection, Q_ARG(bool, on));
        return;
    }
    // A window without an invokable FormIO is at least enabled as a whole.
    if (auto* widget = qobject_cast<QWidget*>(frm)) {
        widget->setEnabled(on);
        return;
    }
    throw platform::vb::Error(438, QStringLiteral("Object doesn't support this property or method"));
}

// Hides the calling window and the main window while the password is on
// screen; afterwards shows the calling window and gives the main window
// back the visibility it had, also when showing the password failed.
class HiddenWhileShown {
public:
    HiddenWhileShown(Form2* main, QWidget* frm) : main_(main), frm_(frm) {
        mainVisible_ = main_ && main_->isVisible();
        if (frm_) frm_->hide();
        if (main_) main_->hide();
    }
    ~HiddenWhileShown() {
        if (frm_) frm_->show();
        if (main_) main_->setVisible(mainVisible_);
    }
    HiddenWhileShown(const HiddenWhileShown&) = delete;
    HiddenWhileShown& operator=(const HiddenWhileShown&) = delete;

private:
    Form2* main_;
    QWidget* frm_;
    bool mainVisible_ = false;
};

}  // namespace

QString TQ5Form2BV::BuiltInMacro(int index) {
    QStringList lines;
    if (index == 3) {
        lines = {QStringLiteral("<## ##>"), QStringLiteral("##start{}"), QStringLiteral("##waiting{5}"),
                 QStringLiteral("##sendclip{%%passdata}"), QStringLiteral("##presskey{ENTER}"),
                 QStringLiteral("##end{}")};
    } else if (index == 4) {
        lines = {QStringLiteral("<## ##>"), QStringLiteral("##start{}"), QStringLiteral("##waiting{5}"),
                 QStringLiteral("##sendclip{%%IDdata}"), QStringLiteral("##presskey{TAB}"),
                 QStringLiteral("##sendclip{%%passdata}"), QStringLiteral("##presskey{ENTER}"),
                 QStringLiteral("##end{}")};
    } else {
        return QString();
    }
    return lines.join(kCrLf) + kCrLf;
}

void TQ5Form2BV::ToolBarClickIV(const QString& Key) {
    Form2Router::instance().Run(f_, ButtonRoute(Key));
}

void TQ5Form2BV::MacroMenuIV(int16_t index, QObject* Frm, const QString& Wrd) {
    // The data text: the caller's, else the selected title's.
    QString data = Wrd;
    if (data.isEmpty()) {
        const int m = ViewInformation(-1);
        if (m > 0) data = TransferText(f_.titles.master.at(m));
    }
    MacroMenuOnText(index, Frm, data);
}

QString TQ5Form2BV::TransferText(const library::TitleRecord& r) {
    return TitleStyleOf(r.SubItems(library::TitleKind)) != StyleOther ? r.SubItems(library::ProtectedFolderRecord)
                                                                    : r.SubItems(library::DataField);
}

void TQ5Form2BV::MacroMenuOnText(int16_t index, QObject* Frm, const QString& data) {
    Form2Neighbours& nb = neighbours();
    // A caller that hands over its own data needs no selected title.
    if (index == 1 && data.isEmpty() && f_.titles.visible.count() == 0) {
        platform::msgBox(QStringLiteral("マクロを搭載しているタイトルを選択してください。"),
                         platform::vbExclamation, kStopped);
        return;
    }
    // The calling window is enabled again however the action ends.
    struct EnableCaller {
        Form2State& form;
        QObject* frm;
        ~EnableCaller() noexcept(false) {
            if (std::uncaught_exceptions() == 0) {
                callFormIO(form, frm, true);
                return;
            }
            try {
                callFormIO(form, frm, true);
            } catch (...) {
            }
        }
    } enableCaller{f_, Frm};

    switch (index) {
    case 1: {
        if (!nb.MacroRun) return;
        FormIOScope disabled(f_);
        const int16_t result = nb.MacroRun(data, data, 1, f_.window);
        if (result == 0) {
            platform::msgBox(QStringLiteral("転送用マクロが組み込まれていません。") + kCrLf +
                                 QStringLiteral("詳細は、本メニューのマクロを参照してください。"),
                             platform::vbExclamation, kStopped);
        } else if (result == 2) {
            platform::msgBox(QStringLiteral("マクロをユーザーの操作で中止しました。"),
                             platform::vbInformation, kStopped);
        }
        // 1 needs no message; the runner has told the user about a 3.
        break;
    }
    case 3:
    case 4:
        if (nb.MacroRun) nb.MacroRun(BuiltInMacro(index), data, 1, f_.window);
        break;
    case 5: {
        bool hasOld = false;
        const QString old = dataItem(data, 7, &hasOld);
        const QString oldPart = hasOld ? QStringLiteral("[古いパスワード]") + kCrLf + old : QString();
        QWidget* frm = Frm ? qobject_cast<QWidget*>(Frm) : f_.window;
        HiddenWhileShown hidden(f_.window, frm);
        const QString password = dataItem(data, 1);
        platform::msgBox(oldPart + kCrLf + kCrLf + kCrLf + QStringLiteral("[パスワード]") + kCrLf + password,
                         platform::vbOKOnly | platform::vbSystemModal, QStringLiteral("パスワード表示"));
        break;
    }
    case 6:
        platform::setSecretClipboardText(dataItem(data, 1));
        break;
    default: break;
    }
}

bool RefusedWhileTransferRuns(const QString& operation) {
    auto& running = neighbours().TransferRunning;
    if (!running || !running()) return false;
    platform::msgBox(QStringLiteral("転送用マクロが実行中ですので、") + operation + QStringLiteral("が拒否されました。") +
                         kCrLf + QStringLiteral("マクロが終わってから、もう一度操作してください。"),
                     // Above the transfer's wait window, which stays on top.
                     platform::vbExclamation | platform::vbSystemModal, kStopped);
    return true;
}

void TQ5Form2BV::KakuchoShowIV(int16_t index) {
    // The record of the selected row itself, also among titles of the same
    // folder and name.
    const int m = ViewInformation(-1);
    if (m <= 0) return;
    const QString data = f_.titles.master.at(m).SubItems(library::DataField);
    if (index != 1) return;
    auto& getLinkTit = neighbours().GetLinkTit;
    if (!getLinkTit) return;
    const QString kind = dataItem(data, 2);
    // Into the pane on show: the hidden one would show the user nothing.
    f_.panes.setVisibleText(getLinkTit(kind, data, 3));
}

}  // namespace mainwin
