#pragma once
// Process flags (real environment variables of this process, so a library
// loaded into the process sees what the program set) and the log-on name.
#include <QString>

namespace platform {

QString getProcessFlag(const QString& name);       // "" when not set
void setProcessFlag(const QString& name, const QString& value);
QString loginUserName();                           // "" when unknown

}  // namespace platform
