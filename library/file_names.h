#pragma once
// Numbered file and folder names, and one-line wrappers of the support
// library's path and value helpers.
#include <QString>
#include <QVariant>

namespace library {

// folder + "/" (unless present) + name + n + "." + extension for the first
// n = 1, 2, ... that names no existing entry; "" when the folder cannot be
// searched.
QString MakeNewFileName(const QString& folder, const QString& name, const QString& extension);

// Creates parent/name<n> for the first n = 1, 2, ... that is free (with any
// missing parents) and returns it with a trailing "/". A folder that cannot
// be created throws the support library's vb::Error.
QString MakeNewFolder(const QString& parent, const QString& name);

// One-line wrappers of the support library.
QString GetFileExtension(const QString& path);
QString GetFolderPart(const QString& path);
QString GetFileNamePart(const QString& path);
QString NumberToText(const QVariant& number);
QString BoolToFlag(bool value);

}  // namespace library
