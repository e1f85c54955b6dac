// The wall clock, which tests may freeze.
#include "platform/clock.h"

#include <QMutex>
#include <optional>

namespace platform {
namespace {

QMutex fixedMutex;
std::optional<QDateTime> fixed;

}  // namespace

QDateTime now() {
    {
        QMutexLocker lock(&fixedMutex);
        if (fixed) return *fixed;
    }
    return QDateTime::currentDateTime();
}

void setFixedNow(const QDateTime& t) {
    QMutexLocker lock(&fixedMutex);
    fixed = t;
}

void clearFixedNow() {
    QMutexLocker lock(&fixedMutex);
    fixed.reset();
}

}  // namespace platform
