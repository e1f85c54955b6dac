#pragma once
// Helpers of the fault tables: each save path is run once to count its
// file calls, then once per call with that call failing (EIO and ENOSPC in
// turn), with that call and every later one failing (a drive that went
// away: the failure's own clean-up fails too), or the process killed there.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

#include "fault_inject.h"

namespace faulttable {

// The errno of the run that fails call index.
inline int errnoFor(int index) { return index % 2 ? EIO : ENOSPC; }

// How a sweep fails the call it is at: that call alone, or that call and
// every later one.
inline const QStringList& failActions() {
    static const QStringList actions{QStringLiteral("fail"), QStringLiteral("fail-onward")};
    return actions;
}
inline bool onward(const QString& action) { return action == QStringLiteral("fail-onward"); }

// Counted calls of one successful run (of the kinds named, or all).
inline int countCalls(const QStringList& dirs, const std::function<void()>& run,
                      const QString& kinds = QStringLiteral("all")) {
    faultinject::Scope count(dirs, 0, EIO, kinds);
    run();
    return faultinject::calls();
}

// Entries of a folder (hidden ones too), sorted.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Files below folder whose bytes contain marker.
inline QStringList filesHolding(const QString& folder, const QByteArray& marker) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(marker)) found << f.fileName();
    }
    return found;
}

// A folder emptied and made again for the next run.
inline QString freshFolder(const QString& path) {
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}  // namespace faulttable
