/*
 * Keeps the titles of an open library in a master list, its folders in a tree, and copies of the
 * titles on show in a visible list. Edits go to the master list, whose rowChanged signal carries
 * them to the visible copies. The two lists are tied by record id, because positions shift when
 * rows are inserted, removed or sorted. Methods take 1-based positions, with 0 for none, while the
 * vectors beneath are 0-based. Hash indexes answer the lookups by key and by id; a change that
 * could make one wrong marks it invalid, and the next lookup rebuilds it.
 */
#include "library/title_model.h"

#include <algorithm>

namespace library {
namespace {

[[noreturn]] void outOfRange() {
    throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

// Where a row with this key text goes so that equal texts keep the order
// in which they came: after every row that does not sort behind it.
template <class Rows, class KeyOf>
int sortedInsertPos(const Rows& rows, const ListSorting& s, const QString& key, KeyOf keyOf) {
    auto behind = [&](const auto& row) {
        const int c = compareColumnText(keyOf(row), key);
        return s.SortOrder == 0 ? c > 0 : c < 0;
    };
    // With ascending rows a, b, b, c and key b, the first row behind is c, so the result is 3, the
    // 0-based place after both b rows. When no row sorts behind the key, the result is the end.
    const auto it = std::find_if(rows.begin(), rows.end(), behind);
    return int(it - rows.begin());
}

template <class Rows, class KeyOf>
void stableSortRows(Rows& rows, const ListSorting& s, KeyOf keyOf) {
    // Descending order swaps the comparison instead of reversing the sorted result, so equal rows
    // keep their order in both directions. The comparison must stay strict, as std::stable_sort
    // requires.
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const int c = compareColumnText(keyOf(a), keyOf(b));
        return s.SortOrder == 0 ? c < 0 : c > 0;
    });
}

}  // namespace

int compareColumnText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- MasterList

const TitleRecord& MasterList::at(int index) const {
    if (index < 1 || index > rows_.size()) outOfRange();
    return rows_[index - 1];
}

QString MasterList::lookupKey(const QString& folderKey, const QString& name) {
    // A TAB never occurs in a field, so it cannot join two keys into one.
    return caseKey(folderKey) + QLatin1Char('\t') + caseKey(name);
}

void MasterList::ensureKeyIndex() const {
    if (keyIndexValid_) return;
    byKey_.clear();
    byKey_.reserve(rows_.size());
    for (int i = 0; i < rows_.size(); ++i) {
        const TitleRecord& r = rows_[i];
        // Field numbers start at 1 for the fields array, since 0 is the name, hence the - 1 here.
        const QString key = lookupKey(r.fields[FolderKey - 1], r.Text);
        if (!byKey_.contains(key)) byKey_.insert(key, i + 1);  // the first row wins
    }
    keyIndexValid_ = true;
}

void MasterList::ensureIdIndex() const {
    if (idIndexValid_) return;
    byId_.clear();
    byId_.reserve(rows_.size());
    // No test for duplicates is needed: nextId_ only grows, so no two rows share an id.
    for (int i = 0; i < rows_.size(); ++i) byId_.insert(rows_[i].id, i + 1);
    idIndexValid_ = true;
}

int MasterList::sortedPosition(const TitleRecord& record) const {
    const int k = sorting_.SortKey;
    // A sort column out of range sorts nothing: the new row goes to the end, and field(k), which
    // would throw, is not reached.
    if (k < 0 || k > TitleFieldCount) return int(rows_.size());
    return sortedInsertPos(rows_, sorting_, record.field(k),
                           [k](const TitleRecord& r) -> const QString& { return r.field(k); });
}

int MasterList::append(TitleRecord record) {
    // Numbering goes on even after clear(), so an id remembered elsewhere cannot come to mean a
    // different row.
    record.id = nextId_++;
    const int pos = sorting_.Sorted ? sortedPosition(record) : int(rows_.size());
    // A row added at the end shifts no other row, so indexes that are valid can simply be
    // extended. An insert further up moves the rows after it, and both indexes must be rebuilt.
    if (pos == rows_.size()) {
        rows_.append(std::move(record));
        // The record has been moved from, so the key and id are read from the stored row.
        const TitleRecord& r = rows_.last();
        if (keyIndexValid_) {
            const QString key = lookupKey(r.fields[FolderKey - 1], r.Text);
            // An earlier row with the same folder and name keeps its entry, which matches what a
            // rebuild would give.
            if (!byKey_.contains(key)) byKey_.insert(key, int(rows_.size()));
        }
        if (idIndexValid_) byId_.insert(r.id, int(rows_.size()));
    } else {
        rows_.insert(pos, std::move(record));
        invalidateIndex();
    }
    emit rowInserted(pos + 1);
    return pos + 1;
}

void MasterList::setField(int index, int k, const QString& value) {
    if (index < 1 || index > rows_.size()) outOfRange();
    TitleRecord& r = rows_[index - 1];
    r.field(k) = value;  // throws for a field number outside 0..8
    // Only the name and folder key feed the key index. The id index stays valid because the row
    // keeps its place, even when the edited field is the sort column.
    if (k == TitleName || k == FolderKey) keyIndexValid_ = false;
    emit rowChanged(index, k);
}

void MasterList::setRecord(int index, const TitleRecord& record) {
    if (index < 1 || index > rows_.size()) outOfRange();
    TitleRecord& r = rows_[index - 1];
    // The assignment overwrites the id, so it is saved and put back; visible copies find their
    // master row by it.
    const RecordId id = r.id;
    r = record;
    r.id = id;
    keyIndexValid_ = false;
    emit rowChanged(index, -1);
}

void MasterList::removeAt(int index) {
    if (index < 1 || index > rows_.size()) outOfRange();
    // Read before the removal, because the signal must name a row that is gone by then.
    const RecordId id = rows_[index - 1].id;
    rows_.removeAt(index - 1);
    invalidateIndex();
    emit rowRemoved(index, id);
}

int MasterList::removeFolder(const QString& folderKey) {
    const QString wanted = caseKey(folderKey);
    // A library has few distinct folder keys: compare each one once.
    QHash<QString, bool> matches;
    const auto removed = rows_.removeIf([&](const TitleRecord& r) {
        const QString& key = r.fields[FolderKey - 1];
        auto it = matches.constFind(key);
        if (it == matches.constEnd()) it = matches.insert(key, caseKey(key) == wanted);
        return it.value();
    });
    // With nothing removed the indexes are still right and listeners need no reset.
    if (removed == 0) return 0;
    invalidateIndex();
    emit reset();
    return int(removed);
}

void MasterList::clear() {
    rows_.clear();
    byKey_.clear();
    byId_.clear();
    // Empty indexes are correct for an empty list, so they count as valid and append can extend
    // them row by row.
    keyIndexValid_ = idIndexValid_ = true;
    emit reset();
}

void MasterList::assign(QVector<TitleRecord> rows) {
    // Fresh ids for the whole set mean that an id held from the previous rows finds nothing here.
    for (TitleRecord& r : rows) r.id = nextId_++;
    rows_ = std::move(rows);
    byKey_.clear();
    byId_.clear();
    invalidateIndex();
    emit reset();
}

int MasterList::find(const QString& folderKey, const QString& name) const {
    ensureKeyIndex();
    return byKey_.value(lookupKey(folderKey, name), 0);
}

int MasterList::indexOfId(RecordId id) const {
    ensureIdIndex();
    return byId_.value(id, 0);
}

void MasterList::setSorting(const ListSorting& sorting) {
    sorting_ = sorting;
    // Switching sorting off leaves the rows in their present order; rows added later go to the
    // end.
    if (!sorting_.Sorted) return;
    const int k = sorting_.SortKey;
    if (k < 0 || k > TitleFieldCount) return;
    stableSortRows(rows_, sorting_, [k](const TitleRecord& r) -> const QString& { return r.field(k); });
    invalidateIndex();
    emit reset();
}

// ---------------------------------------------------------------- FolderTree

const FolderNode& FolderTree::at(int index) const {
    if (index < 1 || index > nodes_.size()) outOfRange();
    return nodes_[index - 1];
}

int FolderTree::add(const FolderNode& node) {
    // Changes to the nodes are announced as a full reset. This signal must come before the vector
    // is touched, because a Qt item model has to announce a reset before its data changes.
    emit aboutToReset();
    nodes_.append(node);
    emit reset();
    return int(nodes_.size());
}

void FolderTree::removeAt(int index) {
    if (index < 1 || index > nodes_.size()) outOfRange();
    // The root holds every other node: removing it removes them all.
    if (index == 1) {
        clear();
        return;
    }
    emit aboutToReset();
    nodes_.removeAt(index - 1);
    const bool wasSelected = selected_ == index;
    // With node 5 selected, removing node 3 makes the selection 4. It is still the same node, so
    // selectionChanged is sent only when the selected node itself was removed.
    if (selected_ > index) --selected_;
    else if (wasSelected) selected_ = 0;
    emit reset();
    if (wasSelected) emit selectionChanged();
}

void FolderTree::clear() {
    // Noted before the selection is wiped, so that clearing a tree without a selection sends no
    // selectionChanged.
    const bool hadSelection = selected_ != 0;
    emit aboutToReset();
    nodes_.clear();
    selected_ = 0;
    emit reset();
    if (hadSelection) emit selectionChanged();
}

void FolderTree::setKey(int index, const QString& key) {
    if (index < 1 || index > nodes_.size()) outOfRange();
    emit aboutToReset();
    // Only the node changes. Titles hold their folder key as text of their own, so those filed
    // under the old key still carry it.
    nodes_[index - 1].Key = key;
    emit reset();
}

void FolderTree::setText(int index, const QString& text) {
    if (index < 1 || index > nodes_.size()) outOfRange();
    emit aboutToReset();
    nodes_[index - 1].Text = text;
    emit reset();
}

int FolderTree::findKey(const QString& key, bool ignoreCase) const {
    const QString wanted = ignoreCase ? caseKey(key) : key;
    for (int i = 0; i < nodes_.size(); ++i) {
        const QString& k = nodes_[i].Key;
        if (ignoreCase ? caseKey(k) == wanted : k == wanted) return i + 1;
    }
    return 0;
}

int FolderTree::findTextCaseless(const QString& text) const {
    const QString wanted = caseKey(text);
    for (int i = 0; i < nodes_.size(); ++i)
        if (caseKey(nodes_[i].Text) == wanted) return i + 1;
    return 0;
}

void FolderTree::select(int index) {
    if (index < 0 || index > nodes_.size()) outOfRange();
    // Selecting the same node again sends nothing, so a view that writes the selection back in
    // answer to the signal starts no loop.
    if (selected_ == index) return;
    selected_ = index;
    emit selectionChanged();
}

QString FolderTree::selectedKey() const {
    if (selected_ == 0)
        throw platform::vb::Error(91, QStringLiteral("Object variable or With block variable not set"));
    return nodes_[selected_ - 1].Key;
}

QVector<int> FolderTree::sortedChildren() const {
    QVector<int> order;
    // Position 1 is the root, so the children start at 2; a tree with only a root gives an empty
    // list.
    for (int i = 2; i <= nodes_.size(); ++i) order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return compareColumnText(nodes_[a - 1].Text, nodes_[b - 1].Text) < 0;
    });
    return order;
}

void FolderTree::folderImages(const QString& name, int& image, int& selectedImage) {
    const QString upper = caseKey(name);
    // The names are compared in the capitals caseKey gives. The comma keeps both assignments
    // inside one branch; a semicolon there would break the else chain.
    if (upper == QLatin1String("$SYSTEM")) image = 3, selectedImage = 4;
    else if (upper == QLatin1String("$SEND")) image = 7, selectedImage = 8;
    else if (upper == QLatin1String("$RECEIVE")) image = 5, selectedImage = 6;
    else image = 1, selectedImage = 2;
}

// ---------------------------------------------------------------- VisibleList

const VisibleRow& VisibleList::at(int index) const {
    if (index < 1 || index > rows_.size()) outOfRange();
    return rows_[index - 1];
}

// Sends no signal and leaves the id index as it is; refill and setSorting take care of both around
// the call.
void VisibleList::sortRows() {
    const int k = sorting_.SortKey;
    if (!sorting_.Sorted || k < 0 || k > VisibleFieldCount) return;
    stableSortRows(rows_, sorting_, [k](const VisibleRow& r) -> const QString& { return r.field(k); });
}

void VisibleList::refill(QVector<VisibleRow> rows) {
    const bool hadSelection = selected_ != 0;
    emit aboutToReset();
    rows_ = std::move(rows);
    idIndexValid_ = false;
    // An old position means nothing among the new rows, so it is dropped before reset() lets
    // listeners read the list.
    selected_ = 0;
    sortRows();
    emit reset();
    if (hadSelection) emit selectionChanged();
}

int VisibleList::append(const VisibleRow& row) {
    int pos = int(rows_.size());
    const int k = sorting_.SortKey;
    if (sorting_.Sorted && k >= 0 && k <= VisibleFieldCount)
        pos = sortedInsertPos(rows_, sorting_, row.field(k),
                              [k](const VisibleRow& r) -> const QString& { return r.field(k); });
    // The place is worked out first because listeners must learn it before the row goes in.
    emit aboutToInsert(pos + 1);
    rows_.insert(pos, row);
    // As in the master list, a row at the end can extend a valid index, while any other insert
    // shifts rows and forces a rebuild.
    if (idIndexValid_ && pos == rows_.size() - 1) byId_.insert(row.id, pos + 1);
    else idIndexValid_ = false;
    // The selected row stays selected where it moves to.
    if (selected_ > pos) ++selected_;
    emit rowInserted(pos + 1);
    return pos + 1;
}

void VisibleList::removeAt(int index) {
    if (index < 1 || index > rows_.size()) outOfRange();
    emit aboutToRemove(index);
    rows_.removeAt(index - 1);
    idIndexValid_ = false;
    const bool wasSelected = selected_ == index;
    // A selected row below the removed one moves up by one and remains selected, so listeners get
    // selectionChanged only if the selected row was removed.
    if (selected_ > index) --selected_;
    else if (wasSelected) selected_ = 0;
    emit rowRemoved(index);
    if (wasSelected) emit selectionChanged();
}

void VisibleList::clear() { refill({}); }

void VisibleList::updateCopies(RecordId id, int k, const QString& value) {
    int field = -1;
    switch (k) {
    case TitleName: field = VisibleName; break;
    case TitleKind: field = VisibleKind; break;
    case UpdateDate: field = VisibleDate; break;
    case RenewalPeriod: field = VisibleRenewal; break;
    case FolderKey: field = VisibleFolderKey; break;
    default: return;
    }
    const int index = indexOfId(id);
    // A title whose folder is not on show has no copy here, which is a normal case.
    if (index == 0) return;
    // The row stays in the list and in its place even when its folder key or the sorted field
    // changes; a refill or a new sort puts that right.
    VisibleRow& r = rows_[index - 1];
    if (field == VisibleName) r.Text = value;
    else r.SubItems(field) = value;
    emit rowChanged(index);
}

void VisibleList::select(int index) {
    if (index < 0 || index > rows_.size()) outOfRange();
    if (selected_ == index) return;
    selected_ = index;
    emit selectionChanged();
}

int VisibleList::indexOfId(RecordId id) const {
    if (!idIndexValid_) {
        byId_.clear();
        byId_.reserve(rows_.size());
        for (int i = 0; i < rows_.size(); ++i) byId_.insert(rows_[i].id, i + 1);
        // The index members are mutable so that this const lookup can rebuild them on first use
        // after a change.
        idIndexValid_ = true;
    }
    return byId_.value(id, 0);
}

void VisibleList::setSorting(const ListSorting& sorting) {
    // Keep the selected row selected across the re-ordering.
    const RecordId selectedId = selected_ ? rows_[selected_ - 1].id : 0;
    sorting_ = sorting;
    emit aboutToReset();
    sortRows();
    idIndexValid_ = false;
    emit sortingChanged();
    emit reset();
    // The selection is restored from the saved id only after reset(), so whatever a listener did
    // to it during the reset does not last. Id 0 can stand for no selection because record ids
    // start at 1.
    selected_ = 0;
    if (selectedId) selected_ = indexOfId(selectedId);
    emit selectionChanged();
}

void VisibleList::columnClick(int column) {
    ListSorting s = sorting_;
    s.Sorted = true;
    // Swaps 0 and 1: 0 gives -1 and then 1, while 1 gives 0. A new list starts at 0, so its first
    // click sorts descending, and a click on a different column flips the direction too.
    s.SortOrder = std::abs(std::abs(s.SortOrder) - 1);
    s.SortKey = column - 1;
    setSorting(s);
}

// ---------------------------------------------------------------- TitleModel

TitleModel::TitleModel() {
    // The visible rows are copies; they follow edits of their master row.
    connect(&master, &MasterList::rowChanged, this, [this](int index, int k) {
        const TitleRecord& r = master.at(index);
        // The panes show what the row held: the next display redraws them.
        if (index == showTitle_ && r.id == shownRecord_) showTitle_ = 0;
        // A single field is copied by itself; -1 stands for the whole row and goes on to the loop
        // over the fields that visible rows hold.
        if (k >= 0) {
            visible.updateCopies(r.id, k, r.field(k));
            return;
        }
        for (int f : {int(TitleName), int(TitleKind), int(UpdateDate), int(RenewalPeriod),
                      int(FolderKey)})
            visible.updateCopies(r.id, f, r.field(f));
    });
}

void TitleModel::setChanged(bool on) {
    if (changed_ == on) return;
    changed_ = on;
    emit changedFlagChanged(on);
}

void TitleModel::setShowTitle(int index) {
    showTitle_ = index;
    // An index outside the list records id 0, which no master row has.
    shownRecord_ = (index >= 1 && index <= master.count()) ? master.at(index).id : 0;
}

int TitleModel::addTitle(TitleRecord record) {
    setShowTitle(0);
    QString& folder = record.SubItems(FolderKey);
    // selectedKey() throws when no node is selected. That happens before the append, so no title
    // has been added by then.
    if (folder.isEmpty()) folder = tree.selectedKey();
    // The record is moved away here and folder refers into it, so the folder key is read from the
    // master row from now on.
    const int index = master.append(std::move(record));
    // A title filed elsewhere joins the list when its folder is shown.
    const QString shown = caseKey(RootDirVString);
    // With "ROOT\A" on show, a title filed under "ROOT\B" goes to the master list only.
    if (shown.isEmpty() || shown == RootKey || shown == caseKey(master.at(index).SubItems(FolderKey)))
        visible.append(VisibleRow::from(master.at(index)));
    setChanged(true);
    return index;
}

// RootDirVString is left as it is, although addTitle goes by it to decide which folder is on show.
void TitleModel::refill(const QString& folderKey) {
    const QString wanted = caseKey(folderKey);
    const bool all = wanted == RootKey;
    QVector<VisibleRow> rows;
    rows.reserve(all ? master.count() : 0);
    // A library has few distinct folder keys: compare each one once.
    QHash<QString, bool> matches;
    for (const TitleRecord& r : master.rows()) {
        bool take = all;
        if (!take) {
            const QString& key = r.fields[FolderKey - 1];
            auto it = matches.constFind(key);
            if (it == matches.constEnd()) it = matches.insert(key, caseKey(key) == wanted);
            take = *it;
        }
        if (take) rows.append(VisibleRow::from(r));
    }
    visible.refill(std::move(rows));
    // The refill has dropped the selection, so selecting row 1 sends selectionChanged even if row
    // 1 was selected before. An empty folder leaves nothing selected.
    if (visible.count() > 0) visible.select(1);
}

int TitleModel::masterIndexOf(int visibleIndex) const {
    if (visibleIndex < 1 || visibleIndex > visible.count()) return 0;
    // Only the record itself: another title of the same folder and name
    // must never be acted on in its place.
    return master.indexOfId(visible.at(visibleIndex).id);
}

void TitleModel::clearAll() {
    setShowTitle(0);
    tree.clear();
    // Visible rows go before the master rows they copy, so listeners do not meet a visible row
    // whose master row is already gone.
    visible.clear();
    master.clear();
}

bool TitleModel::addFolder(const QString& name) {
    if (name.isEmpty()) return true;
    // The search includes the root, so a name equal to the root's shown text is refused as well.
    if (tree.findTextCaseless(name) != 0) return true;
    // Checked before anything is changed, so the throw leaves the model as it was.
    if (tree.findKey(RootKey, false) == 0) throw platform::vb::Error(35601, QStringLiteral("Element not found"));
    FolderNode node;
    node.Key = RootKey + name;
    node.Text = name;
    FolderTree::folderImages(name, node.Image, node.SelectedImage);
    tree.add(node);
    tree.select(tree.findKey(node.Key, false));
    setShowTitle(0);
    setChanged(true);
    return false;
}

void ResetTitles(TitleModel& titles) {
    titles.clearAll();
    FolderNode root;
    root.Key = RootKey;
    root.Text = RootNodeText;
    // The root has to be the first node added, since removeAt and sortedChildren take position 1
    // to be the root. The changed flag keeps its value throughout.
    titles.tree.add(root);
    titles.tree.select(1);
}

}  // namespace library
