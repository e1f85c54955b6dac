#pragma once
// What the encryption and decryption wizards share: two pages (page 0 the
// item list, page 1 the password), a column of six label buttons, two page
// tabs, next/back in a frame at the bottom, a status bar, the list's context
// menu and drops from the file manager, the password mask, resizing, and
// what the window keeps when it unloads. Each wizard builds its password
// page and menu entries and answers the hooks for what differs.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "engineui/engine_window.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace engineui {

class LabelBar;

// The design's names and the values that differ between the wizards.
struct WizardNames {
    QString window;          // the window's objectName
    QString title;           // its caption
    const char* page;        // the two pages
    const char* buttons;     // the six label buttons
    const char* tabs;        // the two page tabs
    QString next, back;      // the buttons in the bottom frame
    QString place;           // the key of the window's position
    QString columnKeys[2];   // the keys of the list's two column widths
    QString tabCaptions[2];
    QString helpPage;        // opened by the help button
    int pageTop = 0;         // twips
};

class ItemListWizard : public EngineWindow {
    Q_OBJECT
public:
    void NomalStyle();
    int SetPicture() const;
    // Shows page (0 or 1) unless mayShowPage refuses it.
    void SetPicture(int page);
    // The first selected row (from 1); 0 when none.
    int GetSelectedIndex() const;
    virtual int rowCount() const;
    virtual void removeRow(int index) = 0;

    // Handlers, callable by tests as the events would call them.
    void nextClicked();
    void backClicked();
    virtual void startClicked() = 0;
    virtual void buttonClicked(int index);
    virtual void tabClicked(int index);
    virtual void menuClicked(int index) = 0;
    virtual void dropPaths(const QStringList& paths) = 0;
    LabelBar* bar() const { return bar_; }

protected:
    static constexpr int FormWidth = 8500, FormHeight = 6000;
    static constexpr int PageLeft = 1800;
    static constexpr int ListTop = 420;
    static const QString kCaptionStop;
    static const QString kCaptionReset;

    // Builds the pages, the item list, the label buttons and tabs, the
    // bottom frame with next/back, and the status bar.
    explicit ItemListWizard(const WizardNames& names);

    // The password boxes, the mask check box and the start button of page 1.
    void setPasswordControls(const QList<QLineEdit*>& boxes, QCheckBox* mask, QPushButton* start);
    // The label bar over the buttons and tabs; hint receives the hints.
    void makeLabelBar(QLabel* hint = nullptr, const QStringList& buttonHints = {},
                      const QStringList& tabHints = {});
    // The list's context menu: a "-" caption is a separator; every entry is
    // named actionName(index from 1) and calls menuClicked(index), unless
    // addSubMenu takes the entry.
    void buildMenu(const char* actionName, const QStringList& captions);
    // Restores the position, column widths, label font and mask choice,
    // then shows page 0. The last step of a wizard's construction.
    void loadSettings();

    // Checks the mask for a passed password; the stored choice stays as it
    // was unless the user changes the box.
    void forceMask();
    void applyMask();
    void runGuarded(const std::function<void()>& handler);
    // Asks, then removes the selected rows; false when the list is empty
    // (emptyText is shown) or the user declines.
    bool removeSelectedRows(const QString& emptyText);
    static void message(const QString& text, int icon, const QString& caption);

    // Hooks.
    virtual bool addSubMenu(int, const QString&) { return false; }
    virtual bool mayShowPage(int) { return true; }
    virtual bool mayLeaveFirstPage() { return true; }
    // Focus on page 1 once next has shown it.
    virtual void focusPasswordPage() = 0;
    // Enter in a password box.
    virtual void passwordEntered(QLineEdit* box) = 0;

    void onUnload() override;
    QString lossQuestion() const override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    const WizardNames names_;
    QFrame* pages_[2] = {};
    QLabel* buttons_[6] = {};
    QLabel* tabs_[2] = {};
    QTreeWidget* list_ = nullptr;
    QFrame* frame_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* back_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QMenu* menu_ = nullptr;
    LabelBar* bar_ = nullptr;
    QList<QLineEdit*> passwordBoxes_;
    QCheckBox* mask_ = nullptr;
    QString passed_;
    // The mask was turned on for a passed password, not by the user.
    bool maskForced_ = false;
    bool built_ = false;
};

}  // namespace engineui
