#pragma once
// The folders a selective check-out can choose from: every sub-folder of
// the save location, found breadth first, and the nodes of the picker's
// tree built from them.
#include <QString>
#include <QStringList>
#include <QVector>

namespace protect {

// At most this many sub-folders are listed; one more is an error.
constexpr int MaxCheckoutFolders = 9999;

// The parent of path relative to root, with a trailing "/": "A/" for
// root "/d/" and path "/d/A/B/"; "" when the parent is root itself or path
// is shorter than root.
QString GetSecondFolderName(const QString& path, const QString& root);

// Every sub-folder of path (which ends in "/") as a full path with a
// trailing "/", breadth first; hidden folders and links to folders are
// passed over. Throws vb::Error past MaxCheckoutFolders or when a folder
// cannot be read. A missing path has no sub-folders.
QStringList GetFolderOnly(const QString& path);

// One node of the picker's tree. The root node has the key "ROOT\" and the
// root path as its text; every other node "ROOT\" followed by its path
// relative to the root (trailing "/"), the folder name as its text.
struct FolderNode {
    QString key;
    QString parentKey;  // "" for the root node
    QString text;
};
inline const QString RootNodeKey = QStringLiteral("ROOT\\");

// The root node and then one node per sub-folder; a parent always comes
// before its children.
QVector<FolderNode> FolderViewNodes(const QString& root);

// The folder a node stands for: root followed by the key's relative part.
QString FolderOfNode(const QString& root, const QString& key);

}  // namespace protect
