#pragma once
// MeditForm1 ("マクロ編集"): one window with two modes.
//
// Edit mode: the text editor of a title's transfer macro. The title editor
// puts the macro item's text into Text1 and shows it modally (EditMacro);
// the user types, inserts commands from the command menu or the wizard
// (MeditForm2) or replaces the text with a template. Closing hands the
// text back unless the user refused a changed text.
//
// Reference mode: a read-only view of one whole title's data field, opened
// from the main window (OpenReference), with the title's transfer commands
// (on that title, wherever the main window's selection goes) and three view
// settings; the password can be masked.
//
// Texts keep CR LF line ends; the boxes show LF.
#include <QMainWindow>
#include <QString>
#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;

namespace titleedit {

class MeditForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The one window, loaded on first use.
    static MeditForm1* instance();
    // The window when it is loaded, else nullptr.
    static MeditForm1* loaded();

    // Edit mode: shows the window modally over owner with block as the
    // macro text. True, with block replaced by the edited text, unless the
    // user declined to apply a changed text; the window is unloaded
    // afterwards.
    static bool EditMacro(QString& block, QWidget* owner);
    // Reference mode: fills the window with the title at master index
    // masterIndex and shows it modeless over owner.
    static void OpenReference(int masterIndex, QWidget* owner);

    // ---- Public members
    // Fills the window for reference mode with the master row `index`.
    void ShowType(int index);
    // Ctrl+C (67, Shift 2): copies the selection of the box on show.
    void CopyModule(int KeyCode, int Shift);
    void ResetForm() { changed_ = false; }
    // Enabling and disabling leave this window as it is.
    Q_INVOKABLE void FormIO(bool enable) { (void)enable; }

    // ---- Handlers (menus by control name and index)
    void FileMenu(int i);        // FILE_A
    void CommandMenu(int i);     // COM_COM_
    void TemplateMenu(const QString& control, int i);  // TEMP_TEMP_NET, _ANGO, _SH
    void TransferMenu(int i);    // EDIT_1
    void SettingsMenu(int i);    // SET_SET
    void Timer1Tick();
    // Opens the wizard on a page, modally.
    void OpenWizard(int page);

    // ---- State
    bool changed() const { return changed_; }
    bool okPressed() const { return ok_; }
    // The command menu on show: the window is in edit mode.
    bool editMode() const;
    // The box on show: Text2 in a wrapped reference view, else Text1.
    QPlainTextEdit* shownBox() const;
    // Text1's text with CR LF line ends, and its replacement.
    QString macroText() const;
    void setMacroText(const QString& text);
    QAction* MenuItem(const QString& control, int index = -1) const;
    QMenu* Menu(const QString& name) const;

    // ---- Controls
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QLabel* Label1 = nullptr;   // hand-back marker of edit mode
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer1 = nullptr;

signals:
    // The window was hidden (closed in edit mode, or unloaded).
    void hidden();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape that no field takes closes the editor as its close box does
    // (which asks about a changed macro).
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MeditForm1();
    void buildControls();
    void buildMenus();
    void load();
    void layoutBoxes();
    void showModal(QWidget* owner);
    void referenceAdvice(bool masked);
    void unload();
    void reportError(const std::exception& e);

    bool changed_ = false;
    bool ok_ = false;
    bool unloading_ = false;
    // Reference mode: the record on show (0: none). The transfer commands
    // act on it, not on whatever the main window selects meanwhile.
    quint64 referencedRecord_ = 0;
};

}  // namespace titleedit
