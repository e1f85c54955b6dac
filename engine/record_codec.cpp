#include "engine/record_codec.h"
#include "engine/work_file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <exception>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/an9_record.h"
#include "engine/batch_jobs.h"
#include "engine/checked_folder.h"
#include "engine/folder_walk.h"
#include "engine/driver_support.h"
#include "engine/engine_messages.h"
#include "engine/file_stamp.h"
#include "engine/key_stream.h"
#include "engine/lha/lha_archive.h"
#include "engine/lha/unlha.h"
#include "engine/recorded_staging.h"
#include "engine/compression_step.h"
#include "engine/engine_state.h"
#include "engine/private_files.h"
#include "engine/progress_window.h"
#include "engine/record_name.h"
#include "engine/restore_names.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/file_identity.h"
#include "platform/settings_store.h"
#include "platform/staged_file.h"
#include "platform/staged_record.h"
#include "platform/runtime_values.h"
#include "platform/wipe.h"

namespace engine {
namespace {

constexpr int64_t SmallFile = 512000;
constexpr int64_t WordsPerReport = 5120;

void showMessage(const QString& text) {
    platform::msgBox(text, platform::vbOKOnly | platform::vbExclamation | platform::vbSystemModal,
                     messages::CaptionStop);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// The pause between blocks of Bytes that the performance settings ask for.
// The settings file is outside input: both values are held to what the
// settings dialog offers (no pause, automatic or manual; 0 to 1500 ms), so
// a stored value can never stall the job between its blocks.
double pauseMilliseconds(int64_t Bytes) {
    const int style = drivers::settingChoice("PERFORM-WAIT", 3);
    if (style == 1) return platform::vb::RoundHalfEven(double(Bytes) / 1048576.0 * 100.0);
    if (style == 2) return drivers::settingWithin("PERFORM-TIME", 0, LongestPause);
    return 0;
}

// The progress log: a small file shows one line instead of the steps.
class Log {
public:
    explicit Log(bool small) : small_(small) {
        ProgressWindow& w = progressWindow();
        if (small) {
            if (w.firstLogLine() != messages::LogSmallFile) {
                w.clearLog();
                w.addListItem(messages::LogSmallFile);
            }
        } else {
            w.clearLog();
        }
    }
    void step(const QString& line) const {
        if (!small_) progressWindow().addListItem(line);
    }

private:
    bool small_;
};

// Key state of one record by mode: built from the password, or taken from
// the batch cache when the cache was filled for this very password.
void prepareKey(const QByteArray& password, int mode, KeyStreamState& s, CheckBlock& check) {
    BatchKeyState& cache = MainModule::batchKeyState();
    if ((mode == 4 || mode == 5) && cache.holds(password)) {
        cache.load(s, check);
        return;
    }
    BuildKeyTable(password, s);
    SetupRecord(s, check);
    if (mode >= 2 && mode <= 5) cache.store(password, s, check);
}

// Clears the key state however the record ends.
struct KeyGuard {
    KeyStreamState state;
    CheckBlock check{};
    ~KeyGuard() {
        state.wipe();
        check.fill(0);
    }
};

enum class Outcome { Ok, ReadError, WriteError, Stopped };

struct StretchJob {
    QFile* in;
    int64_t inPos;  // 0-based
    QFile* out;
    int64_t outPos;
    int64_t L;
    int64_t blockSize;
    bool encipher;
    bool oldForm;
    int64_t doneBefore;
    int64_t runTotal;
    const Log* log;
    const std::function<void(int64_t)>* progress = nullptr;
};

bool readAt(QFile& f, int64_t pos, char* buf, int64_t n) {
    if (!f.seek(pos)) return false;
    int64_t got = 0;
    while (got < n) {
        const int64_t r = f.read(buf + got, n - got);
        if (r <= 0) return false;
        got += r;
    }
    return true;
}

bool writeAt(QFile& f, int64_t pos, const char* buf, int64_t n) {
    if (!f.seek(pos)) return false;
    return f.write(buf, n) == n;
}

void reportBars(int64_t words, const StretchJob& j) {
    ProgressWindow& w = progressWindow();
    const auto clamp = [](double v) { return int(std::min(100.0, std::max(0.0, v))); };
    w.setRecordBar(clamp(platform::vb::Int(double(words) * 400.0 / double(j.L + 1))));
    w.setRunBar(clamp(platform::vb::Int((double(words) + double(j.doneBefore) / 4.0) * 400.0 /
                              double(j.runTotal + 1))));
    if (j.progress && *j.progress) (*j.progress)(words * 4);
}

// Whole-block file access by position on the raw descriptor, so that a
// helper thread can read or write one block while the cipher runs.
bool preadAll(int fd, uint8_t* buf, int64_t n, int64_t pos) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, buf, size_t(n), off_t(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buf += r;
        n -= r;
        pos += r;
    }
    return true;
}

bool pwriteAll(int fd, const uint8_t* buf, int64_t n, int64_t pos) {
    while (n > 0) {
        const ssize_t r = ::pwrite(fd, buf, size_t(n), off_t(pos));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        buf += r;
        n -= r;
        pos += r;
    }
    return true;
}

// A helper thread that does one block's file work at a time: write the
// block before, read the block after. post() hands it a job, finish()
// waits for it and returns the job's outcome.
class BlockIoHelper {
public:
    explicit BlockIoHelper(std::function<Outcome(int64_t, int64_t)> work)
        : work_(std::move(work)), thread_([this] { run(); }) {}
    ~BlockIoHelper() {
        {
            std::lock_guard<std::mutex> lock(m_);
            quit_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void post(int64_t writeBlock, int64_t readBlock) {
        {
            std::lock_guard<std::mutex> lock(m_);
            write_ = writeBlock;
            read_ = readBlock;
            pending_ = true;
        }
        cv_.notify_all();
    }
    // Waits for the job posted last.
    Outcome finish() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return !pending_; });
        return outcome_;
    }

private:
    void run() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_) return;
            const int64_t w = write_, r = read_;
            lock.unlock();
            const Outcome outcome = work_(w, r);
            lock.lock();
            outcome_ = outcome;
            pending_ = false;
            cv_.notify_all();
        }
    }
    std::function<Outcome(int64_t, int64_t)> work_;
    std::mutex m_;
    std::condition_variable cv_;
    bool pending_ = false;
    bool quit_ = false;
    Outcome outcome_ = Outcome::Ok;
    int64_t write_ = -1, read_ = -1;
    std::thread thread_;  // last: starts once the members above exist
};

// The data area after the byte stretch: words in blocks, every word but
// the stretch's last one stepped (old forms: only the even ones).
//
// The word step is one long dependency chain that leaves the core's memory
// work idle, while copying the blocks from and to the files costs about a
// quarter of the time on top (measured). So when the stretch has several
// blocks, a helper thread writes the previous block and reads the next one
// while the cipher works on the current one (three buffers in turn).
// Everything else, the log lines, the bars, the stop button and the pause,
// stays on this thread in the order of the blocks; a failed read or write
// ends the record at the next block.
Outcome runWordStretch(KeyStreamState& s, const StretchJob& j, int64_t words) {
    if (words <= 0) return Outcome::Ok;
    const int64_t blockWords = std::max<int64_t>(2, j.blockSize / 4);
    const int64_t stepped = words - 1;
    const int64_t blocks = (words + blockWords - 1) / blockWords;
    const size_t bufBytes = size_t(std::min(blockWords, words)) * 4;
    std::vector<uint8_t> bufs[3];
    for (int b = 0; b < (blocks > 1 ? 3 : 1); ++b) bufs[b].resize(bufBytes);
    const int inFd = j.in->handle();
    const int outFd = j.out->handle();
    const auto wordsIn = [&](int64_t k) { return std::min(blockWords, words - k * blockWords); };
    const auto buffer = [&](int64_t k) { return bufs[blocks > 1 ? k % 3 : 0].data(); };
    const auto readBlock = [&](int64_t k) {
        return preadAll(inFd, buffer(k), wordsIn(k) * 4, j.inPos + k * blockWords * 4);
    };
    const auto writeBlock = [&](int64_t k) {
        return pwriteAll(outFd, buffer(k), wordsIn(k) * 4, j.outPos + k * blockWords * 4);
    };
    // Declared after the buffers: any way out stops the helper first.
    std::optional<BlockIoHelper> helper;
    if (blocks > 1)
        helper.emplace([&](int64_t w, int64_t r) {
            if (w >= 0 && !writeBlock(w)) return Outcome::WriteError;
            if (r >= 0 && !readBlock(r)) return Outcome::ReadError;
            return Outcome::Ok;
        });
    // The pause is read from the settings once per record, not per block.
    const double pause = j.blockSize <= j.L ? pauseMilliseconds(j.blockSize) : 0;
    const auto wait = [pause] {
        if (pause > 0) QThread::msleep(ulong(pause));
    };
    for (int64_t k = 0; k < blocks; ++k) {
        const int64_t done = k * blockWords;
        const int64_t n = wordsIn(k);
        uint8_t* buf = buffer(k);
        j.log->step(messages::LogReading);
        QCoreApplication::processEvents();
        // Block k is read by now (the first one here); the helper writes
        // the block before and reads the next while this one is stepped.
        if (k == 0 && !readBlock(0)) return Outcome::ReadError;
        if (helper) helper->post(k > 0 ? k - 1 : -1, k + 1 < blocks ? k + 1 : -1);
        QCoreApplication::processEvents();
        wait();
        j.log->step(j.encipher ? messages::LogEnciphering : messages::LogDeciphering);
        int64_t i = 0;
        bool stop = false;
        while (i < n && !stop) {
            const int64_t sliceEnd = std::min(n, ((done + i) / WordsPerReport + 1) * WordsPerReport - done);
            const int64_t stepEnd = std::min(sliceEnd, std::max<int64_t>(i, stepped - done));
            if (stepEnd > i) {
                uint8_t* p = buf + i * 4;
                const size_t count = size_t(stepEnd - i);
                if (j.oldForm) DecipherWordsOldForm(s, p, count, uint64_t(done + i));
                else if (j.encipher) EncipherWords(s, p, count);
                else DecipherWords(s, p, count);
            }
            i = sliceEnd;
            if ((done + i) % WordsPerReport == 0) {
                reportBars(done + i, j);
                stop = MainModule::StopRequested != 0;
            }
        }
        // The write of the block before and the read of the next one.
        if (helper) {
            const Outcome io = helper->finish();
            if (io != Outcome::Ok) return io;
        }
        if (stop) return Outcome::Stopped;
        j.log->step(j.encipher ? messages::LogWritingEnciphered : messages::LogWritingDeciphered);
        QCoreApplication::processEvents();
        if (k + 1 == blocks && !writeBlock(k)) return Outcome::WriteError;
        QCoreApplication::processEvents();
        wait();
    }
    return Outcome::Ok;
}

// The deciphered first bytes of a compressed record's data, read as an
// archive of the record's full length: past the head it reads zeros (the
// end of an archive).
class ArchiveHead : public QIODevice {
public:
    ArchiveHead(const QByteArray& head, int64_t length) : head_(head), length_(length) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return length_; }

protected:
    qint64 readData(char* data, qint64 max) override {
        const int64_t at = pos();
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(max, length_ - at));
        if (n == 0) return 0;  // nothing asked (data may be null)
        const int64_t known = std::max<int64_t>(0, std::min<int64_t>(n, head_.size() - at));
        if (known > 0) std::memcpy(data, head_.constData() + at, size_t(known));
        std::memset(data + known, 0, size_t(n - known));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& head_;
    int64_t length_;
};

// Honours a stop request: the flag goes back to 0 and the window closes.
int stopped() {
    MainModule::StopRequested = 0;
    progressWindow().unload();
    return 25;
}

}  // namespace

int An9MainClass::IsFileMissing(const QString& Path) { return QFileInfo(Path).isFile() ? 0 : 1; }

int64_t An9MainClass::GetDiskFreeBytes(const QString& Path) { return platform::driveFreeBytes(Path); }

struct An9MainClass::KeptKey {
    KeyStreamState state;
    ~KeptKey() { state.wipe(); }
};

bool An9MainClass::passwordCheck(const QString& Password, CheckBlock& check) {
    if (haveCheck_ && checkedPassword_ == Password) {
        check = check_;
        return true;
    }
    bool lossless = true;
    const QByteArray password = platform::toCp932(Password, &lossless);
    if (!lossless) return false;
    auto kept = std::make_shared<KeptKey>();
    CheckBlock made{};
    BatchKeyState& cache = MainModule::batchKeyState();
    if (cache.holds(password)) {
        cache.load(kept->state, made);
    } else {
        BuildKeyTable(password, kept->state);
        SetupRecord(kept->state, made);
    }
    check_ = made;
    made.fill(0);
    keptKey_ = std::move(kept);
    checkedPassword_ = Password;
    haveCheck_ = true;
    check = check_;
    return true;
}

namespace {

// Opens the regular file at path as one whole record file: its header
// reads, names a record and accounts for every byte of the file.
bool openWholeRecord(QFile& in, const QString& path, An9Record& rec) {
    if (!platform::openRegularForRead(in, path)) return false;
    rec = ReadAn9Header(in, 1);
    if (!rec.readOk || rec.info.kind == RecordNone) return false;
    return in.size() == An9HeaderSize + int64_t(rec.info.L) + rec.info.nameLength;
}

}  // namespace

bool An9MainClass::FirstRecordTakesPassword(const QString& ContainerPath, const QString& Password) {
    QFile in;
    if (!platform::openRegularForRead(in, ContainerPath)) return false;
    const An9Record rec = ReadAn9Header(in, 1);
    if (!rec.readOk || rec.info.kind == RecordNone) return false;
    CheckBlock check{};
    return passwordCheck(Password, check) && check == rec.info.checkBlock;
}

bool An9MainClass::MadeWithPassword(const CheckBlock& checkBlock, const QString& Password) {
    CheckBlock check{};
    return passwordCheck(Password, check) && check == checkBlock;
}

bool An9MainClass::RecordFileOpensWith(const QString& RecordPath, const QString& Password) {
    QFile in;
    An9Record rec;
    if (!openWholeRecord(in, RecordPath, rec)) return false;
    CheckBlock check{};
    return passwordCheck(Password, check) && check == rec.info.checkBlock;
}

An9MainClass::RecordKind An9MainClass::RecordFileKind(const QString& RecordPath,
                                                      const QString& Password) {
    QFile in;
    if (!platform::openRegularForRead(in, RecordPath)) return RecordKind::NoRecord;
    // A header that reads as a record's is one, whole or not.
    const QByteArray header = in.read(An9HeaderSize);
    if (header.size() != An9HeaderSize || ParseAn9Header(header).kind == RecordNone)
        return RecordKind::NoRecord;
    in.close();
    QFile whole;
    An9Record rec;
    CheckBlock check{};
    return openWholeRecord(whole, RecordPath, rec) && passwordCheck(Password, check) &&
                   check == rec.info.checkBlock
               ? RecordKind::Opens
               : RecordKind::Closed;
}

bool An9MainClass::RecordFileHolds(const QString& RecordPath, const QString& Password,
                                   const QString& SourcePath) {
    return RecordFileOrigin(RecordPath, Password, SourcePath) == SaveOrigin::ThisFile;
}

An9MainClass::SaveOrigin An9MainClass::RecordFileOrigin(const QString& RecordPath,
                                                        const QString& Password,
                                                        const QString& SourcePath) {
    // Recorded length and time against the source's: the same is this
    // file, an earlier time one of its earlier states.
    const auto judge = [](bool sameSize, auto recorded, auto now) {
        if (recorded == now) return sameSize ? SaveOrigin::ThisFile : SaveOrigin::Other;
        return recorded < now ? SaveOrigin::MaybeEarlier : SaveOrigin::Other;
    };
    QFile in;
    An9Record rec;
    if (!openWholeRecord(in, RecordPath, rec)) return SaveOrigin::Other;
    CheckBlock check{};
    if (!passwordCheck(Password, check) || check != rec.info.checkBlock) return SaveOrigin::Other;

    const QFileInfo source(SourcePath);
    FileTimes sourceTimes;
    if (!source.isFile() || !readFileTimes(SourcePath, sourceTimes)) return SaveOrigin::Other;
    if (!rec.info.compressed)
        return judge(rec.info.L == source.size(), rec.info.times.lastWrite, sourceTimes.lastWrite);

    // A compressed record: its data begins with the archive's member
    // header, which keeps the file's name, length and times.
    constexpr int64_t HeadWords = 512;
    const int64_t L = rec.info.L;
    const int64_t h = L % 8;
    // Every word of the stretch but its last is stepped.
    const int64_t words = std::min<int64_t>(HeadWords, std::max<int64_t>(0, (L - h) / 4 - 1));
    QByteArray head(h + words * 4, '\0');
    if (!readAt(in, An9HeaderSize, head.data(), head.size())) return SaveOrigin::Other;
    KeyGuard key;
    key.state = keptKey_->state;
    MixRecord(key.state, rec.info.R);
    auto* bytes = reinterpret_cast<uint8_t*>(head.data());
    DecipherBytes(key.state, bytes, size_t(h));
    if (rec.info.kind == RecordOldForm) DecipherWordsOldForm(key.state, bytes + h, size_t(words), 0);
    else DecipherWords(key.state, bytes + h, size_t(words));
    // The archive as long as the record's data, of which only the head is
    // known: its first member header is read, the rest of it is not needed.
    ArchiveHead buffer(head, L);
    buffer.open(QIODevice::ReadOnly);
    const lha::LhaArchive archive = lha::readArchive(buffer);
    const SaveOrigin origin = [&] {
        if (archive.members.isEmpty()) return SaveOrigin::Other;
        const lha::LhaMember& m = archive.members.first();
        bool lossless = true;
        const QByteArray name = platform::toCp932(source.fileName(), &lossless);
        if (!lossless || m.nameBytes != name) return SaveOrigin::Other;
        const bool sameSize = m.originalSize == source.size();
        if (m.hasFileTimes) return judge(sameSize, m.fileTimes.lastWrite, sourceTimes.lastWrite);
        int64_t seconds = 0, nanoseconds = 0;
        fileTimeToUnix(sourceTimes.lastWrite, seconds, nanoseconds);
        return judge(sameSize, int64_t(m.unixTime), seconds);
    }();
    head.fill('\0');
    return origin;
}

std::optional<QByteArray> An9MainClass::FileContentDigest(const QString& path) {
    QFile in;
    if (!platform::openRegularForRead(in, path)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&in) || in.error() != QFileDevice::NoError) return std::nullopt;
    return hash.result();
}

std::optional<QByteArray> An9MainClass::RecordContentDigest(const QString& RecordPath,
                                                           int64_t Position,
                                                           const QString& Password) {
    try {
        QFile in;
        if (!platform::openRegularForRead(in, RecordPath, QIODevice::ReadOnly | QIODevice::Unbuffered))
            return std::nullopt;
        const An9Record rec = ReadAn9Header(in, Position);
        if (!rec.readOk || rec.info.kind == RecordNone) return std::nullopt;
        CheckBlock check{};
        if (!passwordCheck(Password, check) || check != rec.info.checkBlock) return std::nullopt;
        KeyGuard key;
        key.state = keptKey_->state;
        MixRecord(key.state, rec.info.R);

        // The deciphered data goes to the digest (a plain record) or to a
        // private file (a compressed record's archive, read afterwards).
        QCryptographicHash hash(QCryptographicHash::Sha256);
        PrivateWorkArea work;
        QFile archive;
        if (rec.info.compressed) {
            if (!work.create(rec.info.L)) return std::nullopt;
            archive.setFileName(work.file(QStringLiteral("LhaTemp.lzh")));
            if (!archive.open(QIODevice::ReadWrite | QIODevice::NewOnly) ||
                !archive.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                return std::nullopt;
        }
        const auto sink = [&](const uint8_t* data, int64_t n) {
            if (!rec.info.compressed) {
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(data), n));
                return true;
            }
            return archive.write(reinterpret_cast<const char*>(data), n) == n;
        };
        const int64_t L = rec.info.L;
        const int64_t h = L % 8;
        const int64_t data = Position - 1 + An9HeaderSize;
        std::vector<uint8_t> buf(size_t(std::max<int64_t>(8, std::min<int64_t>(L, int64_t(1) << 20))));
        if (h > 0) {
            if (!readAt(in, data, reinterpret_cast<char*>(buf.data()), h)) return std::nullopt;
            DecipherBytes(key.state, buf.data(), size_t(h));
            if (!sink(buf.data(), h)) return std::nullopt;
        }
        // Every word but the last is stepped, as the decoder does.
        const int64_t words = (L - h) / 4;
        const int64_t blockWords = int64_t(buf.size() / 4);
        for (int64_t done = 0; done < words; done += blockWords) {
            const int64_t n = std::min(blockWords, words - done);
            if (!readAt(in, data + h + done * 4, reinterpret_cast<char*>(buf.data()), n * 4))
                return std::nullopt;
            const int64_t stepped = std::max<int64_t>(0, std::min(n, words - 1 - done));
            if (rec.info.kind == RecordOldForm)
                DecipherWordsOldForm(key.state, buf.data(), size_t(stepped), uint64_t(done));
            else
                DecipherWords(key.state, buf.data(), size_t(stepped));
            if (!sink(buf.data(), n * 4)) return std::nullopt;
            QCoreApplication::processEvents();
        }
        std::fill(buf.begin(), buf.end(), uint8_t(0));
        if (!rec.info.compressed) return hash.result();

        // The archive's one member, decoded straight into the digest.
        if (!archive.flush() || !archive.seek(0)) return std::nullopt;
        const lha::LhaArchive parsed = lha::readArchive(archive);
        if (parsed.status != lha::ReadStatus::Ok || parsed.members.size() != 1) return std::nullopt;
        if (!lha::decodeMember(archive, parsed.members.first(), [&](const uint8_t* p, size_t n) {
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n)));
                return true;
            }))
            return std::nullopt;
        archive.close();
        if (!work.clear()) return std::nullopt;
        return hash.result();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool An9MainClass::RecordFileMatches(const QString& RecordPath, const QString& Password,
                                     const QString& SourcePath) {
    {
        QFile in;
        An9Record rec;
        if (!openWholeRecord(in, RecordPath, rec)) return false;
    }
    const std::optional<QByteArray> source = FileContentDigest(SourcePath);
    if (!source) return false;
    const std::optional<QByteArray> record = RecordContentDigest(RecordPath, 1, Password);
    return record && *record == *source;
}

void An9MainClass::PleaseWait(int64_t Bytes) {
    const double ms = pauseMilliseconds(Bytes);
    if (ms > 0) QThread::msleep(ulong(ms));
}

int An9MainClass::DataFileKill(const QString& Path, int16_t Mode, bool DoKill, bool SyncNow) {
    if (!setFileAttributes(Path, 0)) return -1;
    QFile f(Path);
    if (Mode == 2) {
        // The content is cut to a single zero byte, in place.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
        if (f.write("\0", 1) != 1) return -1;
        if (!f.flush() || (SyncNow && ::fsync(f.handle()) != 0)) return -1;
        f.close();
    } else if (Mode == 3) {
        if (f.size() == 0) return f.remove() ? 0 : -1;
        // Zeros over the whole length, in place (through a symbolic link).
        const int fd = ::open(QFile::encodeName(Path).constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        const bool zeroed = platform::overwriteWithZeros(fd, SyncNow);
        ::close(fd);
        if (!zeroed) return -1;
    }
    if (DoKill && !QFile::remove(Path)) return -1;
    return 0;
}

QString An9MainClass::PlaceForExisting(const QString& target, const QString& EncodeType,
                                      bool& failed, QString* blocker, const QString& reading) {
    failed = false;
    if (blocker) blocker->clear();
    // A stored style the settings dialog cannot show reads as the one it
    // shows then, [OLD]: the existing file is never written over unasked.
    const int style = EncodeType.size() == 3 ? int(platform::vb::Val(EncodeType.mid(2, 1)))
                                             : drivers::settingChoice("DECODE-STYLE", 4);
    const auto inTheWay = [&](const QString& path) {
        failed = true;
        if (blocker) *blocker = path;
        return QString();
    };
    // The file being read is never replaced, under any of its names.
    const auto isReading = [&](const QString& path) {
        return !reading.isEmpty() && platform::isSameFile(reading, path);
    };
    if (style == 3) return QString();
    // A .OLD or .FUK name that is taken (by the user's own file, an earlier
    // restore's copy of the original, or anything else, a link not
    // followed) is never replaced: the first free name NAME(1), NAME(2), ...
    // takes its place. Each is fitted to the longest name a file may have.
    const auto freeName = [&](const QString& suffix) {
        for (int n = 0;; ++n) {
            const QString name = pathWithSuffix(
                target, n == 0 ? suffix : suffix + QLatin1Char('(') + QString::number(n) + QLatin1Char(')'));
            if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
        }
    };
    if (style == 1) return freeName(QStringLiteral(".FUK"));
    // The other styles replace the file at target: only a regular one.
    const platform::FileSnapshot existing = platform::snapshotOf(target);
    if ((existing.identity.valid && !existing.regular) || isReading(target)) return inTheWay(target);
    if (style == 0 && existing.identity.valid) {
        // A whole copy of the existing file under a free .OLD name.
        platform::StagedFile copy(freeName(QStringLiteral(".OLD")));
        copy.setWipeOnDiscard(true);
        RecordedStaging recording(copy, stagedRecord_, stagedLeft_);
        failed = !platform::stageCopy(target, copy, 0600, platform::StagedFile::AlwaysNewMode) ||
                 !recording.recordMade() || !copy.commit();
    }
    return target;
}

namespace {

// Opens the folder of a restored file at target (restoring into root) and
// decides where the file is written by the decode style: outPath is a path
// through the open folder, or "" when the file is left alone (also when it
// is source itself, a tree restored onto itself). 0, or 3 (a folder is a
// link or cannot be made) or 2 (something in the way) with a message that
// names it. reading is the record file the data comes from: a restored
// file that would be it (or its .OLD or .FUK name) stops the record with 2
// before anything is written, whatever the style, since writing there
// would destroy the records still to be read.
// Opens the folder of a restored file at target (restoring into root), real
// folders only, made where missing; name receives the file's own name. 0,
// or 3 with a message naming a folder that is a link or cannot be made.
int openRestoreFolder(const QString& target, const QString& root, CheckedFolder& folder,
                      QString& name) {
    QString from = drivers::trimSlash(root);
    QStringList levels = levelsBelow(root, target, name);
    if (name.isEmpty()) {
        // A single file: its own folder is where the job restores.
        const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
        from = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : target.left(slash);
        name = target.mid(slash + 1);
    }
    QString at;
    // Restored folders are the user's own, like the files in them.
    switch (folder.open(from, levels, at, 0700)) {
    case CheckedFolder::Open: return 0;
    case CheckedFolder::Link: showMessage(messages::restoreFolderIsLink(at)); return 3;
    case CheckedFolder::NotMade:
    case CheckedFolder::Missing: showMessage(messages::restoreFolderNotMade(at)); return 3;
    }
    return 3;
}

int placeRestored(An9MainClass& codec, const QString& target, const QString& root,
                  const QString& EncodeType, CheckedFolder& folder, QString& outPath,
                  const QString& source = QString(), const QString& reading = QString()) {
    QString name;
    if (const int opened = openRestoreFolder(target, root, folder, name)) return opened;
    const QString through = folder.path(name);
    outPath = through;
    if (!platform::snapshotOf(through).identity.valid) return 0;  // nothing there
    if (!source.isEmpty() && platform::isSameFile(source, through)) {
        outPath.clear();
        return 0;
    }
    if (!reading.isEmpty() && platform::isSameFile(reading, through)) {
        outPath.clear();
        showMessage(messages::restoredIsRecordFile(target));
        return 2;
    }
    bool failed = false;
    QString blocker;
    outPath = codec.PlaceForExisting(through, EncodeType, failed, &blocker, reading);
    if (failed) {
        const QString named = target + blocker.mid(through.size());
        showMessage(blocker.isEmpty() ? messages::writeRestoredFailed(target)
                    : platform::isSameFile(reading, blocker) ? messages::restoredIsRecordFile(named)
                                                             : messages::restoreTargetNotAFile(named));
        return 2;
    }
    return 0;
}

// An earlier version of a file restored beside it: the numbered names of
// the file's own name in its open folder, from number on.
struct VersionName {
    const CheckedFolder* folder = nullptr;  // none: no version restored
    QString name;         // the file's own name
    QString shownFolder;  // its folder as the job's target spells it, with "/"
    int number = 0;
    QString numbered() const { return number > 0 ? numberedName(name, number) : name; }
    QString through() const { return folder->path(numbered()); }
    QString shown() const { return shownFolder + numbered(); }
};

}  // namespace

int An9MainClass::RestoreCopy(const QString& Source, const QString& Target,
                              const QString& EncodeType) {
    stagedLeft_.clear();
    CheckedFolder folder;
    QString outPath;
    if (const int placed =
            placeRestored(*this, Target, restoreRoot_, EncodeType, folder, outPath, Source))
        return placed;
    if (outPath.isEmpty()) return 0;
    // The copy keeps the source's permission bits and time; a half copy
    // holds the user's plain data and is overwritten before it goes.
    struct stat st {};
    platform::StagedFile out(outPath);
    out.setWipeOnDiscard(true);
    RecordedStaging recording(out, stagedRecord_, stagedLeft_);
    if (::stat(QFile::encodeName(Source).constData(), &st) != 0 ||
        !platform::stageCopy(Source, out, st.st_mode & 07777, platform::StagedFile::AlwaysNewMode) ||
        !recording.recordMade() || !out.commit()) {
        showMessage(messages::writeRestoredFailed(Target));
        return 2;
    }
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::utimensat(AT_FDCWD, QFile::encodeName(outPath).constData(), times, AT_SYMLINK_NOFOLLOW);
    return 0;
}

int An9MainClass::FileEncode(const QString& SourcePath, const QString& TargetPath, int64_t Position,
                             const QString& RecordName, const QString& Password,
                             const QString& /*unusedText*/, int16_t /*unusedNumber*/, int16_t Mode,
                             bool DoLHA, bool /*NType*/, int64_t BlockSize, int64_t DoneBefore,
                             int64_t RunTotal) {
    // A source gone since the folder walk is named like an unreadable one.
    if (IsFileMissing(SourcePath)) {
        showMessage(messages::sourceUnreadable(SourcePath));
        return 1;
    }
    try {
        bool lossless = true;
        const QByteArray password = platform::toCp932(Password, &lossless);
        if (!lossless) {
            showMessage(messages::PasswordNotEncodable);
            return 125;
        }
        const QByteArray nameBytes = platform::toCp932(RecordName, &lossless);
        if (!lossless) {
            showMessage(messages::nameNotEncodable(SourcePath));
            return 125;
        }
        if (nameBytes.size() > 255) {
            showMessage(messages::recordNameTooLong(SourcePath));
            return 125;
        }
        // A name the decoder would refuse, or read back as another path, is
        // never written.
        if (!RecordName.isEmpty() && !recordNameFitsSource(nameBytes, SourcePath)) {
            showMessage(messages::nameNotEncodable(SourcePath));
            return 125;
        }
        const int64_t sourceLength = QFileInfo(SourcePath).size();
        if (sourceLength > MaxRecordData) {
            showMessage(messages::SourceTooLarge);
            return 125;
        }
        const bool small = sourceLength < SmallFile;
        const Log log(small);

        // The compressed form lives in a private folder of its own and is
        // wiped on every way out.
        PrivateWorkArea work;
        QString dataPath = SourcePath;
        if (DoLHA) {
            // The archive keeps the file's name in CP932, as one plain name.
            const QByteArray member = platform::toCp932(QFileInfo(SourcePath).fileName(), &lossless);
            if (!lossless || !lha::isSafeMemberName(platform::fromCp932(member))) {
                showMessage(messages::nameNotEncodable(SourcePath));
                return 10;
            }
            if (member.size() > lha::MaxMemberNameBytes) {
                showMessage(messages::nameTooLong(SourcePath));
                return 10;
            }
            log.step(messages::LogCompressing);
            if (!work.create(sourceLength)) {
                showMessage(messages::Unknown);
                return 125;
            }
            const QString archive = work.file(QStringLiteral("LhaTemp.lzh"));
            int code = 0;
            if (LHAClass().ProcessLHA(0, false, SourcePath, QString(), archive, QString(), &code) != 0) {
                // A missing archiver has shown its own message.
                if (code != -1) showMessage(messages::archiverFailed(code, true, SourcePath));
                return 10;
            }
            dataPath = archive;
            if (QFileInfo(dataPath).size() > MaxRecordData) {
                showMessage(messages::SourceTooLarge);
                return 125;
            }
        }

        const int32_t R = DrawRecordRandom();
        QByteArray header;
        if (!MakeAn9Header(dataPath, DoLHA ? SourcePath : QString(), nameBytes, DoLHA, R, header)) {
            showMessage(messages::sourceUnreadable(SourcePath));
            return 1;
        }
        KeyGuard key;
        prepareKey(password, Mode, key.state, key.check);
        std::memcpy(header.data() + OffsetCheckBlock, key.check.data(), CheckBlockSize);

        const bool append = Mode == 3 || Mode == 5;
        const bool byName = outputFd_ < 0;
        if (byName && !append && QFileInfo::exists(TargetPath)) {
            setFileAttributes(TargetPath, 0);
            if (!QFile::remove(TargetPath)) {
                showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
                return 2;
            }
        }
        const int64_t L = ParseAn9Header(header).L;
        const int64_t h = L % 8;
        MixRecord(key.state, R);

        if (byName && !QFileInfo(folderOf(TargetPath)).isDir() && !folderOf(TargetPath).isEmpty()) {
            if (BVClassMain().CreateFolderEx(TargetPath) != 0) {
                showMessage(messages::MakeFolder);
                return 3;
            }
        }

        QFile in(dataPath);
        if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            showMessage(messages::sourceUnreadable(SourcePath));
            return 1;
        }
        QFile out(TargetPath);
        if (byName ? !out.open(QIODevice::ReadWrite | QIODevice::Unbuffered)
                   : !out.open(outputFd_, QIODevice::ReadWrite | QIODevice::Unbuffered,
                               QFileDevice::DontCloseHandle)) {
            showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
            return 2;
        }
        const int64_t start = Position - 1;
        if (start < 0 || !writeAt(out, start, header.constData(), An9HeaderSize)) {
            showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
            return 2;
        }
        if (h > 0) {
            uint8_t bytes[8];
            if (!readAt(in, 0, reinterpret_cast<char*>(bytes), h)) {
                showMessage(messages::sourceUnreadable(SourcePath));
                return 1;
            }
            EncipherBytes(key.state, bytes, size_t(h));
            if (!writeAt(out, start + An9HeaderSize, reinterpret_cast<const char*>(bytes), h)) {
                showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
                return 2;
            }
        }
        StretchJob job{&in, h, &out, start + An9HeaderSize + h, L, BlockSize,
                       true, false, DoneBefore, RunTotal, &log, &progressHook_};
        switch (runWordStretch(key.state, job, (L - h) / 4)) {
        case Outcome::Ok: break;
        case Outcome::ReadError: showMessage(messages::sourceUnreadable(SourcePath)); return 1;
        case Outcome::WriteError: showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_)); return 2;
        // The partly written target stays (a container keeps its partial
        // record at its end).
        case Outcome::Stopped: return stopped();
        }
        if (!nameBytes.isEmpty() &&
            !writeAt(out, start + An9HeaderSize + L, nameBytes.constData(), nameBytes.size())) {
            showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
            return 2;
        }
        if (!out.flush()) {
            showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
            return 2;
        }
        // The compressed form holds the file's contents: a wipe of it that
        // failed is not a job done.
        if (!work.clear()) {
            showMessage(messages::writeTargetFailed(shownTarget_.isEmpty() ? TargetPath : shownTarget_));
            return 2;
        }
        return 0;
    } catch (const std::exception&) {
        showMessage(messages::Unknown);
        return 125;
    }
}

int An9MainClass::FileDecode(const QString& RecordPath, const QString& Target, int64_t& Position,
                             const QString& Folder, const QString& Password,
                             const QString& /*unusedText*/, int16_t Mode, int16_t ContainerFlag,
                             int64_t BlockSize, int64_t DoneBefore, int64_t RunTotal,
                             QString& DecodedPath, const QString& EncodeType) {
    stagedLeft_.clear();
    if (IsFileMissing(RecordPath)) {
        showMessage(messages::recordUnreadable(RecordPath));
        return 1;
    }
    try {
        bool lossless = true;
        const QByteArray password = platform::toCp932(Password, &lossless);
        if (!lossless) {
            showMessage(messages::PasswordNotEncodable);
            return 125;
        }
        QFile in;
        if (!platform::openRegularForRead(in, RecordPath, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            showMessage(messages::recordUnreadable(RecordPath));
            return 1;
        }
        const An9Record rec = ReadAn9Header(in, Position);
        if (!rec.readOk) {
            showMessage(messages::recordUnreadable(RecordPath));
            return 1;
        }
        // A record file holds exactly one record; a container a whole record
        // at the position. Anything else was cut, padded or damaged.
        const int64_t wholeLength = An9HeaderSize + int64_t(rec.info.L) + rec.info.nameLength;
        if (rec.info.kind == RecordNone || (!ContainerFlag && Position == 1 && in.size() != wholeLength)) {
            showMessage(messages::recordDamaged(RecordPath));
            return 3;
        }
        const An9HeaderInfo& info = rec.info;
        const int64_t L = info.L;
        const int64_t recordEnd = wholeLength + 1;
        const Log log(L < SmallFile);

        QString target = Target;
        QString root = restoreRoot_;  // the folder the names count from
        const QByteArray& restoredName = rec.nameBytes;
        if (ContainerFlag) {
            const auto joined = joinRecordName(Target, restoredName);
            if (!joined) {
                showMessage(messages::recordNameRefused(RecordPath, platform::fromCp932(restoredName)));
                return 3;
            }
            target = *joined;
            root = Target;
        }
        // A container record belongs at its name below Folder. That is the
        // destination from the start, so the decode style below judges the
        // file that is really there and the restored file is never moved
        // over it afterwards.
        if (Mode % 2 == 1 && !Folder.isEmpty()) {
            if (const auto dest = joinRecordName(Folder, restoredName)) {
                target = *dest;
                root = Folder;
            }
        }
        DecodedPath = target;

        KeyGuard key;
        prepareKey(password, Mode, key.state, key.check);
        if (key.check != info.checkBlock) {
            showMessage(messages::WrongPassword);
            return 6;
        }
        // Folders only for a record this password opens, and only real
        // ones below the folder the job restores into. An existing file:
        // the decode style decides. A compressed record lands on the same
        // name, so the style covers it as well. From here the file is named
        // through its open folder (outPath); messages name the file written
        // (DecodedPath). An earlier version takes a free numbered name
        // instead, whatever the style.
        CheckedFolder folder;
        QString outPath;
        VersionName version;
        // Whether the file at path (seen as there) holds exactly what the
        // record holds; the record is deciphered for it once, when needed.
        std::optional<std::optional<QByteArray>> recordDigest;
        const auto holdsRecord = [&](const QString& path, const platform::FileSnapshot& there) {
            if (!there.regular || (!info.compressed && there.size != L)) return false;
            if (!recordDigest) recordDigest = RecordContentDigest(RecordPath, Position, Password);
            const std::optional<QByteArray> digest = FileContentDigest(path);
            return *recordDigest && digest && *digest == **recordDigest;
        };
        // Whether another file of the job holds exactly what the record
        // holds.
        const auto sameAsRecord = [&](const RestoredFrom& other) {
            if (!recordDigest) recordDigest = RecordContentDigest(RecordPath, Position, Password);
            const std::optional<QByteArray> digest =
                other.position > 0 ? RecordContentDigest(other.file, other.position, Password)
                                   : FileContentDigest(other.file);
            return *recordDigest && digest && *digest == **recordDigest;
        };
        // Moves the version on to the first name from its number on that
        // nothing has and no other file of the job is to have; true when
        // the name there holds the record's contents already, or is to
        // hold them (free, and another file of the job with them restores
        // there).
        const auto nextFreeVersion = [&]() {
            for (;; ++version.number) {
                const platform::FileSnapshot there = platform::snapshotOf(version.through());
                const std::optional<RestoredFrom> other =
                    versionTaken_ ? versionTaken_(version.shown()) : std::nullopt;
                if (there.identity.valid) {
                    if (holdsRecord(version.through(), there)) return true;
                } else if (!other) {
                    return false;
                } else if (sameAsRecord(*other)) {
                    return true;
                }
            }
        };
        if (versionFrom_) {
            if (const int opened = openRestoreFolder(target, root, folder, version.name)) return opened;
            version.folder = &folder;
            version.shownFolder = target.left(target.lastIndexOf(QLatin1Char('/')) + 1);
            version.number = *versionFrom_;
            const bool present = nextFreeVersion();
            DecodedPath = version.shown();
            if (present) {
                Position = recordEnd;
                return 0;
            }
            outPath = version.through();
        } else {
            if (const int placed =
                    placeRestored(*this, target, root, EncodeType, folder, outPath, QString(), RecordPath))
                return placed;
            if (outPath.isEmpty()) {
                Position = recordEnd;
                return 0;
            }
            // Beside the file there (.FUK), the name written is that one.
            DecodedPath = target.left(target.lastIndexOf(QLatin1Char('/')) + 1) + QFileInfo(outPath).fileName();
        }
        // Gives a version the name it was to have, or the next free one
        // when another file took that meanwhile (rename tells which);
        // false with errno set when it failed. present: a name that holds
        // the record's contents turned up first, and nothing was moved.
        const auto placeVersion = [&](const std::function<bool(const QString&)>& rename, bool& present) {
            present = false;
            for (errno = 0; !rename(version.through()); errno = 0) {
                if (errno != EEXIST) return false;
                ++version.number;
                if ((present = nextFreeVersion())) break;
            }
            DecodedPath = version.shown();
            return true;
        };

        MixRecord(key.state, info.R);

        // Deciphered data goes to a private file first: the compressed form
        // to the private work area, a plain file to a temporary file beside
        // its destination. The user's file is replaced only by a whole one.
        // Until it takes its place, the file is wiped on every way out.
        PrivateWorkArea work;
        if (info.compressed && !work.create(L)) {
            showMessage(messages::Unknown);
            return 125;
        }
        platform::StagedFile staged(info.compressed ? work.file(QStringLiteral("LhaTemp.lzh"))
                                                    : outPath);
        staged.setWipeOnDiscard(true);
        // Recorded under its real path (the folder is open through
        // /proc/self/fd here) before it is made; on every way out the
        // staged file goes (wiped), and one that cannot be removed stays
        // recorded and is named.
        RecordedStaging recording(staged, stagedRecord_, stagedLeft_);
        QFile out;
        if (!staged.create(0600, platform::StagedFile::AlwaysNewMode) || !recording.recordMade() ||
            !out.open(staged.fd(), QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
            showMessage(messages::writeRestoredFailed(DecodedPath));
            return 2;
        }
        const int64_t start = Position - 1;
        const int64_t h = L % 8;
        if (h > 0) {
            uint8_t bytes[8];
            if (!readAt(in, start + An9HeaderSize, reinterpret_cast<char*>(bytes), h)) {
                showMessage(messages::recordUnreadable(RecordPath));
                return 1;
            }
            DecipherBytes(key.state, bytes, size_t(h));
            if (!writeAt(out, 0, reinterpret_cast<const char*>(bytes), h)) {
                showMessage(messages::writeRestoredFailed(DecodedPath));
                return 2;
            }
        }
        StretchJob job{&in, start + An9HeaderSize + h, &out, h, L, BlockSize,
                       false, info.kind == RecordOldForm, DoneBefore, RunTotal, &log, &progressHook_};
        switch (runWordStretch(key.state, job, (L - h) / 4)) {
        case Outcome::Ok: break;
        case Outcome::ReadError: showMessage(messages::recordUnreadable(RecordPath)); return 1;
        case Outcome::WriteError: showMessage(messages::writeRestoredFailed(DecodedPath)); return 2;
        case Outcome::Stopped: return stopped();
        }
        const bool flushed = out.flush();
        out.close();
        // A plain file that takes a free name may wait for the job's one
        // sync at its end; anything else is synced now.
        const bool deferred = deferredSync_ && !info.compressed && !QFileInfo::exists(outPath) &&
                              !QFileInfo(outPath).isSymLink();
        if (deferred) deferredSync_->add(staged.fd());
        // The record is on disk before the plaintext is.
        if (stagedRecord_ && !deferred && !stagedRecord_->Sync()) {
            showMessage(messages::writeRestoredFailed(target));
            return 2;
        }
        if (!flushed || !staged.finish(!deferred)) {
            showMessage(messages::writeRestoredFailed(DecodedPath));
            return 2;
        }

        if (info.compressed) {
            log.step(messages::LogExtracting);
            // Unpacked into a private folder beside the destination, then
            // the member takes the destination's name.
            const QString unpack =
                createUniqueFolder(QFileInfo(outPath).absolutePath(), QStringLiteral(".unpack"));
            if (unpack.isEmpty()) {
                showMessage(messages::writeRestoredFailed(DecodedPath));
                return 2;
            }
            // The member is plaintext until it takes its place: the folder
            // is recorded (as the staged file is), wiped on every way out,
            // and named when it cannot be removed.
            struct FolderRemover {
                QString path;
                platform::StagedRecord* record;
                QString recorded;
                QStringList& left;
                ~FolderRemover() {
                    QDir dir(path);
                    for (const QFileInfo& e : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                        platform::wipeAndRemove(e.filePath());
                    const bool gone = QDir().rmdir(path) || !QFileInfo::exists(path);
                    if (!record || recorded.isEmpty()) return;
                    if (gone) record->Forget(recorded);
                    else left << recorded;
                }
            } unpackRemover{unpack, stagedRecord_, QString(), stagedLeft_};
            if (stagedRecord_) {
                const QString real = platform::resolvedPath(unpack);
                if (!stagedRecord_->RecordFolder(real, platform::identityOfName(unpack)) ||
                    !stagedRecord_->Sync()) {
                    showMessage(messages::writeRestoredFailed(target));
                    return 2;
                }
                unpackRemover.recorded = real;
            }
            // Only the record's own file: the member named as the file (an
            // archive may hold a stray member besides it).
            int code = 0;
            if (LHAClass().ProcessLHA(0, true, staged.tempPath(), unpack, QString(),
                                      QFileInfo(target).fileName(), &code) != 0) {
                if (code == lha::UnlhaErrorName) showMessage(messages::archiveMemberRefused(RecordPath));
                else if (code == lha::UnlhaErrorArchive) showMessage(messages::archiveDamaged(RecordPath));
                else if (code != -1) showMessage(messages::archiverFailed(code, false, RecordPath));
                return 10;
            }
            const QFileInfoList members =
                QDir(unpack).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
            if (members.size() != 1) {
                showMessage(messages::archiveDamaged(RecordPath));
                return 10;
            }
            // Owner-only, read-only when the archive said so.
            const QByteArray member = QFile::encodeName(members.first().filePath());
            struct stat st;
            const bool writable = ::stat(member.constData(), &st) == 0 && (st.st_mode & S_IWUSR);
            if (::chmod(member.constData(), writable ? 0600 : 0400) != 0) {
                showMessage(messages::writeRestoredFailed(DecodedPath));
                return 2;
            }
            const QString memberPath = members.first().filePath();
            bool present = false;
            const bool moved =
                version.folder
                    ? placeVersion([&](const QString& to) { return platform::renameNoReplace(memberPath, to); },
                                   present)
                    : ::rename(member.constData(), QFile::encodeName(outPath).constData()) == 0;
            if (!moved || (!present && !platform::syncFolderOf(version.folder ? version.through() : outPath))) {
                showMessage(messages::writeRestoredFailed(DecodedPath));
                return 2;
            }
            Position = recordEnd;
            return 0;
        }

        // The file's times and attributes, then it takes its place.
        writeFileTimes(staged.tempPath(), info.times);
        // Owner-only, read-only when the record says so: a restored file
        // is never readable by other users.
        const mode_t mode = (info.attributes & attr::ReadOnly) ? 0400 : 0600;
        bool present = false;
        const bool placed =
            ::chmod(QFile::encodeName(staged.tempPath()).constData(), mode) == 0 &&
            (version.folder ? placeVersion([&](const QString& to) { return staged.commitAsNew(to, !deferred); },
                                           present)
                            : staged.commit(!deferred));
        if (!placed) {
            showMessage(messages::writeRestoredFailed(DecodedPath));
            return 2;
        }
        Position = recordEnd;
        return 0;
    } catch (const std::exception&) {
        showMessage(messages::Unknown);
        return 125;
    }
}

}  // namespace engine
