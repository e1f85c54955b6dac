#pragma once
// Joining a container record's name to the destination folder. Names come
// from the file and are not trusted: they are decoded from CP932 before they
// are split (a CP932 trail byte can be 0x5C), split at "\", and joined to
// the folder only when every part is a plain name.
#include <QByteArray>
#include <QString>
#include <optional>

namespace engine {

// The relative path a record name stands for ("sub/file.txt"), or nullopt
// when the name is refused: empty, undecodable, a drive prefix ("X:" at the
// start of the first part), two leading separators, empty, "." or ".."
// parts, "/", NUL or control characters. One leading "\" is allowed (names
// of folder jobs begin with one).
std::optional<QString> recordNameToRelativePath(const QByteArray& nameBytes);

// True when the decoder would read nameBytes back as the last components of
// sourcePath: the encoder refuses to write any other name, as the record
// could not restore the file under its own name.
bool recordNameFitsSource(const QByteArray& nameBytes, const QString& sourcePath);

// A record name as the user knows it in messages: the path below the
// source folder, "/" separated, without a leading separator.
QString shownRecordName(const QByteArray& nameBytes);

// folder joined with the record name by exactly one "/".
std::optional<QString> joinRecordName(const QString& folder, const QByteArray& nameBytes);

}  // namespace engine
