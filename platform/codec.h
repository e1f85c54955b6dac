#pragma once
// Text crossing into files, the registry and outside libraries is CP932
// (the Japanese Windows code page). All conversion happens here.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform {

// Encodes text as CP932. Characters CP932 cannot hold become "?";
// *lossless (when given) tells whether every character survived.
QByteArray toCp932(const QString& text, bool* lossless = nullptr);

// Decodes CP932 bytes. Never fails: a byte sequence that is not valid CP932
// becomes U+FFFD for each offending byte and decoding goes on.
QString fromCp932(QByteArrayView bytes);

// Byte length of the CP932 form of text.
qsizetype cp932Length(const QString& text);

}  // namespace platform
