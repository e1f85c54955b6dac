#pragma once
// The main program's keys of the machine registry and the readers of their
// values (a missing key or value reads as 0 or "").
#include <QString>
#include <cstdint>

namespace library {

// Machine-wide switches ("Msg", "Login", "NoRun", ...).
inline const QString SystemKey = QStringLiteral("Software\\Varnholt\\Tessaline\\System\\");
// One key per user ID below it ("user", "libfile", "keyfile").
inline const QString UserKey = QStringLiteral("Software\\Varnholt\\Tessaline\\user\\");
// The user list and its defaults ("names", "super", "Default", "Login").
inline const QString UsersSystemKey = QStringLiteral("Software\\Varnholt\\users\\system");

int32_t MachineValue(const QString& key, const QString& name);
QString MachineText(const QString& key, const QString& name);

// Writes one of the signed-in user's registered paths ("libfile",
// "keyfile") as given. False when the registry could not be written.
bool SetRegisteredPath(const QString& valueName, const QString& path);

// Adds id and a TAB to the user list ("names"), reading and writing the
// list under one lock: two copies registering at once both stay listed.
// A list edited by hand that lacks its last TAB gets it first. False when
// the registry could not be written.
bool AddListedUser(const QString& id);

// Why a text cannot be a user ID, as the message to show; empty when it
// can. An ID names a registry key and an entry of the TAB-ended list of
// names, so "\", TAB and other control characters are refused.
QString UserIdProblem(const QString& id);

// The alert level: the machine setting "Msg" (0 none, 1 balloon, 2 maximum).
uint8_t GetAlertLevel();

// The machine switch "NotAccess": existing library and key files other
// than the open library's own may not be rewritten.
bool RewritingForbidden();

}  // namespace library
