#pragma once
// SerchWindow: finds titles of the open library by their exact name, one
// after the other ("次を検索"), and selects each hit in the main window.
// Modeless over the main window; one at a time.
#include <QSet>
#include <QWidget>

#include "library/title_record.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace library {
class MasterList;
}

namespace mainwin {

class Form2State;

class SerchWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the one search window for that state, loading it first when
    // it is not open.
    static SerchWindow* open(Form2State& form);
    // The open window, else nullptr.
    static SerchWindow* loaded();
    // Closes the window searching that state's library, if one is open:
    // the library is closed or locked away and its titles must not be
    // searched or selected any more.
    static void closeFor(const Form2State& form);

    // The first master row whose name equals name exactly and that is not
    // among `skip`; 0 when none is.
    static int findTitle(const library::MasterList& master, const QString& name, const QSet<library::RecordId>& skip);

    // Whether the next search starts afresh at the first title.
    bool searchingAfresh() const { return found_.isEmpty(); }

    // Searches the next title of the name in Text1.
    void Command1Click();

    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SerchWindow(Form2State& form, QWidget* owner);
    void search();

    Form2State& form_;
    // The titles this round of searches has found. Kept by title, not by
    // row: deleting or adding titles while the window is open shifts the
    // rows, and the next search must neither skip nor repeat a title.
    QSet<library::RecordId> found_;
};

}  // namespace mainwin
