#pragma once
// What the read-only reference view shows of one title: its caption and
// its data, the password value hidden when the library masks passwords.
#include <QString>

namespace library {
struct TitleRecord;
}

namespace titleedit {

struct TitleReference {
    QString caption;  // folder key, "\", title name, " - タイトル参照"
    QString data;     // the data field (the record of protected-folder kinds)
};

// The view of a master-list row; with maskPassword the value of its
// password item, when it has one, reads as the password mask.
TitleReference MakeTitleReference(const library::TitleRecord& row, bool maskPassword);

}  // namespace titleedit
