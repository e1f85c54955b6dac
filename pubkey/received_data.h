#pragma once
// TvForObjct: turning received data back into what was sent: the password
// (and file name) travel in an encoded-message block under the receiver's
// public key, the payload beside it in the encryption control's text form.
// The payload is a binary file, a shared title or a text; a payload sent
// separately as a file is picked by the user and decrypted by hand.
#include <QString>
#include <cstdint>

#include "library/title_record.h"

namespace mainwin {
class Form2State;
}

namespace pubkey::TvForObjct {

// secretKeyData: the data field of the secret-key title; packedBody: the
// packed message body (no line breaks); receivedText: the whole received
// text. 1 when the user cancelled everything or the key did not open the
// data, else 0.
int16_t DecodeReceivedData(mainwin::Form2State& form, const QString& secretKeyData,
                           const QString& packedBody, const QString& receivedText);

// title + "(n)" for the smallest n from 1 that no title of folderKey has.
QString GetFreeTitleName(mainwin::Form2State& form, const QString& folderKey, const QString& title);

// The marker that starts a shared-title payload (with its TAB).
inline const QString TitlePayloadMark = QStringLiteral("This String is Title data.\t");

// The decrypted message: the password and, after a TAB, the name of the
// sent file (a name, never a path: what stands before a "/" or "\" is
// dropped, "." and ".." become empty).
struct ReceivedName {
    QString password;
    QString fileName;
};
ReceivedName SplitReceivedPlaintext(const QString& plaintext);

// A shared-title payload (starting with TitlePayloadMark) split at its TABs
// into the title's name and fields.
library::TitleRecord ReceivedTitle(const QString& payload);

// The folder (without "ROOT\") that a received title goes to when the
// sender's folder is kept: one level deep, and never "$System", which holds
// the library's own key pair and settings.
QString SendersFolder(const library::TitleRecord& title);

}  // namespace pubkey::TvForObjct
