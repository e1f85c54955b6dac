#pragma once
// The open library as the main window holds it, without any widget:
//
//  - MasterList: every title, one TitleRecord per row (the hidden master
//    list the library is saved from);
//  - FolderTree: the root node and one level of folder nodes, kept in the
//    order they were created (the tree shows them sorted by name);
//  - VisibleList: the titles of the selected folder, as copies of five
//    master fields plus the master row's record id;
//  - TitleModel: the three together with the selection state of the
//    window (ShowTitle, RootDirVString) and the library-changed flag.
//
// Positions are 1-based ints and have no 16-bit limit. Every change is
// announced by a signal, so that item models and the window follow edits
// made by any part of the program.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVector>

#include "library/title_record.h"

namespace library {

// Column sorting as a list view does it: on/off, the column (0 = name,
// k = SubItems(k)) and the direction (0 ascending, 1 descending). Texts
// compare without regard to letter case; equal texts keep their order.
struct ListSorting {
    bool Sorted = false;
    int SortKey = 0;
    int SortOrder = 0;
};

// Compares two column texts the way the lists sort them.
int compareColumnText(const QString& a, const QString& b);

class MasterList : public QObject {
    Q_OBJECT
public:
    int count() const { return int(rows_.size()); }
    // Row at a 1-based position; vb::Error 9 outside 1..count().
    const TitleRecord& at(int index) const;
    const QVector<TitleRecord>& rows() const { return rows_; }

    // Adds a row (its id is assigned here, any id given is ignored): at
    // the end, or at its sorted place while sorting is on. Returns its
    // position.
    int append(TitleRecord record);
    // Replaces field k (0 = name) of a row.
    void setField(int index, int k, const QString& value);
    // Replaces the name and all fields of a row; it keeps its id.
    void setRecord(int index, const TitleRecord& record);
    void removeAt(int index);
    // Removes every row whose folder key equals folderKey without regard to
    // letter case, in one pass (one reset notification). Returns how many.
    int removeFolder(const QString& folderKey);
    void clear();
    // Replaces every row at once (a library being opened), in the order
    // given, whatever the sorting; ids are assigned here. One reset() tells
    // the listeners; the lookups index the rows when first asked.
    void assign(QVector<TitleRecord> rows);

    // The first row (lowest position) whose folder key and name equal the
    // arguments without regard to letter case; 0 when there is none.
    // Answered from an index, not by a scan.
    int find(const QString& folderKey, const QString& name) const;
    // Position of the row with that record id; 0 when it is gone.
    int indexOfId(RecordId id) const;

    const ListSorting& sorting() const { return sorting_; }
    // Sorts the rows now (when on) and keeps later rows in that order.
    void setSorting(const ListSorting& sorting);

signals:
    void reset();                    // cleared, rows re-ordered or removed together
    void rowInserted(int index);
    void rowRemoved(int index, RecordId id);
    void rowChanged(int index, int field);  // field -1: the whole row

private:
    static QString lookupKey(const QString& folderKey, const QString& name);
    // The two lookups are indexed apart: showing a title needs only the
    // cheap one by id, not the one by folder and name.
    void ensureKeyIndex() const;
    void ensureIdIndex() const;
    void invalidateIndex() { keyIndexValid_ = idIndexValid_ = false; }
    int sortedPosition(const TitleRecord& record) const;

    QVector<TitleRecord> rows_;
    RecordId nextId_ = 1;
    ListSorting sorting_;
    mutable QHash<QString, int> byKey_;
    mutable QHash<RecordId, int> byId_;
    mutable bool keyIndexValid_ = true;
    mutable bool idIndexValid_ = true;
};

struct FolderNode {
    QString Key;   // "ROOT\" + folder name; the root "ROOT\"
    QString Text;  // shown name; the root's is "すべて表示" or the library's
    int Image = 1;
    int SelectedImage = 2;
};

class FolderTree : public QObject {
    Q_OBJECT
public:
    int count() const { return int(nodes_.size()); }
    // Node at a 1-based position in creation order; vb::Error 9 outside.
    const FolderNode& at(int index) const;
    const QVector<FolderNode>& nodes() const { return nodes_; }

    // Adds a node after the last one; the first node added is the root.
    // Returns its position.
    int add(const FolderNode& node);
    void removeAt(int index);
    void clear();
    void setKey(int index, const QString& key);
    void setText(int index, const QString& text);

    // Position of the first node (creation order) whose key equals key:
    // exactly, or without regard to letter case. 0 when none.
    int findKey(const QString& key, bool ignoreCase) const;
    int findTextCaseless(const QString& text) const;

    // 1-based position of the selected node, 0 when none is selected.
    int selected() const { return selected_; }
    // Selects a node (0 selects none).
    void select(int index);
    // Key of the selected node; vb::Error 91 when none is selected.
    QString selectedKey() const;

    // Positions of the root's children in the order the tree shows them:
    // by name without regard to letter case, then by creation.
    QVector<int> sortedChildren() const;

    // The images a folder gets by its name: "$SYSTEM" 3/4, "$RECEIVE" 5/6,
    // "$SEND" 7/8 (any letter case), any other 1/2.
    static void folderImages(const QString& name, int& image, int& selectedImage);

signals:
    void aboutToReset();
    void reset();  // any change of the nodes
    void selectionChanged();

private:
    QVector<FolderNode> nodes_;
    int selected_ = 0;
};

class VisibleList : public QObject {
    Q_OBJECT
public:
    int count() const { return int(rows_.size()); }
    const VisibleRow& at(int index) const;  // 1-based; vb::Error 9 outside
    const QVector<VisibleRow>& rows() const { return rows_; }

    // Replaces every row at once (sorted when sorting is on); nothing is
    // selected afterwards. One reset notification.
    void refill(QVector<VisibleRow> rows);
    // Adds a row at the end, or at its sorted place. Returns its position.
    int append(const VisibleRow& row);
    void removeAt(int index);
    void clear();
    // Replaces field k (0 = name) of every row that copies record id.
    void updateCopies(RecordId id, int k, const QString& value);

    int selected() const { return selected_; }
    void select(int index);  // 0 selects none
    // Position of the row copying record id; 0 when none does.
    int indexOfId(RecordId id) const;

    const ListSorting& sorting() const { return sorting_; }
    void setSorting(const ListSorting& sorting);
    // A click on column header column (1-based): sorting on, direction
    // flipped, that column as key.
    void columnClick(int column);

signals:
    // Each change is announced before (about...) and after it is made.
    void aboutToReset();
    void reset();
    void aboutToInsert(int index);
    void rowInserted(int index);
    void aboutToRemove(int index);
    void rowRemoved(int index);
    void rowChanged(int index);
    void selectionChanged();
    void sortingChanged();

private:
    void sortRows();

    QVector<VisibleRow> rows_;
    int selected_ = 0;
    ListSorting sorting_;
    mutable QHash<RecordId, int> byId_;
    mutable bool idIndexValid_ = false;
};

class TitleModel : public QObject {
    Q_OBJECT
public:
    TitleModel();

    MasterList master;    // ListView2
    FolderTree tree;      // TreeView1
    VisibleList visible;  // ListView1

    // The library-changed flag.
    bool changed() const { return changed_; }
    void setChanged(bool on);

    // Master index of the title the panes show (0: the next display
    // redraws). Setting it also records which record that row holds, so
    // a redraw is not skipped when another title has moved to that index.
    int showTitle() const { return showTitle_; }
    RecordId shownRecord() const { return shownRecord_; }
    void setShowTitle(int index);

    // Key of the folder the visible list shows.
    QString RootDirVString;

    // Appends a title to the master list, and a copy to the visible list
    // when its folder is on show (RootDirVString: that folder, the root, or
    // none chosen yet). An empty folder key means the selected node's key.
    // ShowTitle := 0; marks the library changed. Returns the master
    // position.
    int addTitle(TitleRecord record);

    // Refills the visible list with the titles of a folder key (every title
    // for "ROOT\" in any letter case) and selects its first row.
    void refill(const QString& folderKey);

    // The master row a visible row stands for, by its record id; 0 when
    // that row is gone (never another row of the same folder and name).
    int masterIndexOf(int visibleIndex) const;

    // Removes every title, folder and selection; the flag is not touched.
    void clearAll();

    // Adds a folder below the root, selects it, shows no title and marks
    // the library changed. True (nothing done) when the name is empty or a
    // folder of that name, in any letter case, exists; no root node throws
    // vb::Error 35601.
    bool addFolder(const QString& name);

signals:
    void changedFlagChanged(bool on);

private:
    bool changed_ = false;
    int showTitle_ = 0;
    RecordId shownRecord_ = 0;
};

// Empties the model down to the root node "すべて表示", selected.
void ResetTitles(TitleModel& titles);

}  // namespace library
