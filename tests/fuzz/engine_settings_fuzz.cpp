// Arbitrary texts as the engine's stored settings, read by the settings
// dialog's record, the engine's number readers, the buffer size and the
// extension lists.
//
// Input: one control byte (bit 0: write the record back), then the values
// of the keys below, one per line (missing lines leave keys unset). Numbers of any size or form must read as numbers in range
// (never an undefined conversion); a record read, written and read again
// keeps every value the dialog can show; an extension list written back is
// the text it was read from.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "engine/driver_support.h"
#include "engine/batch_jobs.h"
#include "engineui/engine_settings.h"
#include "fuzz_support.h"
#include "platform/paths.h"

using namespace fuzzsupport;

namespace {

const char* const kKeys[] = {"PERFORM-BUF", "PERFORM-SIZE", "PROCESSTYPE", "OKEX", "NONEX",
                             "FSTSAVE-NAME", "DECODE-SAVE", "DECODE-SAVE-NAME", "DRAG-PROCESS-TYPE",
                             "COMPRESS", "ERROR-SCAPE", "PERFORM-WAIT", "PERFORM-TIME",
                             "FSTSAVE-ENCODE-1", "DELETE-TYPE", "DECODE-OPEN2"};

void writeSettings(const QList<QByteArray>& lines) {
    QJsonArray keys;
    for (qsizetype i = 0; i < lines.size() && i < qsizetype(std::size(kKeys)); ++i)
        keys.append(QJsonObject{{QStringLiteral("name"), QString::fromLatin1(kKeys[i])},
                                {QStringLiteral("value"), QString::fromUtf8(lines[i])}});
    const QJsonObject section{{QStringLiteral("name"), QStringLiteral("V800\\SETTING")},
                              {QStringLiteral("keys"), keys}};
    const QJsonObject doc{{QStringLiteral("sections"), QJsonArray{section}}};
    const QString folder = freshFolder(QStringLiteral("config/settings"));
    QFile::remove(platform::configFolder() + QStringLiteral("/registry.json"));
    put(folder + QStringLiteral("/brevane.json"), QJsonDocument(doc).toJson(QJsonDocument::Compact));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (home(), engine::MainClass::setFreeMemoryOverride(uint64_t(1) << 30), true);
    (void)ready;
    if (size < 1) return 0;
    // Writing the record back takes some forty atomic replaces: only inputs
    // whose control byte asks for it pay for them.
    const bool writeBack = data[0] & 1;
    const QList<QByteArray> lines = bytesOf(data + 1, size - 1).split('\n');
    writeSettings(lines);

    for (const char* key : kKeys) (void)engine::drivers::settingNumber(key);
    (void)engineui::settingNumber(QStringLiteral("PERFORM-SIZE"));
    const int64_t buffer = engine::MainClass().GetBufSize();
    check(buffer >= 51200 && buffer <= int64_t(INT32_MAX) * 1024);

    const engineui::EngineSettingsRecord first = engineui::EngineSettingsRecord::load();
    if (writeBack) {
        check(first.save());
        const engineui::EngineSettingsRecord second = engineui::EngineSettingsRecord::load();
        // Option indices and flags as the dialog can hold them (none is
        // negative: the stored text of a number carries no minus sign).
        const auto same = [](int a, int b) { return a < 0 || a == b; };
        check(same(first.fstSaveEncode, second.fstSaveEncode) && same(first.processType, second.processType));
        check(same(first.dragProcessType, second.dragProcessType) && same(first.decodeSave, second.decodeSave));
        check(same(first.decodeOpen2, second.decodeOpen2) && same(first.deleteType, second.deleteType));
        check(first.compress == second.compress && first.errorScape == second.errorScape);
        check(first.okEx == second.okEx && first.nonEx == second.nonEx);
        check(first.bufStyle == second.bufStyle && first.bufSize == second.bufSize);
        check(first.waitStyle == second.waitStyle && first.waitTime == second.waitTime);
        check(second.fstSaveName == engineui::withTrailingSlash(first.fstSaveName));
    }

    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        check(engineui::extensionListText(engineui::extensionListEntries(text)) ==
              (dot < 0 ? QString() : text.mid(dot)));
        QString list = text;
        (void)engine::MainClass().CheckExtention(QString::fromUtf8(lines.first()), list);
    }
    return 0;
}
