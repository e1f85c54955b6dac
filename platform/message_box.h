#pragma once
// Message boxes without widgets: the styles and results, msgBox(), and a
// seam that code built on QtCore alone (and its tests) can install. The
// widget dialogs (dialogs.h) answer whatever this seam does not.
#include <QQueue>
#include <QString>
#include <QVector>

namespace platform {

// Message-box styles and results, numbered as the original's constants.
enum MsgStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3,
    vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
    vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512,
    vbApplicationModal = 0, vbSystemModal = 4096,
};
enum MsgResult : int {
    vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7,
};

// The style's buttons in the original's order, and its default button (a
// default flag beyond the last button falls back to the first).
QVector<int> styleButtons(int style);
int styleDefaultButton(int style);
// The answer of a box of that style closed without a button (its title-bar
// button or Escape): Cancel where the style has it, else Abort, No, or the
// only button (OK).
int styleClosedAnswer(int style);

// Shows a message box: through the installed MessageBoxes when there is
// one, else through dialogs(). Returns one of MsgResult.
int msgBox(const QString& text, int style = vbOKOnly, const QString& caption = QString());

// What a fake message box (FakeMessageBoxes, FakeDialogs) answers for a
// queued answer: the closing answer for a cancel, else the button (a
// warning naming fake is logged when the style has no such button).
int fakeAnswer(int style, bool cancel, int button, const char* fake);

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual int messageBox(const QString& text, int style, const QString& caption) = 0;
};

// Installs an implementation (not owned); nullptr hands message boxes back
// to dialogs().
void setMessageBoxes(MessageBoxes* boxes);
MessageBoxes* messageBoxes();

// Test double: records each message box and answers from a queue. With the
// queue empty it answers the style's default button; a cancel answer gives
// what closing the box gives (styleClosedAnswer). An answer naming a
// button the box does not have is logged as a warning.
class FakeMessageBoxes : public MessageBoxes {
public:
    struct Request {
        QString text;
        QString caption;
        int style = 0;
    };
    struct Answer {
        bool cancel = false;
        int button = vbOK;
    };

    FakeMessageBoxes();            // installs itself
    ~FakeMessageBoxes() override;  // restores the implementation it replaced
    FakeMessageBoxes(const FakeMessageBoxes&) = delete;
    FakeMessageBoxes& operator=(const FakeMessageBoxes&) = delete;

    void answerButton(int button) { answers.enqueue(Answer{false, button}); }
    void answerCancel() { answers.enqueue(Answer{true, vbCancel}); }

    QVector<Request> requests;
    QQueue<Answer> answers;

    int messageBox(const QString& text, int style, const QString& caption) override;

private:
    MessageBoxes* previous_ = nullptr;
};

}  // namespace platform
