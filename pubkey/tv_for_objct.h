#pragma once
// Turning received data back into what was sent: the password (and file
// name) travel in an encoded-message block under the receiver's public key,
// the payload beside it in the encryption control's text form. The payload
// is a binary file, a shared title or a text; a payload sent separately as
// a file is picked by the user and decrypted by hand.
#include <QString>
#include <cstdint>

namespace mainwin {
class Form2State;
}

namespace TvForObjct {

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

}  // namespace TvForObjct
