#include "tools/install/shipped_files.h"

namespace install {

bool CopiedWithTree(const QString& name) {
    if (name.size() < 2 || !name.endsWith(QLatin1Char('@'))) return false;
    return !name.endsWith(QLatin1String(".so@"), Qt::CaseInsensitive) &&
           !name.endsWith(QLatin1String(".dll@"), Qt::CaseInsensitive);
}

QString InstalledName(const QString& shippedName) {
    return shippedName.isEmpty() ? QString() : shippedName.chopped(1);
}

}  // namespace install
