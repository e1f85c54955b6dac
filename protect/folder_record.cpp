/*
 * Turns the title editor's values into the tagged text stored with a title, and back again.
 * BuildProtectedFolderRecord writes one section per item between tags from the shared program
 * state; ValuesFromRecord fetches the items through the library's reader and undoes each encoding
 * with the helpers here. The title name and Option3Now are not part of the record. Writer and
 * reader agree on the processing digits by position alone, so a change in FolderParameterDigits
 * needs the same change in ValuesFromRecord.
 */
#include "protect/folder_record.h"

#include "library/folder_record_reader.h"
#include "library/program_state.h"
#include "support/support_toolbox.h"

namespace protect {
namespace {

const QString CRLF = QStringLiteral("\r\n");

// An empty first tag is the sign that the tables are not filled yet, so the first record built
// fills them itself.
const library::ProgramState& tags() {
    library::ProgramState& s = library::programState();
    if (s.TagPairs[0][0].isEmpty()) library::FillTagTables(s);
    return s;
}

QString digit(int value) { return support::SupportClass1().ValueToString(value); }
QString flag(bool on) { return support::SupportClass1().ChangeBooToString(on); }

}  // namespace

const QStringList& KindTexts() {
    // The position in this list is the style index kept as digit 6, so the order is part of the
    // stored format.
    static const QStringList kinds = {QStringLiteral("Standerd Encode"), QStringLiteral("Backup"),
                                      QStringLiteral("CheckI/O"),
                                      QStringLiteral("Backup+CheckI/O")};
    return kinds;
}

int StyleIndexOf(const QString& kind) { return int(KindTexts().indexOf(kind)); }

QString FolderParameterDigits(const FolderEditorValues& v) {
    // Deletion option 0 (secure) is "2", 1 (standard) "1", 2 (plain) "0";
    // with none set the first option counts.
    const int del = v.Option4 == 1 ? 1 : v.Option4 == 2 ? 0 : 2;
    // Each value must give exactly one character, or all later digits shift. Check2 takes places
    // 10 to 13, and Check1[2] stands last at 15, apart from its neighbours at 1 and 2.
    QString p;
    p += digit(v.Check1[0]);
    p += digit(v.Check1[1]);
    p += digit(v.Check3);
    p += flag(v.Option1F);
    p += digit(del);
    p += digit(v.Option2);
    p += digit(v.Check5);
    p += flag(v.Option5Selected);
    p += digit(v.Check7);
    for (int c : v.Check2) p += digit(c);
    p += flag(v.Option7Reencrypt);
    p += digit(v.Check1[2]);
    return p;
}

// An entry must hold no dot of its own: "tar.gz" would be read back as "tar" and "gz".
QString ExtensionListText(const QStringList& entries) {
    QString out;
    for (const QString& e : entries) out += QLatin1Char('.') + e;
    return out;
}

QStringList SplitExtensionList(const QString& text) {
    QStringList out;
    QString rest = text;
    // Works from the right: ".txt.doc" first yields "doc" and leaves ".txt", then yields "txt" and
    // leaves nothing. Prepending keeps the stored order.
    for (int dot = int(rest.lastIndexOf(QLatin1Char('.'))); dot >= 0;
         dot = int(rest.lastIndexOf(QLatin1Char('.')))) {
        out.prepend(rest.mid(dot + 1));
        rest.truncate(dot);
    }
    return out;
}

QString SplitVolumeName(const QString& value, QString& volumeLabel) {
    // The label is the value's own last "<...>": a "<" inside the path
    // belongs to the path.
    const int lt = int(value.lastIndexOf(QLatin1Char('<')));
    if (lt < 0 || !value.endsWith(QLatin1Char('>'))) {
        volumeLabel.clear();
        return value;
    }
    // For "/a<b<VOL>" (9 characters) the last "<" is at 4: the label is 9 - 4 - 2 = 3 characters
    // from 5, "VOL", and the path is "/a<b".
    volumeLabel = value.mid(lt + 1, value.size() - lt - 2);
    return value.left(lt);
}

// The brackets are added even around an empty label. That keeps a path ending in "<x>" whole:
// "/a<x><>" divides into "/a<x>" and no label.
QString FolderWithVolume(const QString& path, const QString& label) {
    return path + QLatin1Char('<') + label + QLatin1Char('>');
}

QString BuildProtectedFolderRecord(const FolderEditorValues& v) {
    const library::ProgramState& s = tags();
    // Item numbers start at 1 and the tag tables at 0, hence item - 1. The value goes on the line
    // below its tagged label.
    const auto section = [&](int item, const char* label, const QString& value) {
        return s.TagPairs[0][item - 1] + QString::fromUtf8(label) + s.TagPairs[1][item - 1] +
               CRLF + value + CRLF + CRLF + CRLF;
    };
    QString r = CRLF + CRLF + CRLF;
    r += section(ItemComment, "コメント", v.Text6);
    r += section(ItemTarget, "ターゲットフォルダ", v.Text4);
    r += section(ItemSave, "セーブフォルダ", FolderWithVolume(v.Text7, v.VolumeLabel[0]));
    r += section(ItemCheckout, "チェックアウトフォルダ", FolderWithVolume(v.Text8, v.VolumeLabel[1]));
    r += section(ItemBackup, "バックアップフォルダ", FolderWithVolume(v.Text5, v.VolumeLabel[2]));
    r += section(ItemPassword, "パスワード", v.Text2);
    r += section(ItemGoExtensions, "処理する拡張子", ExtensionListText(v.List1));
    r += section(ItemNoExtensions, "処理しない拡張子", ExtensionListText(v.List2));
    r += section(ItemDigits, "パラメータ", FolderParameterDigits(v));
    return r;
}

QString ReadRecordItem(const QString& record, int item) { return library::FolderRecordItem(record, item); }

QString ReadRecordBlock(const QString& record, int item) {
    if (item == ItemComment) return library::FolderRecordComment(record);
    return ReadRecordItem(record, item);
}

// Anything but a digit also counts as 0, so a short or damaged string never fails here.
int DigitValue(const QString& digits, int n) {
    if (n < 1 || n > digits.size()) return 0;
    const QChar c = digits[n - 1];
    return c.isDigit() ? c.digitValue() : 0;
}

FolderEditorValues ValuesFromRecord(const QString& titleName, const QString& record) {
    FolderEditorValues v;
    const QString p = ReadRecordItem(record, ItemDigits);
    v.Text1 = titleName;
    // The target is stored as the bare path.
    v.Text4 = ReadRecordItem(record, ItemTarget);
    v.Option1F = DigitValue(p, 4) == 1;
    v.Check3 = DigitValue(p, 3);
    v.Option2 = DigitValue(p, 6);
    v.Text7 = SplitVolumeName(ReadRecordItem(record, ItemSave), v.VolumeLabel[0]);
    v.Text8 = SplitVolumeName(ReadRecordItem(record, ItemCheckout), v.VolumeLabel[1]);
    v.Text5 = SplitVolumeName(ReadRecordItem(record, ItemBackup), v.VolumeLabel[2]);
    // mid counts from 0, so this is digit 8; past the end it gives an empty string, which reads as
    // off.
    v.Option5Selected = p.mid(7, 1) == QLatin1String("1");
    v.Check7 = DigitValue(p, 9);
    for (int i = 0; i < 4; ++i) v.Check2[size_t(i)] = DigitValue(p, 10 + i);
    v.Option7Reencrypt = p.mid(13, 1) == QLatin1String("1");
    v.List1 = SplitExtensionList(ReadRecordItem(record, ItemGoExtensions));
    v.List2 = SplitExtensionList(ReadRecordItem(record, ItemNoExtensions));
    v.Text6 = ReadRecordBlock(record, ItemComment);
    v.Check1 = {DigitValue(p, 1), DigitValue(p, 2), DigitValue(p, 15)};
    v.Check5 = DigitValue(p, 7);
    const int del = DigitValue(p, 5);
    // Reverses the deletion mapping of FolderParameterDigits: 2 gives 0, 1 gives 1, 0 gives 2. A
    // missing digit reads as 0 and so selects plain deletion; digits above 2 select secure.
    v.Option4 = del == 0 ? 2 : del == 1 ? 1 : 0;
    v.Text2 = ReadRecordItem(record, ItemPassword);
    return v;
}

}  // namespace protect
