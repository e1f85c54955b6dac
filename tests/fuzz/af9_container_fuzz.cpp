// Whole .AF9 containers fed to the container decode job: the walk over the
// records, each record's password check and deciphering, the names joined
// to the destination folder and the decode styles for files already there.
//
// Input: one control byte (bits 0-1: the decode style for a file already at
// the destination), then the container. Seeds are containers the encoder
// writes for the password below from a small tree (run the target with
// TESSALINE_FUZZ_SEEDS=<folder> to write them), so that mutations reach the
// deciphered and compressed data. The job ends with one of its statuses;
// every failure reaches the user as a message; nothing is written outside
// the destination folder, no work file is left behind, and a file that was
// at the destination is kept under its name or beside it, unless the style
// is to write over it.
#include <QDirIterator>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "fuzz_support.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

using namespace fuzzsupport;

namespace {

const QString kPassword = QStringLiteral("pass word");
const char* const kStyles[] = {"000", "001", "003", "009"};

int16_t runJob(int op, const QString& target, const QString& save, bool lha, const QString& style) {
    QString op2 = QString::number(op);
    return engine::InterFace().EncodeForFile(target, save, kPassword, lha, 0, style, op2, QString(),
                                             QString(), QString(), QString());
}

void writeSeeds(const QString& folder) {
    const QString source = freshFolder(QStringLiteral("seed"));
    check(QDir().mkpath(source + QStringLiteral("/sub/deep")));
    put(source + QStringLiteral("/a.txt"), QByteArray("Tessaline container seed. ").repeated(30));
    put(source + QStringLiteral("/sub/empty.bin"), QByteArray());
    QByteArray noise;
    for (int i = 0; i < 900; ++i) noise.append(char((i * 7919) >> 3));
    put(source + QStringLiteral("/sub/deep/noise.dat"), noise);
    int n = 0;
    for (bool lha : {false, true}) {
        const QString box = home() + QStringLiteral("/seed.AF9");
        QFile::remove(box);
        if (runJob(2, source, box, lha, QString()) != 0) std::abort();
        ++n;
        put(folder + QStringLiteral("/container_%1").arg(n), QByteArray(1, char(n)) + get(box));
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
    const QString folder = freshFolder(QStringLiteral("box"));
    const QString out = freshFolder(QStringLiteral("box/out"));
    const QString box = folder + QStringLiteral("/data.AF9");
    put(box, bytesOf(data + 1, size - 1));
    const QString mine = out + QStringLiteral("/a.txt");
    put(mine, "there before");
    engine::MainModule::StopRequested = 0;
    engine::MainModule::batchKeyState().erase();

    platform::FakeDialogs dialogs;
    const int16_t status = runJob(3, box, out, false, QString::fromLatin1(kStyles[control & 3]));
    check(status == 0 || status == 1 || status == 2 || status == 3 || status == 6 || status == 10 ||
          status == 20 || status == 125);
    if (status != 0) check(!dialogs.requests.isEmpty());

    for (const QString& entry : entriesUnder(folder))
        check(entry == box || entry == out || entry.startsWith(out + QLatin1Char('/')));
    check(filesUnder(platform::workFolder()).isEmpty());
    // The user's file is kept (under its name, or set aside beside the
    // restored one), unless the decode style is to write over it.
    if ((control & 3) != 3)
        check(get(mine) == "there before" || get(mine + QStringLiteral(".OLD")) == "there before");
    return 0;
}
