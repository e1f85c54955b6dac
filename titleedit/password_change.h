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

// Why `password` cannot be stored as a password value, or an empty text.
// The value is one line of the data field: a line break would cut it, and
// a value that begins with an open tag or ends with a close tag could be
// read as an item heading, hiding another item from the readers.
QString PasswordRefusal(const QString& password);

// Applies the change to both texts (CR LF line ends).
void ApplyPasswordChange(const PasswordChange& change, QString& trueText, QString& shownText);

// Sets the value of the old-password item (kind 7) to password, or appends
// such an item when the text has none.
void SetOldPasswordItem(QString& text, const QString& password);

}  // namespace titleedit
