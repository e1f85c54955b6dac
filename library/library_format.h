#pragma once
// The plaintext of a library file, written and read without any window.
//
// Plaintext (CP932 bytes), every field of 1-6 closed by a TAB:
//   1 filler: N random printable ASCII characters (1000 <= N <= 25999)
//   2 option flags
//   3 number of folder nodes, root included, as " <n>"
//   4 root node text
//   5 one text per folder node after the root, in creation order
//   6 per title: the name and fields 1 to 8
//   7 the byte FF (CP932 never uses it)
//   8 filler: another N random printable characters, no TAB
// The whole is enciphered into the *.de5 file by HairetsuCHAOS.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <functional>

#include "library/title_record.h"

namespace library::PassModule1 {

// What a library file holds, apart from its fillers.
struct LibraryContent {
    QString OptionFlags;
    QString RootText;
    QStringList Folders;                 // texts of the folder nodes after the root
    QVector<library::TitleRecord> Titles;  // in master-list order
};

// A text of the content that a library file cannot hold as it is (see
// IsStorableText), described for the user as "フォルダ:<name>" or
// "タイトル:<folder key>\<name>"; "" when every text can be stored.
QString FindUnstorableText(const LibraryContent& content);

// True when the library file gives the text back as it is: no TAB, and
// only characters that CP932 has codes for and reads back as themselves
// ("〜" would come back as "～", "¥" as "\", which is the folder
// separator of a folder key). Every text typed or picked for the library
// is checked with this where it is entered.
bool IsStorableText(const QString& text);

// IsStorableText for a value that is one line of a data field (a folder,
// an item heading, a path): no CR or LF either, which would split it over
// two lines of which only the first is read back.
bool IsStorableLine(const QString& text);

// The characters of text that IsStorableLine (oneLine) or IsStorableText
// refuses, each once in their order, for a message: "「〜」「¥」"; a TAB
// is named 「タブ」, CR and LF 「改行」. "" when there are none.
QString UnstorableCharacters(const QString& text, bool oneLine = true);

// The line of a message that refuses such a text:
// "ライブラリファイルに保存できない文字（「〜」）が含まれています。"
QString UnstorableTextLine(const QString& text, bool oneLine = true);

// The text as the library file holds it, for data that arrives from
// outside and is kept as it can be saved (so what is shown is what is
// saved): each TAB becomes a blank, each character CP932 has no code for
// becomes "?", and each other character becomes the one CP932 reads back.
// Line breaks are kept.
QString StorableText(const QString& text);

// The plaintext of a library file. fillerLength < 0 draws N as the format
// says; the filler characters are always random. Characters CP932 cannot
// hold become "?": check with FindUnstorableText first.
QByteArray FormatLibraryPlaintext(const LibraryContent& content, int fillerLength = -1);

// Reads a plaintext. 0 with content filled; 5 (not a library) when the
// end marker is missing, a field is malformed or the titles do not end on
// a whole title. content is untouched unless the result is 0. progress,
// when given, is called now and then with the share (0-1) of the text read.
int16_t ParseLibraryPlaintext(const QByteArray& plaintext, LibraryContent& content,
                              const std::function<void(double)>& progress = {});

}  // namespace library::PassModule1
