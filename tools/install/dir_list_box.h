#pragma once
// A folder list: the folders from "/" down to the current one, each a level
// further in, then the current folder's subfolders one level further. A
// double click (or Enter) on an entry makes it the current folder.
#include <QTreeWidget>

namespace install {

class DirListBox : public QTreeWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);

    // The current folder, without a trailing "/" ("/" itself aside).
    QString Path() const { return path_; }
    // Makes folder the current one and lists it afresh. False, with the
    // list as it was, when folder is not an absolute path of a folder that
    // can be listed. Changed follows when the current folder moved.
    bool SetPath(const QString& folder);

signals:
    void Changed();

protected:
    // The levels show by their indentation alone; nothing opens or closes.
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    void fill();

    QString path_;
};

}  // namespace install
