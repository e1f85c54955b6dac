/*
 * Decides by the trailing "@" of a file name what is shipped, what the tree copy takes and what
 * the installed copy is called.
 */
#include "tools/install/shipped_files.h"

#include <QDir>
#include <QStringList>

namespace install {

bool CopiedWithTree(const QString& name) {
    if (name.size() < 2 || !name.endsWith(QLatin1Char('@'))) return false;
    return !name.endsWith(QLatin1String(".so@"), Qt::CaseInsensitive) &&
           !name.endsWith(QLatin1String(".dll@"), Qt::CaseInsensitive);
}

// Looks only at the folder's top level, and counts libraries too, unlike CopiedWithTree.
bool HoldsShippedFiles(const QString& folder) {
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.size() >= 2 && name.endsWith(QLatin1Char('@'))) return true;
    return false;
}

// The last character goes unchecked, so pass only names that end in "@".
QString InstalledName(const QString& shippedName) {
    return shippedName.isEmpty() ? QString() : shippedName.chopped(1);
}

}  // namespace install
