/*
 * Walks the folders below a root and turns them into a flat, parent-first list of tree nodes.
 * GetFolderOnly supplies full paths, FolderViewNodes cuts the root off them to form keys, and
 * FolderOfNode reverses that. The root must therefore be the same string in each step.
 */
#include "protect/checkout_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/numbered_error.h"
#include "support/support_toolbox.h"

namespace protect {

QString GetSecondFolderName(const QString& path, const QString& root) {
    if (path.size() < root.size()) return QString();
    const qsizetype start = root.lastIndexOf(QLatin1Char('/')) + 1;
    if (path.size() < 2) return QString();
    // With root "/d/", start is 3. Path "/d/A/B/" has its last but one slash at 4 and yields "A/";
    // "/d/A/" has it at 2, before start, and yields "".
    const qsizetype end = path.lastIndexOf(QLatin1Char('/'), path.size() - 2);
    if (end < start) return QString();
    return path.mid(start, end - start + 1);
}

QStringList GetFolderOnly(const QString& path) {
    QStringList found;
    QString folder = path;
    // found is both result and queue: next walks it while sub-folders are appended, and the search
    // ends once next catches up.
    for (qsizetype next = 0;; ++next) {
        const QFileInfo info(folder);
        if (info.isDir()) {
            QDir dir(folder);
            // entryList would merely come back empty for an unreadable folder, hiding the failure.
            if (!info.isReadable() || !info.isExecutable())
                throw platform::vb::Error(platform::vb::ErrPermissionDenied,
                                QStringLiteral("Permission denied: ") + folder);
            const QStringList names =
                dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
            for (const QString& name : names) {
                if (found.size() == MaxCheckoutFolders)
                    throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange,
                                    QStringLiteral("Subscript out of range"));
                found << folder + name + QLatin1Char('/');
            }
        }
        QCoreApplication::processEvents();
        if (next >= found.size()) break;
        folder = found.at(next);
    }
    return found;
}

QVector<FolderNode> FolderViewNodes(const QString& root) {
    QVector<FolderNode> nodes;
    nodes.push_back({RootNodeKey, QString(), root});
    support::SupportClass1 support;
    for (const QString& entry : GetFolderOnly(root)) {
        // Entry "/d/A/B/" under "/d/" becomes key "ROOT\A/B/" with parent key "ROOT\A/".
        nodes.push_back({RootNodeKey + entry.mid(root.size()),
                         RootNodeKey + GetSecondFolderName(entry, root),
                         support.GetLastFolderName(entry)});
    }
    return nodes;
}

QString FolderOfNode(const QString& root, const QString& key) {
    return root + key.mid(RootNodeKey.size());
}

}  // namespace protect
