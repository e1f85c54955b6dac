/*
 * Shows the current folder as a chain of tree levels from "/" down, with its subfolders below.
 * Each entry carries its absolute path, and activating one passes that path to SetPath, which
 * checks it, stores it, rebuilds the tree through fill and then signals. The tree is derived from
 * path_ alone and stays empty until the first successful SetPath.
 */
#include "tools/install/dir_list_box.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>

#include "platform/drives.h"

namespace install {
namespace {

constexpr int PathRole = Qt::UserRole;

}  // namespace

DirListBox::DirListBox(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    // A double click activates an entry; it must not fold the level as well.
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        // A folder that can no longer be listed leaves the list where it
        // was, listed afresh.
        if (!SetPath(item->data(0, PathRole).toString())) fill();
    });
}

bool DirListBox::SetPath(const QString& folder) {
    if (!QDir::isAbsolutePath(folder)) return false;
    const QString clean = platform::normalizeAbsolutePath(folder);
    const QFileInfo info(clean);
    // All tests come before path_ is touched, so a refusal changes nothing.
    if (!info.isDir() || !info.isReadable() || !QDir(clean).isReadable()) return false;
    // Compared before path_ is overwritten. Setting the same folder again refreshes the list
    // without Changed.
    const bool moved = clean != path_;
    path_ = clean;
    fill();
    if (moved) emit Changed();
    return true;
}

void DirListBox::fill() {
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto* item = new QTreeWidgetItem(this, QStringList(QStringLiteral("/")));
    item->setIcon(0, open);
    item->setData(0, PathRole, QStringLiteral("/"));
    QString at = QStringLiteral("/");
    for (const QString& level : path_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // For /usr/share this runs through "/", "/usr" and "/usr/share"; the case for "/" avoids
        // "//usr".
        at = at == QLatin1String("/") ? at + level : at + QLatin1Char('/') + level;
        // Each level becomes the child of the one before, which gives the indentation.
        item = new QTreeWidgetItem(item, QStringList(level));
        item->setIcon(0, open);
        item->setData(0, PathRole, at);
    }
    QTreeWidgetItem* current = item;
    const QStringList subfolders =
        QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* child = new QTreeWidgetItem(current, QStringList(name));
        child->setIcon(0, closed);
        const QString sub = path_ == QLatin1String("/") ? path_ + name : path_ + QLatin1Char('/') + name;
        child->setData(0, PathRole, sub);
    }
    // Needed after every rebuild, since the user cannot open levels by hand.
    expandAll();
    setCurrentItem(current);
    scrollToItem(current);
}

}  // namespace install
