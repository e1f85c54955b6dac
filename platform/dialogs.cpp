/*
 * Asks the user questions through modal Qt dialogs and turns the answers into VB-style results,
 * absolute paths, fonts and BGR colours. Callers reach the current set of dialogs through
 * dialogs(), which setDialogs can replace; msgBox first offers a message to messageBoxes().
 * FakeDialogs installs itself there for its lifetime, records each request and answers from a
 * queue. The shown file dialog and FakeDialogs resolve a chosen name with chosenPath and judge it
 * with openChoice, saveChoice or folderChoice, so both accept and refuse by the same rules. A
 * refused name leads to another try, not to a failed call.
 */
#include "platform/dialogs.h"
#include "platform/window_owner.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSpacerItem>
#include <QPalette>
#include <QPushButton>
#include <QTreeView>

namespace platform {
namespace {

// The installed replacement, not owned; null means the Qt dialogs. Whoever installs an object has
// to take it out again before it is destroyed, as FakeDialogs does in its destructor.
Dialogs* g_current = nullptr;

// The kind column of the file dialogs: Qt's catalogue leaves its names
// ("Folder", "File") in English.
class JapaneseFileKinds : public QFileIconProvider {
public:
    // The order matters: a root is a directory too, so it has to be tested first to be named a
    // drive. Only the part after the last dot counts: "a.tar.gz" is shown as "GZ ファイル".
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("ドライブ");
        if (info.isDir()) return QStringLiteral("フォルダー");
        const QString suffix = info.suffix();
        if (suffix.isEmpty()) return QStringLiteral("ファイル");
        return suffix.toUpper() + QStringLiteral(" ファイル");
    }
};

// Every file dialog of the program names kinds in Japanese; the provider
// outlives the dialogs that use it.
void speakJapanese(QFileDialog& dialog) {
    static JapaneseFileKinds kinds;
    dialog.setIconProvider(&kinds);
}

// A value outside the list becomes Ok, just as vbOK does, so a box never gets an undefined button.
QMessageBox::StandardButton qtButton(int result) {
    switch (result) {
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// The reverse of qtButton, except that an unknown button gives 0 rather than vbOK. messageBox
// relies on that 0 to see that no button was clicked.
int resultOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Cancel: return vbCancel;
    case QMessageBox::Abort: return vbAbort;
    case QMessageBox::Retry: return vbRetry;
    case QMessageBox::Ignore: return vbIgnore;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    default: return 0;
    }
}

// A window without a caption of its own carries the program's name: the display name, or the
// application name if that is empty.
QString shownCaption(const QString& caption) {
    if (!caption.isEmpty()) return caption;
    const QString name = QGuiApplication::applicationDisplayName();
    return name.isEmpty() ? QCoreApplication::applicationName() : name;
}

// Texts come with VB line ends, while Qt's labels break at "\n" alone. Only the pair is replaced;
// a single "\r" stays.
QString lfText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// A dialog belongs to the window the user works in, which the window
// manager then keeps it above.
QWidget* dialogParent() { return workingWindow(); }

// Spells both cases of every letter, so that the filter also finds names in other case on a
// case-sensitive file system: "*.txt" becomes "*.[tT][xX][tT]". Characters without case, such as
// "*", "." and digits, are copied. "*.*" becomes "*", since it would otherwise demand a dot and
// hide files without an extension.
QString wildcardWithoutCase(const QString& pattern) {
    if (pattern == QLatin1String("*.*")) return QStringLiteral("*");
    QString out;
    for (const QChar c : pattern) {
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        if (lower != upper) {
            out += QLatin1Char('[');
            out += lower;
            out += upper;
            out += QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

const QString kCrLf = QStringLiteral("\r\n");

// The file dialog the program shows. Before it closes it checks the chosen
// name as FakeDialogs does (openChoice, saveChoice, folderChoice): what
// it refuses, it tells in a message box and stays open.
class ChoosingFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    // The list's kind, size and date columns keep their whole texts on a
    // small screen; the name column takes the room that is left (and the
    // list scrolls sideways when there is none).
    void showEvent(QShowEvent* event) override {
        // The list is looked up by the object name it has inside Qt's own dialog. If it is not
        // found, the columns just keep Qt's layout.
        if (auto* view = findChild<QTreeView*>(QStringLiteral("treeView"))) {
            QHeaderView* header = view->header();
            // Otherwise the last column would stretch as well and take room from the name column.
            header->setStretchLastSection(false);
            for (int c = 0; c < header->count(); ++c)
                header->setSectionResizeMode(c, c == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
        }
        QFileDialog::showEvent(event);
    }

public:
    // Save: asks before an existing file is replaced. The question is the
    // program's own message box, which is as wide as its caption (the
    // dialog's title); Qt's own would cut that caption.
    bool askBeforeReplacing = false;

    // Runs when the user confirms. Each return before QFileDialog::accept leaves the dialog open
    // with exec still running, so the user can choose again; only the last line closes it with a
    // result.
    void accept() override {
        // Relative names are resolved against the folder on show, not against the program's
        // working folder.
        const QString here = directory().absolutePath();
        // A typed name of a folder shows that folder, before a save name
        // gets its extension: Qt looks for such a folder in the working
        // folder rather than in the dialog's.
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const QString typed = edit->text();
            // Quotes are how Qt writes several names in the field, so such a text is left to
            // selectedFiles. In Directory mode a typed folder is the choice itself and must not
            // merely be opened.
            if (!typed.isEmpty() && !typed.contains(QLatin1Char('"')) &&
                fileMode() != QFileDialog::Directory &&
                QFileInfo(chosenPath(typed, here)).isDir()) {
                setDirectory(chosenPath(typed, here));
                // Without this the same name would be looked up again below the new folder: "sub"
                // typed in /a shows /a/sub, and confirming once more would mean /a/sub/sub.
                edit->clear();
                return;
            }
        }
        const QStringList files = selectedFiles();
        if (files.isEmpty() || files.first().isEmpty()) return;
        const QString path = chosenPath(files.first(), here);
        // A choice of kind Folder is not refused below; it goes on to QFileDialog::accept, which
        // deals with it itself.
        const FileChoice choice = fileMode() == QFileDialog::Directory ? folderChoice(path)
                                  : acceptMode() == QFileDialog::AcceptOpen ? openChoice(path)
                                                                            : saveChoice(path);
        if (choice.kind == FileChoice::Refused) {
            msgBox(choice.message, vbOKOnly | vbExclamation, windowTitle());
            return;
        }
        // The question comes last, so it is asked only about a name that has passed saveChoice.
        // "No" is the default button, and every answer but vbYes, closing the box included, keeps
        // the file and the dialog.
        if (askBeforeReplacing && acceptMode() == QFileDialog::AcceptSave && QFileInfo(path).isFile() &&
            msgBox(QStringLiteral("[") + path + QStringLiteral("]") + kCrLf +
                       QStringLiteral("同じ名前のファイルがすでに存在します。上書きしてよろしいですか？"),
                   vbYesNo | vbQuestion | vbDefaultButton2, windowTitle()) != vbYes)
            return;
        QFileDialog::accept();
    }
};

// The dialogs used while no replacement is installed. Each call blocks until the user has
// answered. std::nullopt stands for a cancelled dialog, which is not the same as an empty text.
class QtDialogs : public Dialogs {
public:
    int messageBox(const QString& text, int style, const QString& caption) override {
        std::unique_ptr<QMessageBox> box = buildMessageBox(text, style, caption, dialogParent());
        box->exec();
        const int result = resultOf(box->standardButton(box->clickedButton()));
        if (result) return result;
        // Closed without a button: the answer of the style's closing button.
        return styleClosedAnswer(style);
    }

    // The ok flag, not the text, tells a cancel: confirming an empty field returns an empty
    // string, cancelling returns std::nullopt.
    std::optional<QString> inputBox(const QString& prompt, const QString& caption,
                                    const QString& defaultText) override {
        bool ok = false;
        const QString text = QInputDialog::getText(dialogParent(), shownCaption(caption),
                                                   lfText(prompt), QLineEdit::Normal,
                                                   defaultText, &ok);
        if (!ok) return std::nullopt;
        return text;
    }

    std::optional<QString> openFile(const FileDialogRequest& request) override {
        return runFileDialog(request, QFileDialog::AcceptOpen);
    }

    std::optional<QString> saveFile(const FileDialogRequest& request) override {
        return runFileDialog(request, QFileDialog::AcceptSave);
    }

    std::optional<QString> chooseFolder(const QString& prompt) override {
        ChoosingFileDialog dialog(dialogParent(), lfText(prompt));
        // As in runFileDialog, Qt's own dialog is needed so that accept can run folderChoice on
        // the name.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        speakJapanese(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        const QString folder = dialog.selectedFiles().first();
        if (folder.isEmpty()) return std::nullopt;
        return chosenPath(folder, dialog.directory().absolutePath());
    }

    std::optional<QFont> chooseFont(const QFont& initial, const QString& title) override {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, dialogParent(), title);
        if (!ok) return std::nullopt;
        return font;
    }

    // The initial value may be a system colour, but the result is always a plain BGR value, even
    // if the user confirms the colour unchanged.
    std::optional<uint32_t> chooseColor(uint32_t initial) override {
        const QColor color = QColorDialog::getColor(colorFromBgr(initial), dialogParent());
        if (!color.isValid()) return std::nullopt;
        return bgrFromColor(color);
    }

private:
    // Shared by open and save. The checks of the name have already run in
    // ChoosingFileDialog::accept by the time exec returns; what is left here is to make the path
    // absolute.
    static std::optional<QString> runFileDialog(const FileDialogRequest& request,
                                                QFileDialog::AcceptMode mode) {
        ChoosingFileDialog dialog(dialogParent(), request.title, request.folder);
        // The checks of the chosen name run in the dialog's own accept,
        // which a desktop's dialog would bypass.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        speakJapanese(dialog);
        dialog.setAcceptMode(mode);
        // Open insists on an existing file; save takes a new name and asks
        // before it replaces an existing file.
        dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                           : QFileDialog::AnyFile);
        // The descriptions already name their patterns; the case-blind
        // patterns themselves are not for reading.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        // Without a usable filter Qt's default stays, which shows all files.
        const QStringList filters = qtNameFilters(request.filter);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        if (!request.defaultName.isEmpty()) dialog.selectFile(request.defaultName);
        if (mode == QFileDialog::AcceptSave) {
            // Qt's own question is switched off because accept asks it; with both, the user would
            // be asked twice.
            dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
            dialog.askBeforeReplacing = request.confirmOverwrite;
            // A name typed without an extension gets that of the chosen
            // filter, so that the file shows up under it later.
            dialog.setDefaultSuffix(defaultSuffix(request.filter));
            // request is captured by reference, which holds because the connection ends with the
            // dialog, inside this call.
            QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                             [&dialog, &request, filters](const QString& chosen) {
                                 dialog.setDefaultSuffix(
                                     defaultSuffix(request.filter, int(filters.indexOf(chosen))));
                             });
        }
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty() || files.first().isEmpty()) return std::nullopt;
        return chosenPath(files.first(), dialog.directory().absolutePath());
    }
};

QtDialogs& qtDialogs() {
    static QtDialogs instance;
    return instance;
}

}  // namespace

// Looked up anew on each call, so a replacement takes effect with the next question. A reference
// kept by a caller would miss the change.
Dialogs& dialogs() { return g_current ? *g_current : qtDialogs(); }

// Takes no ownership; null brings the Qt dialogs back.
void setDialogs(Dialogs* d) { g_current = d; }

// messageBoxes() has precedence, so while it returns an object, an installed Dialogs, FakeDialogs
// included, sees no message sent through here. The other kinds of dialog are not affected.
int msgBox(const QString& text, int style, const QString& caption) {
    if (MessageBoxes* boxes = messageBoxes()) return boxes->messageBox(text, style, caption);
    return dialogs().messageBox(text, style, caption);
}

// Builds the box without showing it. The caller owns it and has to destroy it before the parent,
// since a Qt parent deletes the children it still has.
std::unique_ptr<QMessageBox> buildMessageBox(const QString& text, int style,
                                             const QString& caption, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(shownCaption(caption));
    // Keeps Qt from reading a message as markup when it holds, say, a path with "<" in it.
    box->setTextFormat(Qt::PlainText);
    box->setText(lfText(text));
    // The icon is a number in these bits, not a set of flags: vbExclamation (48) contains the bits
    // of vbCritical (16) and vbQuestion (32), so testing single bits would mix them up. vbYesNo |
    // vbQuestion | vbDefaultButton2 is 4 + 32 + 256 = 292, and 292 & 0x70 is 32, the question
    // icon.
    switch (style & 0x70) {
    case vbCritical: box->setIcon(QMessageBox::Critical); break;
    case vbQuestion: box->setIcon(QMessageBox::Question); break;
    case vbExclamation: box->setIcon(QMessageBox::Warning); break;
    case vbInformation: box->setIcon(QMessageBox::Information); break;
    default: box->setIcon(QMessageBox::NoIcon); break;
    }
    // The buttons have to be added first: setDefaultButton finds its button among those already in
    // the box.
    for (const int button : styleButtons(style)) box->addButton(qtButton(button));
    box->setDefaultButton(qtButton(styleDefaultButton(style)));
    if (style & vbSystemModal) {
        box->setWindowModality(Qt::ApplicationModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
    // A box with a short text would be narrower than its caption, which the
    // window manager then cuts ("パ…"): the box is kept as wide as the
    // caption with the title bar's buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        // Measures the title as set above, so an empty caption counts with the width of the
        // program's name.
        const int captionWidth =
            QFontMetrics(box->font()).horizontalAdvance(box->windowTitle()) + CaptionBarExtra;
        // An invisible item of no height in a new row below the others, across all columns; its
        // width is what holds the box open. The layout takes ownership of it.
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

// With the top bit set the value names a system colour by its low byte, taken from the current
// palette: 0x80000005 gives the Base colour. An index not listed gives the Window colour.
QColor colorFromBgr(uint32_t bgr) {
    if (bgr & 0x80000000u) {
        // The original's system colours, by their index.
        const QPalette palette = QGuiApplication::palette();
        switch (bgr & 0xFF) {
        case 5: return palette.color(QPalette::Base);
        case 7:
        case 8: return palette.color(QPalette::Text);
        case 9: return palette.color(QPalette::HighlightedText);
        case 13: return palette.color(QPalette::Highlight);
        case 14: return palette.color(QPalette::HighlightedText);
        case 16: return palette.color(QPalette::Dark);
        case 17: return palette.color(QPalette::Disabled, QPalette::Text);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 22: return palette.color(QPalette::Midlight);
        case 23: return palette.color(QPalette::ToolTipText);
        case 24: return palette.color(QPalette::ToolTipBase);
        case 15: return palette.color(QPalette::Button);
        default: return palette.color(QPalette::Window);
        }
    }
    // Red is in the lowest byte: 0x00FF8040 gives red 64, green 128, blue 255. Bits 24 to 30 are
    // ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// Converts to RGB first, as a QColor may be held in another model such as HSV. Alpha is dropped
// and the top byte stays 0, so colorFromBgr never takes the result for a system colour. Red 255,
// green 128, blue 0 gives 0x0080FF.
uint32_t bgrFromColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return uint32_t(rgb.red()) | (uint32_t(rgb.green()) << 8) | (uint32_t(rgb.blue()) << 16);
}

// Turns a VB filter, descriptions and patterns in turn between bars, into Qt's form:
// "Text|*.txt;*.log|All|*.*" gives "Text (*.[tT][xX][tT] *.[lL][oO][gG])" and "All (*)". A last
// description without a pattern part is ignored, and so is a pair whose patterns are all blank.
QStringList qtNameFilters(const QString& vbFilter) {
    QStringList filters;
    if (vbFilter.isEmpty()) return filters;
    const QStringList parts = vbFilter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty()) patterns << wildcardWithoutCase(trimmed);
        }
        if (patterns.isEmpty()) continue;
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

// Finds the extension for the filter at this position, counted from 0 as in the list qtNameFilters
// returns. For "Text|*.txt;*.log|All|*.*", index 0 gives "txt" from the first pattern, and index 1
// gives nothing. A negative index or one past the end gives an empty string too, which means no
// extension is added.
QString defaultSuffix(const QString& vbFilter, int index) {
    if (index < 0) return QString();
    const QStringList parts = vbFilter.split(QLatin1Char('|'));
    // Only filters that have a pattern count, as in qtNameFilters.
    int seen = 0;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList kept;
        for (const QString& p : patterns)
            if (!p.trimmed().isEmpty()) kept << p.trimmed();
        if (kept.isEmpty()) continue;
        // Counts the filter whether or not it is the wanted one; the blank filters skipped above
        // must not move the count, or the positions would differ from those of qtNameFilters.
        if (seen++ != index) continue;
        // Accepts just a star, a dot and one simple extension. "*.*", "*.tar.gz" and "*.do?" do
        // not match, as no single extension can be taken from them.
        static const QRegularExpression plain(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
        const QRegularExpressionMatch m = plain.match(kept.first());
        return m.hasMatch() ? m.captured(1).toLower() : QString();
    }
    return QString();
}

// Makes a name absolute and tidy: "../b.txt" in /home/a gives /home/b.txt. An absolute name
// ignores the folder, so applying this twice does no harm. Without a folder the working folder is
// the base. An empty name stays empty instead of turning into the folder itself, which nextPath
// relies on.
QString chosenPath(const QString& name, const QString& folder) {
    if (name.isEmpty()) return QString();
    const QString base = folder.isEmpty() ? QDir::currentPath() : QFileInfo(folder).absoluteFilePath();
    return QDir::cleanPath(QDir(base).absoluteFilePath(name));
}

// Adds the extension for FakeDialogs, where no Qt dialog does it. Any dot in the file name
// prevents that: "report" becomes "report.txt", "report.v2" stays. Dots in the folder part do not
// count, and an existing folder keeps its name so that saveChoice can recognise it.
QString savedName(const QString& path, const QString& suffix) {
    const QFileInfo info(path);
    if (suffix.isEmpty() || info.isDir() || info.fileName().contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + suffix;
}

namespace {

// use is the clause saying what cannot be done with the path, which openChoice and saveChoice word
// differently.
QString noRegularFileText(const QString& path, const QString& use) {
    return QStringLiteral("[") + path + QStringLiteral("] は通常のファイルではない（名前付きパイプやデバイスなど）ため、") +
           use + kCrLf + QStringLiteral("別のファイルを指定してください。");
}

}  // namespace

// Judges by what is on the disk at this moment. What exists but is neither folder nor regular
// file, such as a named pipe, is refused, since opening one could block.
FileChoice openChoice(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return {FileChoice::Folder, {}};
    if (info.isFile()) return {FileChoice::Taken, {}};
    if (!info.exists())
        return {FileChoice::Refused, QStringLiteral("[") + path + QStringLiteral("] が見つかりません。") + kCrLf +
                                         QStringLiteral("ファイル名を確認してください。")};
    return {FileChoice::Refused, noRegularFileText(path, QStringLiteral("開けません。"))};
}

FileChoice saveChoice(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return {FileChoice::Folder, {}};
    if (info.isFile()) return {FileChoice::Taken, {}};
    // Folders and regular files have been dealt with, so anything still existing here is a pipe, a
    // device or the like.
    if (info.exists()) return {FileChoice::Refused, noRegularFileText(path, QStringLiteral("保存先にできません。"))};
    // A name in a folder that does not exist is taken: the callers make
    // the missing folder or say why they cannot.
    return {FileChoice::Taken, {}};
}

// Here an existing folder is Taken, where the other two checks return Folder. Both refusals keep
// the dialog open and differ only in the message: the path is something else, or it is not there.
FileChoice folderChoice(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return {FileChoice::Taken, {}};
    if (info.exists())
        return {FileChoice::Refused, QStringLiteral("[") + path + QStringLiteral("] はフォルダではありません。") + kCrLf +
                                         QStringLiteral("フォルダを指定してください。")};
    return {FileChoice::Refused, QStringLiteral("フォルダ [") + path + QStringLiteral("] が見つかりません。") + kCrLf +
                                     QStringLiteral("フォルダ名を確認してください。")};
}

// ---- FakeDialogs ----

FakeDialogs::FakeDialogs() : previous_(g_current) { setDialogs(this); }

// Puts back what was installed before, so these objects can be nested, provided they are destroyed
// in the reverse order of their creation.
FakeDialogs::~FakeDialogs() { setDialogs(previous_); }

// The request is recorded before any answer is looked for. With an empty queue a message gets its
// style's default button, while the other kinds of request count as cancelled.
int FakeDialogs::messageBox(const QString& text, int style, const QString& caption) {
    Request r{Request::Message, text, caption, style, {}, {}, {}, 0};
    requests.append(r);
    if (answers.isEmpty()) return styleDefaultButton(style);
    const Answer a = answers.dequeue();
    return fakeAnswer(style, a.cancel, a.button, "FakeDialogs");
}

std::optional<QString> FakeDialogs::inputBox(const QString& prompt, const QString& caption,
                                             const QString& defaultText) {
    requests.append(Request{Request::Input, prompt, caption, 0, {}, defaultText, {}, 0});
    if (answers.isEmpty()) return std::nullopt;
    const Answer a = answers.dequeue();
    if (a.cancel) return std::nullopt;
    return a.text;
}

// Plays the user at an open dialog: each refused name uses up one answer and the next is tried,
// until one is taken, one cancels or the queue is empty. With "missing.txt" and then an existing
// "a.txt" queued, openFile records the first as refused and returns the path of the second.
std::optional<QString> FakeDialogs::nextPath(const FileDialogRequest& request, int kind) {
    for (;;) {
        if (answers.isEmpty()) return std::nullopt;
        const Answer a = answers.dequeue();
        if (a.cancel) return std::nullopt;
        QString path = chosenPath(a.text, request.folder);
        if (path.isEmpty()) continue;  // the real dialog's button stays disabled
        if (kind == Request::SaveFile) path = savedName(path, defaultSuffix(request.filter));
        const FileChoice choice = kind == Request::OpenFile   ? openChoice(path)
                                  : kind == Request::SaveFile ? saveChoice(path)
                                                              : folderChoice(path);
        // With acceptMissingOnOpen set, every name passes for opening, a folder or a pipe as well
        // as a missing file.
        if (choice.kind == FileChoice::Taken || (kind == Request::OpenFile && acceptMissingOnOpen)) {
            // No question is put here: the path is noted as one that would be asked about, and the
            // replacement counts as agreed.
            if (kind == Request::SaveFile && request.confirmOverwrite && QFileInfo(path).isFile())
                replaceQuestions.append(path);
            return path;
        }
        // Collects the names turned down for all three kinds, not just for opening. A folder given
        // where a file is wanted lands here too, but brings no message.
        refusedOpens.append(path);
        if (!choice.message.isEmpty()) refusalMessages.append(choice.message);
    }
}

std::optional<QString> FakeDialogs::openFile(const FileDialogRequest& request) {
    requests.append(Request{Request::OpenFile, request.title, {}, 0, request, {}, {}, 0});
    return nextPath(request, Request::OpenFile);
}

std::optional<QString> FakeDialogs::saveFile(const FileDialogRequest& request) {
    requests.append(Request{Request::SaveFile, request.title, {}, 0, request, {}, {}, 0});
    return nextPath(request, Request::SaveFile);
}

std::optional<QString> FakeDialogs::chooseFolder(const QString& prompt) {
    requests.append(Request{Request::Folder, prompt, {}, 0, {}, {}, {}, 0});
    // The empty request has no folder, so relative answers are resolved against the working
    // folder.
    return nextPath({}, Request::Folder);
}

std::optional<QFont> FakeDialogs::chooseFont(const QFont& initial, const QString& title) {
    requests.append(Request{Request::Font, title, {}, 0, {}, {}, initial, 0});
    if (answers.isEmpty()) return std::nullopt;
    const Answer a = answers.dequeue();
    if (a.cancel) return std::nullopt;
    return a.font;
}

// The queued colour is returned as it is, without the conversion through QColor that the real
// dialog makes.
std::optional<uint32_t> FakeDialogs::chooseColor(uint32_t initial) {
    requests.append(Request{Request::Color, {}, {}, 0, {}, {}, {}, initial});
    if (answers.isEmpty()) return std::nullopt;
    const Answer a = answers.dequeue();
    if (a.cancel) return std::nullopt;
    return a.color;
}

}  // namespace platform
