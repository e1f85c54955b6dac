// Arbitrary key-bitmap templates: the header of the shipped bitmap that a
// key is drawn into.
//
// Input: the template's first bytes; the rest up to a full bitmap is blank.
// A template is either refused with the template message (and no bitmap
// written) or gives a bitmap whose scan reads back as the same key file.
#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "tools/paperbackup/hard_backup.h"
#include "tools/paperbackup/key_bitmap.h"

using namespace fuzzsupport;
using paperbackup::HardBackup;
using paperbackup::KeyBitmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString folder = freshFolder(QStringLiteral("bitmap"));
    QByteArray templ = bytesOf(data, size);
    // Inputs cut to their first 2 KB: the rest of a template is pixels.
    templ.truncate(2048);
    if (templ.size() < KeyBitmap::FileBytes) templ.append(QByteArray(KeyBitmap::FileBytes - templ.size(), '\0'));
    put(folder + QStringLiteral("/oskavel.bmp"), templ);

    QByteArray key(KeyBitmap::KeyBytes, '\0');
    for (int i = 0; i < key.size(); ++i) key[i] = char(i * 37 + int(size));
    const QByteArray expected = key;

    platform::FakeDialogs dialogs;
    const QString bitmap = folder + QStringLiteral("/key.bmp");
    const bool failed = HardBackup().EncodeBitmap(key, folder + QStringLiteral("/oskavel.bmp"), bitmap);
    check(key.isEmpty());
    if (failed) {
        check(dialogs.requests.size() == 1 && dialogs.requests[0].text == HardBackup::TemplateText);
        check(!QFile::exists(bitmap));
        return 0;
    }
    check(dialogs.requests.isEmpty());
    dialogs.answerText(HardBackup::CheckCode(expected));
    check(!HardBackup().DecodeBitmap(bitmap, folder + QStringLiteral("/key.ky5")));
    check(get(folder + QStringLiteral("/key.ky5")).endsWith(expected));
    return 0;
}
