/*
 * Runs a small search box that steps through the titles with a given name and has the main window
 * select each one. The button and the Enter key both end in search(), which asks findTitle for the
 * first matching row whose id is not yet in found_, records that id and then selects the title.
 * Editing the text or running out of matches empties found_, so the next search begins at row 1. A
 * file-wide pointer holds the single window.
 */
#include "mainwin/title_search_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "small_windows/window_helpers.h"
#include "mainwin/main_window.h"
#include "small_windows/form_builder.h"
#include "mainwin/main_window_state.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/numbered_error.h"

namespace mainwin {
namespace {

// Becomes null by itself when the window is destroyed, which WA_DeleteOnClose brings about after a
// close, so open() then builds a new one.
QPointer<SerchWindow> g_window;

const QString kPlaceKey = QStringLiteral("SE");

}  // namespace

// While a window exists, form is ignored: form_ is a reference bound at construction, so the
// window keeps searching the state it was made for.
SerchWindow* SerchWindow::open(Form2State& form) {
    if (!g_window) {
        g_window = new SerchWindow(form, form.window);
        small_windows::LoadFormPosition(g_window, kPlaceKey, false);
        small_windows::LoadFontSetting(g_window->Text1, QStringLiteral("DA"), false);
    }
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return g_window;
}

SerchWindow* SerchWindow::loaded() { return g_window; }

void SerchWindow::closeFor(const Form2State& form) {
    if (g_window && &g_window->form_ == &form) g_window->close();
}

SerchWindow::SerchWindow(Form2State& form, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), form_(form) {
    setObjectName(QStringLiteral("SerchWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("タイトル検索"));
    platform::setTwipsSize(this, 4920, 1200);
    Label3 = small_windows::placeLabel(this, QStringLiteral("Label3"), QStringLiteral("タイトル名"), 120, 180, 1000, 255);
    Text1 = small_windows::placeControl<QLineEdit>(this, QStringLiteral("Text1"), 120, 480, 3240, 330);
    Command1 = small_windows::placeButton(this, QStringLiteral("Command1"), QStringLiteral("検索"), 3480, 120, 1320, 375);
    Command2 = small_windows::placeButton(this, QStringLiteral("Command2"), QStringLiteral("キャンセル"), 3480, 600,
                           1320, 375);
    Command1->setDefault(true);
    // This is a plain QWidget, not a QDialog, so Enter and Escape act only through this filter.
    Text1->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &SerchWindow::Command1Click);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    // Another text starts the search again at the first row.
    connect(Text1, &QLineEdit::textChanged, this, [this] { found_.clear(); });
}

// Rows count from 1, which leaves 0 free to mean no match. With rows A, B, A and the id of row 1
// in skip, a search for A returns 3.
int SerchWindow::findTitle(const library::MasterList& master, const QString& name, const QSet<library::RecordId>& skip) {
    for (int i = 1; i <= master.count(); ++i) {
        const library::TitleRecord& r = master.at(i);
        if (r.Text == name && !skip.contains(r.id)) return i;
    }
    return 0;
}

// Exceptions stop here because Qt's event delivery must not have them thrown through it.
void SerchWindow::Command1Click() {
    try {
        search();
    } catch (const std::exception& e) {
        const auto* vbError = dynamic_cast<const platform::vb::Error*>(&e);
        platform::msgBox(vbError ? vbError->description() : QString::fromUtf8(e.what()),
                         platform::vbExclamation, QStringLiteral("処理の中止"));
    }
}

void SerchWindow::search() {
    const QString name = Text1->text();
    if (name.isEmpty()) {
        platform::msgBox(QStringLiteral("検索するタイトル名を設定してください。"), platform::vbExclamation,
                         QStringLiteral("処理の中止"));
        Text1->setFocus();
        return;
    }
    const library::MasterList& master = form_.titles.master;
    const int hit = findTitle(master, name, found_);
    if (hit == 0) {
        platform::msgBox(QStringLiteral("タイトルが見つかりませんでした。"), platform::vbExclamation,
                         QStringLiteral("結果報告"));
        // With two matches, the third search reports none and the fourth finds the first again.
        found_.clear();
        return;
    }
    const library::TitleRecord r = master.at(hit);
    // Recorded before the selection, so if SelectTitle throws, the next search still moves on.
    found_.insert(r.id);
    TQ5Form2BV(form_).SelectTitle(r.SubItems(library::FolderKey), r.Text, r.id);
    Command1->setText(QStringLiteral("次を検索"));
}

bool SerchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter)) {
            if (!Text1->text().isEmpty()) Command1Click();
            return true;
        }
        if (key == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SerchWindow::closeEvent(QCloseEvent* event) {
    small_windows::SaveFormPosition(this, kPlaceKey);
    event->accept();
}

}  // namespace mainwin
