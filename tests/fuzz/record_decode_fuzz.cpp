// Whole AN9 records fed to the record decoder: header, password check,
// deciphering, and the extraction of compressed records.
//
// Input: one control byte (bit 0: blocks of four words, so that every
// record of more than 16 bytes runs through the helper thread that reads
// and writes blocks beside the cipher; bits 1-2: the decode style
// for a file already at the destination; bit 3: a container record with
// its name joined to the destination folder), then the record. Seeds are
// records the encoder writes for the password below (run the target with
// TESSALINE_FUZZ_SEEDS=<folder> to write them), so that mutations reach
// the deciphered and compressed data. The decoder ends with one of its
// statuses, writes only inside the destination folder, leaves no work
// files behind, and on a failure leaves the file that was there.
#include <QDirIterator>

#include "engine/record_codec.h"
#include "engine/engine_state.h"
#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

using namespace fuzzsupport;

namespace {

const QString kPassword = QStringLiteral("pass word");

void writeSeeds(const QString& folder) {
    const QString source = freshFolder(QStringLiteral("seed"));
    const QByteArray text = QByteArray("Tessaline record seed, compressible text. ").repeated(20);
    QByteArray noise;
    for (int i = 0; i < 700; ++i) noise.append(char((i * 7919) >> 3));
    int n = 0;
    for (const QByteArray& content : {QByteArray(), QByteArray("short"), text, noise}) {
        for (bool lha : {false, true}) {
            put(source + QStringLiteral("/file.txt"), content);
            const QString record = source + QStringLiteral("/rec.AN9");
            QFile::remove(record);
            if (engine::An9MainClass().FileEncode(source + QStringLiteral("/file.txt"), record, 1, QString(),
                                                  kPassword, QString(), 1, 0, lha, true, 512000, 0,
                                                  content.size()) != 0)
                std::abort();
            ++n;
            put(folder + QStringLiteral("/record_%1").arg(n), QByteArray(1, char(n % 2)) + get(record));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    home();
    engine::MainModule::IsNT = true;
    writeSeedsWhenAsked(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t control = data[0];
    const QString folder = freshFolder(QStringLiteral("decode"));
    const QString out = freshFolder(QStringLiteral("decode/out"));
    const QString record = folder + QStringLiteral("/rec.AN9");
    put(record, bytesOf(data + 1, size - 1));
    const QString target = out + QStringLiteral("/file.txt");
    put(target, "there before");
    engine::MainModule::StopRequested = 0;

    platform::FakeDialogs dialogs;
    const bool container = control & 8;
    const QString style = QStringLiteral("AN") + QChar('0' + ((control >> 1) & 3));
    int64_t position = 1;
    QString decoded;
    const int status = engine::An9MainClass().FileDecode(
        record, container ? out : target, position, out, kPassword, QString(), container ? 1 : 0,
        container ? 1 : 0, control & 1 ? 16 : 512000, 0, int64_t(size - 1), decoded, style);
    check(status == 0 || status == 1 || status == 2 || status == 3 || status == 6 || status == 10 ||
          status == 125);
    // Every failure but a missing input and no record is told to the user.
    if (status != 0 && status != 1 && status != 3) check(!dialogs.requests.isEmpty());

    for (const QString& entry : entriesUnder(folder))
        check(entry == record || entry == out || entry.startsWith(out + QLatin1Char('/')));
    check(filesUnder(platform::workFolder()).isEmpty());
    if (status != 0) {
        // The file that was there is kept, under its name or as its .OLD copy.
        check(get(target) == "there before" || get(target + QStringLiteral(".OLD")) == "there before");
    }
    return 0;
}
