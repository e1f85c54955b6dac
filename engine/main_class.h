#pragma once
// The engine's job class. This part holds the services the batch drivers
// share: the block size, the extension test and the progress reports.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace engine {

class MainClass {
public:
    // Block size in bytes for reading, enciphering and writing files: a
    // tenth of the free physical memory (whole kilobytes) once more than
    // 50 MB are free, else 512000; or the fixed size of the settings.
    int64_t GetBufSize();
    // True when Fname's extension (from the last "." of the whole path) is
    // one of the list's (".TXT.DOC"), without regard to case. Writes the
    // upper-case list back into Exstr.
    bool CheckExtention(const QString& Fname, QString& Exstr);
    // Shows the file's folder (when it changed) and name in the progress
    // window and lets the window repaint. Returns "".
    QString SetProgressPanel(const QString& Fname);
    // Updates the peak and average speed labels after a file that began at
    // timer value T0. Returns 0.
    double SetProgressSpeed(double T0, int64_t FileSize, int64_t NowProcessSize);

    // Seconds on a monotonic clock; the T0 of SetProgressSpeed.
    static double Timer();

    // Byte length of text in CP932, and cuts of at least max bytes from the
    // left and the right (a double-byte character may add one byte more).
    static int64_t ByteLength(const QString& text);
    static QString LeftBytes(const QString& text, int maxBytes);
    static QString RightBytes(const QString& text, int maxBytes);

    // Tests: fixed free-memory reading (bytes) and timer.
    static void setFreeMemoryOverride(std::optional<uint64_t> bytes);
    static void setTimerOverride(std::function<double()> timer);

private:
    QString lastFolder_;
    bool folderShown_ = false;
    double peakSpeed_ = 0.0;
    double totalTime_ = 0.0;
};

}  // namespace engine
