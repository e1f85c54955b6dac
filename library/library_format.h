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

// A text of the content that a library file cannot hold (a TAB, or a
// character CP932 has no code for), described for the user as
// "フォルダ:<name>" or "タイトル:<folder key>\<name>"; "" when every text
// can be stored.
QString FindUnstorableText(const LibraryContent& content);

// True when the library file can hold the text as it is: no TAB and only
// characters that CP932 has codes for.
bool IsStorableText(const QString& text);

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
