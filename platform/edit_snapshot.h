#pragma once
// What the fields of a window hold (texts, ticks, choices, list entries),
// one entry per field, so that a window can tell whether the user has
// changed anything since it was shown.
#include <QStringList>

class QWidget;

namespace platform {

QStringList editSnapshot(const QWidget* window);

}  // namespace platform
