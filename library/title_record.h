#pragma once
// One title of the open library as the main window keeps it.
//
// A master row (TitleRecord) holds the title name and eight text fields,
// addressed 1 to 8 as SubItems(k). A visible row (VisibleRow) is the copy
// of five of them that the title list of the selected folder shows. Both
// carry the record id of their master row: an id never changes and is
// never reused while the program runs, whereas a row's position changes
// whenever rows are removed or sorted.
#include <QString>
#include <array>
#include <cstdint>

#include "platform/numbered_error.h"

namespace library {

using RecordId = quint64;

// The text that replaces a shown password.
inline const QString PasswordMask = QStringLiteral("?????????????");
// The caption of the root node.
inline const QString RootNodeText = QStringLiteral("すべて表示");

// Field numbers of a master row (SubItems(k)); 0 is the title name.
enum TitleField : int {
    TitleName = 0,
    TitleKind = 1,              // display text of the kind, "一般", "Backup", ...
    UpdateDate = 2,             // text, year/month/day
    RenewalPeriod = 3,          // "３ヶ月更新", "変更しない", ...
    DataField = 4,              // the tagged data field
    CarriedField5 = 5,          // stored and loaded, never given a value here
    CarriedField6 = 6,
    ProtectedFolderRecord = 7,  // record of the protected-folder kinds
    FolderKey = 8,              // "ROOT\" + folder name, or "ROOT\"
};
constexpr int TitleFieldCount = 8;

// Field numbers of a visible row.
enum VisibleField : int {
    VisibleName = 0,
    VisibleKind = 1,
    VisibleDate = 2,
    VisibleRenewal = 3,
    VisibleFolderKey = 4,
};
constexpr int VisibleFieldCount = 4;

namespace detail {
[[noreturn]] inline void badSubItem() {
    throw platform::vb::Error(platform::vb::ErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}
}  // namespace detail

struct TitleRecord {
    QString Text;                                  // title name
    std::array<QString, TitleFieldCount> fields;   // SubItems(1) .. SubItems(8)
    RecordId id = 0;                               // given by the master list

    QString& SubItems(int k) {
        if (k < 1 || k > TitleFieldCount) detail::badSubItem();
        return fields[size_t(k - 1)];
    }
    const QString& SubItems(int k) const {
        if (k < 1 || k > TitleFieldCount) detail::badSubItem();
        return fields[size_t(k - 1)];
    }
    // Field k, 0 being the title name.
    const QString& field(int k) const { return k == 0 ? Text : SubItems(k); }
    QString& field(int k) { return k == 0 ? Text : SubItems(k); }
};

struct VisibleRow {
    QString Text;
    std::array<QString, VisibleFieldCount> fields;  // kind, date, renewal, folder key
    RecordId id = 0;                                // the master row it copies

    QString& SubItems(int k) {
        if (k < 1 || k > VisibleFieldCount) detail::badSubItem();
        return fields[size_t(k - 1)];
    }
    const QString& SubItems(int k) const {
        if (k < 1 || k > VisibleFieldCount) detail::badSubItem();
        return fields[size_t(k - 1)];
    }
    const QString& field(int k) const { return k == 0 ? Text : SubItems(k); }

    // The visible copy of a master row: name, kind, date, renewal, folder.
    static VisibleRow from(const TitleRecord& r) {
        VisibleRow v;
        v.Text = r.Text;
        v.fields = {r.fields[0], r.fields[1], r.fields[2], r.fields[7]};
        v.id = r.id;
        return v;
    }
};

// The key of the root folder, which shows every title.
inline const QString RootKey = QStringLiteral("ROOT\\");

// Folder keys and title names compare without regard to letter case: by
// their upper-case forms.
inline QString caseKey(const QString& s) { return s.toUpper(); }

}  // namespace library
