#pragma once
// The record of a protected-folder title (field 7 of its master row): a
// tagged text naming the target folder, the save location, the check-out
// and backup folders, the folder password, the two extension lists, a
// comment and the fifteen processing digits (FolderParameterDigits).
//
// FolderEditorValues holds what the title editor shows, control by
// control; the record is built from it and read back into it.
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace protect {

// Kind texts of the four protected-folder styles, by style index 0-3
// (title styles 20-23). Stored and compared exactly as written.
const QStringList& KindTexts();
// Style index 0-3 of a kind text; -1 for any other kind.
int StyleIndexOf(const QString& kind);

// The renewal text of every protected-folder title.
inline const QString NoRenewal = QStringLiteral("変更しない");

struct FolderEditorValues {
    QString Text1;  // title name
    QString Text2;  // password
    QString Text4;  // target folder
    QString Text5;  // backup folder
    QString Text6;  // comment, may hold several CR LF lines
    QString Text7;  // save location
    QString Text8;  // check-out folder
    // Volume labels shown for the save location (0), the check-out
    // folder (1) and the backup folder (2).
    std::array<QString, 3> VolumeLabel;
    QStringList List1;  // extensions to process
    QStringList List2;  // extensions not to process
    std::array<int, 3> Check1{};  // differential, mirroring, generations
    std::array<int, 4> Check2{};  // read-only, hidden, system, archive
    int Check3 = 0;               // compress
    int Check5 = 0;               // delete the target folder afterwards
    int Check7 = 0;               // copy only
    bool Option1F = false;        // Option1(1): F type; else N type
    int Option2 = 0;              // style index 0-3
    int Option4 = 0;              // deletion: 0 secure, 1 standard, 2 plain; -1 none set
    bool Option5Selected = false; // Option5(1): only selected files
    bool Option7Reencrypt = false;// Option7(1)
    bool Option3Now = false;      // Option3(0): encode at once after adding
};

// The fifteen digits of the editor's options.
QString FolderParameterDigits(const FolderEditorValues& v);
// ".txt.doc" from {"txt", "doc"}.
QString ExtensionListText(const QStringList& entries);
// The entries of a stored list in their stored order: ".txt.doc" gives
// {"txt", "doc"}, so an edit gives the list back as it was; text before
// the first "." is dropped.
QStringList SplitExtensionList(const QString& text);
// Division of a stored folder value (path + "<" + label + ">"): the label
// is taken from the end, so a path may hold "<" itself. A value that does
// not end in "<...>" is all path with an empty label.
QString SplitVolumeName(const QString& value, QString& volumeLabel);
// path + "<" + label + ">".
QString FolderWithVolume(const QString& path, const QString& label);

// The whole record, in its fixed section order.
QString BuildProtectedFolderRecord(const FolderEditorValues& v);

// Tag indexes of the record's items.
enum RecordItem : int {
    ItemPassword = 1,
    ItemDigits = 2,
    ItemBackup = 3,
    ItemGoExtensions = 4,
    ItemCheckout = 5,
    ItemNoExtensions = 6,
    ItemComment = 7,
    ItemSave = 8,
    ItemTarget = 9,
};
// The one value line of an item, read from its own place in the record
// (never from the comment); "" when the item is absent.
QString ReadRecordItem(const QString& record, int item);
// The comment as typed (other items: their value line).
QString ReadRecordBlock(const QString& record, int item);

// Numeric value of digit n (1-based) of a digit string; 0 when missing.
int DigitValue(const QString& digits, int n);

// The editor's values from a stored title (the edit flow's filling).
FolderEditorValues ValuesFromRecord(const QString& titleName, const QString& record);

}  // namespace protect
