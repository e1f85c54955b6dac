// Received public-key data after deciphering: the message split into the
// password and the sent file's name, and a shared-title payload split into
// the title's fields and the sender's folder.
//
// Input: one byte choosing the reader, the rest decoded as CP932 (as the
// received text is). A file name is never a path; a title's folder is one
// level deep and never the library's own "$System"; a payload made of TAB
// separated fields gives those fields back.
#include "library/program_state.h"
#include "fuzz_support.h"
#include "platform/codec.h"
#include "pubkey/received_data.h"

using namespace fuzzsupport;
using namespace pubkey::TvForObjct;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QString text = platform::fromCp932(bytesOf(data + 1, size - 1));
    if (data[0] % 2 == 0) {
        const ReceivedName name = SplitReceivedPlaintext(text);
        check(text.startsWith(name.password));
        check(!name.fileName.contains(QLatin1Char('/')) && !name.fileName.contains(QLatin1Char('\\')));
        check(name.fileName != QLatin1String(".") && name.fileName != QLatin1String(".."));
        check(name.fileName.size() < 255);
        return 0;
    }
    const library::TitleRecord any = ReceivedTitle(TitlePayloadMark + text);
    const QString folder = SendersFolder(any);
    check(!folder.contains(QLatin1Char('\\')));
    check(folder.compare(QStringLiteral("$System"), Qt::CaseInsensitive) != 0);

    // The same text as the fields of a title a sender wrote.
    QStringList fields = text.split(QLatin1Char('\t')).mid(0, library::TitleFieldCount + 1);
    while (fields.size() < library::TitleFieldCount + 1) fields.append(QString());
    const library::TitleRecord sent = ReceivedTitle(TitlePayloadMark + fields.join(QLatin1Char('\t')) + QLatin1Char('\t'));
    for (int k = 0; k <= library::TitleFieldCount; ++k) check(sent.field(k) == fields[k]);
    return 0;
}
