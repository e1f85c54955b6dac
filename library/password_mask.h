#pragma once
// Masking of the secret items of a data field: every password item and
// every old-password item, not only the first. The shown text carries
// PasswordMask in place of each value; storing puts the true values back
// where the mask is still shown.
#include <QString>
#include <QVector>

namespace mainwin {

// One secret value of a data field: the tag line that introduces it and
// where its value line sits (0-based position and length in the text).
struct SecretValue {
    QString tagLine;
    int pos = 0;
    int len = 0;
};

// The values of every password item and old-password item of `text`, in
// text order. A value line is never read as a tag line itself.
QVector<SecretValue> SecretValues(const QString& text);

// `text` with each secret value replaced by PasswordMask.
QString MaskSecrets(const QString& text);

// `edited` (a masked text as the user left it) with each value that still
// shows PasswordMask replaced by the true value of the same item in
// `trueText`: the item under the same tag line, counted among the items
// with that tag line. A value the user typed is kept; a mask without a
// counterpart stays as it is.
QString UnmaskSecrets(const QString& edited, const QString& trueText);

}  // namespace mainwin
