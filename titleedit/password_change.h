#pragma once
// Writing a new password into a title's data field: the true text (the
// title editor's hidden copy) and the text the user sees, which shows a
// mask instead when passwords are masked, optionally keeping the replaced
// password as the old-password item.
#include <QString>

namespace titleedit {

struct PasswordChange {
    QString newPassword;
    QString oldPassword;       // the password being replaced
    int pos = 0;               // where the password value lies in the true text
    int len = 0;
    bool keepOldPassword = false;  // option flag 10
    bool masked = false;           // option flag 15
};

// Applies the change to both texts (CR LF line ends).
void ApplyPasswordChange(const PasswordChange& change, QString& trueText, QString& shownText);

// Sets the value of the old-password item (kind 7) to password, or appends
// such an item when the text has none.
void SetOldPasswordItem(QString& text, const QString& password);

}  // namespace titleedit
