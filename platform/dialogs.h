#pragma once
// The one seam for message boxes, input boxes and the common dialogs.
// Windows call platform::dialogs(); the real implementation shows Qt
// dialogs, the test implementation (FakeDialogs) records every request and
// answers from a queue, so tests assert the exact texts the user would see.
#include <QFont>
#include <QQueue>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/message_box.h"

class QColor;
class QMessageBox;
class QWidget;

namespace platform {

// A file-dialog request. filter uses the original's syntax
// "description|pattern;pattern|description|pattern".
struct FileDialogRequest {
    QString title;
    QString folder;       // initial folder
    QString defaultName;  // initial file name
    QString filter;
    // Save: ask before replacing an existing file. A caller that asks its
    // own question about an existing file turns this off.
    bool confirmOverwrite = true;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Returns one of MsgResult.
    virtual int messageBox(const QString& text, int style, const QString& caption) = 0;
    // nullopt when cancelled.
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& caption,
                                            const QString& defaultText) = 0;
    // Open: the file must exist. nullopt when cancelled.
    virtual std::optional<QString> openFile(const FileDialogRequest& request) = 0;
    // Save: the file need not exist; asks before overwriting one.
    virtual std::optional<QString> saveFile(const FileDialogRequest& request) = 0;
    // Folder chooser; the chosen folder without a trailing "/" (except "/").
    virtual std::optional<QString> chooseFolder(const QString& prompt) = 0;
    virtual std::optional<QFont> chooseFont(const QFont& initial, const QString& title) = 0;
    // Colours as 0x00BBGGRR numbers.
    virtual std::optional<uint32_t> chooseColor(uint32_t initial) = 0;
};

Dialogs& dialogs();
// Installs an implementation (not owned); nullptr restores the Qt one.
void setDialogs(Dialogs* d);

// Room a title bar takes beside its caption (icon and buttons), pixels.
constexpr int CaptionBarExtra = 140;

// The message box the Qt implementation shows, built but not shown: the
// style's buttons (in the original's order), icon, default button and
// system-modal flag; an empty caption becomes the application's name. The
// text is shown as plain text with CRLF turned into line feeds. The box is
// never narrower than its caption.
std::unique_ptr<QMessageBox> buildMessageBox(const QString& text, int style,
                                             const QString& caption, QWidget* parent = nullptr);

// Colours as the original stores them (0x00BBGGRR) to and from QColor.
// System colours (0x80000000 plus an index) become the matching colour of
// the application palette.
QColor colorFromBgr(uint32_t bgr);
uint32_t bgrFromColor(const QColor& color);

// "desc|*.ky5;*.de5|All|*.*" -> Qt name filters matching without regard to
// case ("desc (*.[kK][yY]5 *.[dD][eE]5)", "All (*)"). A description without
// a pattern is dropped.
QStringList qtNameFilters(const QString& vbFilter);

// The extension a saved name gets when it is typed without one: that of
// the first pattern of the filter at position index (0-based), in lower
// case ("desc|*.DE5" -> "de5"); "" when that pattern is no plain "*.ext".
QString defaultSuffix(const QString& vbFilter, int index = 0);

// What the file dialogs take. The Qt dialogs and FakeDialogs both decide
// through these, so that a test's dialog refuses what the user's refuses.
//
// The path a name chosen in a file dialog stands for: a relative name is
// taken in the dialog's folder (the working folder when there is none);
// the result is absolute and cleaned ("a/../b" -> "b", no "//").
QString chosenPath(const QString& name, const QString& folder);
// The name a save dialog hands back for a typed name: the filter's default
// extension is added to a name without a "." that names no folder.
QString savedName(const QString& path, const QString& suffix);

struct FileChoice {
    enum Kind {
        Taken,    // the dialog closes with the path
        Folder,   // an existing folder: the dialog shows it and stays open
        Refused,  // the dialog tells why (message) and stays open
    } kind = Taken;
    QString message;
};
// Open: only an existing regular file is taken; a missing name, a named
// pipe, a device or a socket is refused (reading one would wait forever or
// never end).
FileChoice openChoice(const QString& path);
// Save: a new name (also in a folder that does not exist yet, which the
// caller makes or reports) or an existing regular file; an existing pipe,
// device or socket is refused.
FileChoice saveChoice(const QString& path);
// Folder chooser: only an existing folder is taken.
FileChoice folderChoice(const QString& path);

// Test double: records each request and answers from a queue. With the
// queue empty, a message box answers its default button (the style's first
// button unless vbDefaultButton2/3 name another) and every other dialog is
// cancelled. A cancel answer gives a message box the button closing it
// gives (styleClosedAnswer). An answer naming a button the box does not
// have is logged as a warning.
//
// The file and folder dialogs take what the real ones take (openChoice,
// saveChoice, folderChoice) and hand back the path as they do: absolute and
// cleaned, relative answers taken in the request's folder, a save name
// with the filter's extension added as savedName does. A refused answer is
// passed over (the next answer is the user's next try, or a cancel when
// there is none).
class FakeDialogs : public Dialogs {
public:
    struct Request {
        enum Kind { Message, Input, OpenFile, SaveFile, Folder, Font, Color } kind;
        QString text;     // message / prompt / dialog title
        QString caption;  // message and input caption
        int style = 0;    // message style
        FileDialogRequest file;
        QString defaultText;  // input box default
        QFont font;           // font dialog's initial font
        uint32_t color = 0;   // colour dialog's initial colour
    };
    struct Answer {
        bool cancel = false;
        int button = vbOK;
        QString text;
        QFont font;
        uint32_t color = 0;
    };

    FakeDialogs();   // installs itself as dialogs()
    ~FakeDialogs() override;  // restores the implementation it replaced
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    void answerButton(int button) { answers.enqueue(Answer{false, button, {}, {}, 0}); }
    void answerText(const QString& text) { answers.enqueue(Answer{false, vbOK, text, {}, 0}); }
    void answerCancel() { answers.enqueue(Answer{true, vbCancel, {}, {}, 0}); }
    void answerFont(const QFont& font) { answers.enqueue(Answer{false, vbOK, {}, font, 0}); }
    void answerColor(uint32_t color) { answers.enqueue(Answer{false, vbOK, {}, {}, color}); }

    QVector<Request> requests;
    // Answers a file or folder dialog did not close on, as the paths they
    // stand for, and the messages the real dialog shows for them (none for
    // a folder that an open or save dialog only shows).
    QStringList refusedOpens;
    QStringList refusalMessages;
    // Existing files a save dialog asked about before replacing them (the
    // user's answer taken as yes).
    QStringList replaceQuestions;
    // The open dialog hands on whatever it is given: for a file that goes
    // away, or is replaced by a pipe or device, between the dialog and its
    // use, so that the program's own checks are seen to hold.
    bool acceptMissingOnOpen = false;
    QQueue<Answer> answers;

    int messageBox(const QString& text, int style, const QString& caption) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& caption,
                                    const QString& defaultText) override;
    std::optional<QString> openFile(const FileDialogRequest& request) override;
    std::optional<QString> saveFile(const FileDialogRequest& request) override;
    std::optional<QString> chooseFolder(const QString& prompt) override;
    std::optional<QFont> chooseFont(const QFont& initial, const QString& title) override;
    std::optional<uint32_t> chooseColor(uint32_t initial) override;

private:
    // The next answer of a file or folder dialog that the dialog takes.
    std::optional<QString> nextPath(const FileDialogRequest& request, int kind);

    Dialogs* previous_ = nullptr;
};

}  // namespace platform
