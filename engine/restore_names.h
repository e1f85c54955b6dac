#pragma once
// Names the engine gives restored files that cannot take their own: an
// earlier version of a file beside the newest (NAME(1), NAME(2), ...) and
// the companions of a restored file (NAME.OLD, NAME.FUK, ...). Each is
// fitted to the file system's limit on one name, so a long name that could
// be restored under its own can also be restored under these.
#include <QString>

namespace engine {

// The most bytes one file name may have.
inline constexpr int NameMaxBytes = 255;

// name with suffix behind it ("a.txt" and "(2)" give "a.txt(2)"). Where
// that is longer than NameMaxBytes bytes (as the file system spells it),
// whole characters are cut from the end of the name's stem, so the
// extension and the suffix stay visible ("長い…名.txt(2)" becomes
// "長い….txt(2)"); a name whose extension leaves no room is cut at its end.
QString nameWithSuffix(const QString& name, const QString& suffix);
// The same for the last component of a path.
QString pathWithSuffix(const QString& path, const QString& suffix);
// name(n), fitted as above.
QString numberedName(const QString& name, int n);

// A name or path that ends in a number in brackets ("x(3)"): that number,
// with what stands before it in base; 0, and name itself in base, for any
// other.
int trailingNumber(const QString& name, QString& base);

// Where ".an9(" of a generation name ("x.an9(3)": a kept record, numbered
// by MakeSaveFileNaming) begins, in a path or a short name; -1 for any
// other name.
qsizetype generationMark(const QString& name);
// The number a generation name carries (1 when it is past int's range, or
// 0), 0 for any other name.
int generationNumber(const QString& name);
// The name of what a generation copy was made from, without ".an9(n)"
// ("sub/x.an9(3)" gives "sub/x"); name itself for any other name.
QString generationBase(const QString& name);

}  // namespace engine
