#pragma once
// The password editor's view of the title editor that opened it.
#include <QString>

class QWidget;

namespace titleedit {

class PasswordEditorHost {
public:
    virtual ~PasswordEditorHost() = default;
    // The data field as the visible box shows it and the true text (the
    // hidden copy), with CR LF line ends.
    virtual QString shownDataField() const = 0;
    virtual void setShownDataField(const QString& text) = 0;
    virtual QString trueDataField() const = 0;
    virtual void setTrueDataField(const QString& text) = 0;
    // Stores the title in the library while the editor stays open; false
    // when it was refused (the user has been told why).
    virtual bool storeTitle() = 0;
    virtual void setChanges(bool changed) = 0;
    // The password editor has closed: show the title editor again, enable
    // it and give it the focus.
    virtual void passwordEditorClosed() = 0;
    // The title editor's window (owner of the password editor).
    virtual QWidget* hostWindow() = 0;
};

}  // namespace titleedit
