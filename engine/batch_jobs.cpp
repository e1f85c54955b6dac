/*
 * Chooses the block size for a job, tests extensions against a list and reports progress as
 * shortened names and speeds in kilobytes per second. SetProgressPanel announces a file and
 * remembers its folder; SetRunningSpeed serves while the file is under way and SetProgressSpeed
 * once it is finished. The two speed methods share the peak and the summed time, and both need a
 * T0 taken from Timer.
 */
#include "engine/batch_jobs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "engine/record_codec.h"
#include "engine/driver_support.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engine/physical_memory.h"
#include "platform/codec.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "platform/numbered_error.h"

namespace engine {
namespace {

// While one of these holds a value it replaces the real reading for every MainClass object; an
// empty one restores the real source.
std::optional<uint64_t> g_freeMemory;
std::optional<int64_t> g_freeSpace;
std::function<double()> g_timer;

// Free physical memory in bytes as the system reports what it can give.
uint64_t freePhysicalMemory() {
    if (g_freeMemory) return *g_freeMemory;
    return readPhysicalMemory().available;
}

QString setting(const char* key) {
    return platform::SettingsStore().get(MainModule::AppName, MainModule::SectionSetting,
                                         QString::fromLatin1(key));
}

// Val of a setting. The settings file is outside input: a number too large
// for Val reads as 0, as the settings dialog shows it.
double settingValue(const char* key) {
    try {
        return platform::vb::Val(setting(key));
    } catch (const platform::vb::Error&) {
        return 0;
    }
}

}  // namespace

void MainClass::setFreeSpaceOverride(std::optional<int64_t> bytes) { g_freeSpace = bytes; }

int64_t MainClass::freeBytes(const QString& path) {
    if (g_freeSpace) return *g_freeSpace;
    return An9MainClass().GetDiskFreeBytes(path);
}

void MainClass::resetSpeed() {
    peakSpeed_ = 0.0;
    totalTime_ = 0.0;
}

void MainClass::setFreeMemoryOverride(std::optional<uint64_t> bytes) { g_freeMemory = bytes; }
void MainClass::setTimerOverride(std::function<double()> timer) { g_timer = std::move(timer); }

double MainClass::Timer() {
    if (g_timer) return g_timer();
    // The clock starts at the first call that reaches it, so only differences between two readings
    // mean anything.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(clock.nsecsElapsed()) / 1e9;
}

int64_t MainClass::GetBufSize() {
    // Automatic also for a stored choice the settings dialog cannot show.
    if (drivers::settingChoice("PERFORM-BUF", 2) == 0) {
        // The reading saturates at 32 bits and is taken as a signed number,
        // so a machine with 2 GB or more free gets the small fixed size.
        const uint64_t bytes = std::min<uint64_t>(freePhysicalMemory(), 0xFFFFFFFFull);
        const double signedBytes = double(int32_t(uint32_t(bytes)));
        // With 1 GB free this is 1048576 KB, and a tenth, cut to 104857 KB, gives 107373568 bytes.
        // With 8 GB free the saturated reading is -1 as a signed number, which comes to 0 KB and
        // so to the fixed 512000.
        const double availKB = platform::vb::Int((signedBytes + 1.0) / 1024.0);
        if (availKB > 51200.0) return int64_t(platform::vb::Int(availKB / 10.0)) * 1024;
        return 512000;
    }
    // The settings file is outside input: a size beyond what the settings
    // dialog can store (32 bits of KB) is taken as that largest size.
    const double s = std::min(platform::vb::RoundHalfEven(settingValue("PERFORM-SIZE")), double(INT32_MAX));
    // A setting of 512 or less, which includes text that reads as 0, gives 51200 bytes; 1024 gives
    // 1048576. The cast to int64_t comes before the multiplication because the largest size times
    // 1024 needs more than 32 bits.
    if (s > 512.0) return int64_t(s) * 1024;
    return 51200;
}

bool MainClass::CheckExtention(const QString& Fname, QString& Exstr) {
    const qsizetype dot = Fname.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    const QString ext = Fname.mid(dot).toUpper();
    Exstr = Exstr.toUpper();
    for (qsizetype i = 0; i < Exstr.size(); ++i) {
        if (QStringView(Exstr).mid(i, ext.size()) != ext) continue;
        const qsizetype after = i + ext.size();
        // The match must end at a list boundary: with ".TXT.DOC", ".TXT" is accepted but ".TX" is
        // not.
        if (after == Exstr.size() || Exstr[after] == QLatin1Char('.')) return true;
    }
    return false;
}

int64_t MainClass::ByteLength(const QString& text) { return platform::cp932Length(text); }

QString MainClass::LeftBytes(const QString& text, int maxBytes) {
    QString taken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test comes before the append, so two-byte characters with maxBytes 3 yield 4 bytes;
        // shorter text comes back whole.
        if (ByteLength(taken) >= maxBytes) break;
        taken += text[i];
    }
    return taken;
}

QString MainClass::RightBytes(const QString& text, int maxBytes) {
    QString taken;
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (ByteLength(taken) >= maxBytes) break;
        taken.prepend(text[i]);
    }
    return taken;
}

QString MainClass::SetProgressPanel(const QString& Fname) {
    ProgressWindow& w = progressWindow();
    w.load();
    const QFileInfo info(Fname);
    const qsizetype slash = Fname.lastIndexOf(QLatin1Char('/'));
    QString folder = slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString())
                                : Fname.left(slash);
    // folderShown_ is needed because a first file with no folder equals the initial empty
    // lastFolder_ and would otherwise get no folder line.
    if (!folderShown_ || folder != lastFolder_) {
        QString shown = folder;
        // Only the label is cut, to about 25 + 6 + 20 bytes; lastFolder_ keeps the full path, so
        // two folders that shorten alike still count as a change.
        if (ByteLength(shown) >= 55)
            shown = LeftBytes(folder, 25) + QStringLiteral("......") + RightBytes(folder, 20);
        w.addFolderLine(shown);
        w.clearFileLines();
        lastFolder_ = folder;
        folderShown_ = true;
    }
    QString name = Fname.mid(slash + 1);
    if (ByteLength(name) >= 25)
        name = LeftBytes(name, 13) + QStringLiteral("....") + RightBytes(name, 5);
    w.addFileLine(name);
    QCoreApplication::processEvents();
    return QString();
}

double MainClass::SetProgressSpeed(double T0, int64_t FileSize, int64_t NowProcessSize) {
    ProgressWindow& w = progressWindow();
    w.load();
    // Time is rounded to hundredths, and the added 0.001 keeps the divisor above zero: 0.004 s
    // becomes 0.001.
    const double elapsed =
        platform::vb::Val(platform::vb::Format(Timer() - T0, QStringLiteral("##0.00"))) + 0.001;
    const double size = double(FileSize) + 1.0;
    const double speed = size / elapsed;
    // Files of 100 KB (102400 bytes) and less never set the peak.
    if (speed > peakSpeed_ && size > 102401.0) {
        w.setPeakSpeed(platform::vb::Format(speed / 1024.0, QStringLiteral("##0.0")));
        peakSpeed_ = speed;
    }
    totalTime_ += elapsed;
    w.setAverageSpeed(
        platform::vb::Format((size + double(NowProcessSize)) / totalTime_ / 1024.0, QStringLiteral("##0.0")));
    return 0;
}

void MainClass::SetRunningSpeed(double T0, int64_t Done, int64_t NowProcessSize) {
    ProgressWindow& w = progressWindow();
    const double elapsed = std::max(0.0, Timer() - T0) + 0.001;
    const double size = double(Done);
    const double speed = size / elapsed;
    // A rate reached partway through a file can set the peak; SetProgressSpeed then replaces it
    // only if the whole file was faster.
    if (speed > peakSpeed_ && size > 102401.0) {
        w.setPeakSpeed(platform::vb::Format(speed / 1024.0, QStringLiteral("##0.0")));
        peakSpeed_ = speed;
    }
    w.setAverageSpeed(platform::vb::Format((size + double(NowProcessSize)) / (totalTime_ + elapsed) / 1024.0,
                                 QStringLiteral("##0.0")));
}

}  // namespace engine
