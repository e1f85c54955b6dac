#include "library/library_cipher.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/chunk_pipeline.h"
#include "library/library_lock.h"
#include "platform/codec.h"
#include "platform/kept_file.h"
#include "platform/random.h"
#include "platform/staged_file.h"
#include "platform/wipe.h"

namespace library {

namespace {

constexpr char kLibraryMarker[] = "-DI8-";
constexpr char kKeyMarker[] = "-KY5-";
// File times count 100 ns units from 1601-01-01; this is 1970-01-01.
constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;
// The data pass lets the user interface run after this many words.
constexpr size_t kWordsPerYield = 131072;

void wipe(void* p, size_t n) { ::explicit_bzero(p, n); }

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() { close(); }
    int close() {
        int rc = 0;
        if (fd >= 0) rc = ::close(fd);
        fd = -1;
        return rc;
    }
};

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Overwrites the first n bytes of an output with zeros and empties it, so a
// failed run leaves no part of a plaintext behind.
void scrubOutput(int fd, int64_t n) {
    static const char zeros[65536] = {};
    for (int64_t done = 0; done < n;) {
        const size_t k = static_cast<size_t>(std::min<int64_t>(n - done, sizeof zeros));
        if (!pwriteAll(fd, zeros, k, done)) break;
        done += static_cast<int64_t>(k);
    }
    if (::ftruncate(fd, 0) == 0) ::fdatasync(fd);
}

void yieldToEvents() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

int64_t toFileTime(const struct timespec& ts) {
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kFileTimeUnixEpoch;
}

struct timespec fromFileTime(int64_t fileTime) {
    const int64_t units = fileTime - kFileTimeUnixEpoch;
    int64_t sec = units / 10000000;
    int64_t rest = units % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --sec;
    }
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

void putFileTime(unsigned char* out, int64_t fileTime) {
    const uint64_t bits = static_cast<uint64_t>(fileTime);
    PackNumberTo(static_cast<int32_t>(static_cast<uint32_t>(bits >> 32)), out);
    PackNumberTo(static_cast<int32_t>(static_cast<uint32_t>(bits)), out + 5);
}

int64_t getFileTime(const unsigned char* in) {
    const uint64_t high = static_cast<uint32_t>(UnpackNumberFrom(in));
    const uint64_t low = static_cast<uint32_t>(UnpackNumberFrom(in + 5));
    return static_cast<int64_t>((high << 32) | low);
}

// Opens an input file. O_NONBLOCK keeps a FIFO or device of that name from
// stalling the program (callers then refuse anything but a regular file; on
// regular files the flag changes nothing). Reading leaves the access time
// alone where the system allows it, so the times recorded in a header are
// those of the file as the caller left it and enciphering twice gives the
// same library.
int openForReading(const QString& path) {
    const QByteArray name = native(path);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(name.constData(), flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::open(name.constData(), flags);
}

bool isFolder(const QString& path) {
    struct stat st;
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

static_assert(std::endian::native == std::endian::little,
              "data words are little-endian and read in place");

// The keystream generator of one run, held in locals while data flows.
struct HairetsuCHAOS::Stream {
    double x;
    int32_t s1;
    int32_t s2;
    int32_t N;
    const int32_t* T;

    explicit Stream(const HairetsuCHAOS& c) : x(c.x_), s1(c.s1_), s2(c.s2_), N(c.N_), T(c.T_) {}
    void storeInto(HairetsuCHAOS& c) const {
        c.x_ = x;
        c.s1_ = s1;
        c.s2_ = s2;
    }
    // One map step and the next table position.
    int32_t next() {
        x = MapStep(x, MapParameter);
        const int32_t d = (static_cast<int32_t>(x * 65536.0) + s1) % N;
        s1 = d;
        return d;
    }
    void step16() {
        const int32_t d = next();
        s2 = (T[(d + s2) % N] + s2) & 0xFFFF;
    }
    void step8() {
        const int32_t d = next();
        s2 = (T[d] + s2) & 0xFF;
    }

    // The data pass over little-endian 16-bit words (the host's own order), with the generator in
    // locals so that the loop runs at the speed of the map step.
    template <bool Encipher>
    void words(unsigned char* p, size_t count) {
        // Every value here is non-negative, so unsigned arithmetic gives the
        // same results with the cheaper unsigned division.
        double lx = x;
        uint32_t ls1 = static_cast<uint32_t>(s1), ls2 = static_cast<uint32_t>(s2);
        const uint32_t n = static_cast<uint32_t>(N);
        const int32_t* t = T;
        for (size_t k = 0; k < count; ++k) {
            lx = MapStep(lx, MapParameter);
            const uint32_t d = (static_cast<uint32_t>(lx * 65536.0) + ls1) % n;
            ls1 = d;
            ls2 = (static_cast<uint32_t>(t[(d + ls2) % n]) + ls2) & 0xFFFF;
            uint16_t w;
            std::memcpy(&w, p + 2 * k, 2);
            w = static_cast<uint16_t>(Encipher ? w + ls2 : w - ls2);
            std::memcpy(p + 2 * k, &w, 2);
        }
        x = lx;
        s1 = static_cast<int32_t>(ls1);
        s2 = static_cast<int32_t>(ls2);
    }

    template <bool Encipher>
    void chunk(unsigned char* p, size_t bytes) {
        size_t wordsLeft = bytes / 2;
        while (wordsLeft > 0) {
            const size_t k = std::min(wordsLeft, kWordsPerYield);
            words<Encipher>(p, k);
            p += 2 * k;
            wordsLeft -= k;
            if (wordsLeft > 0) yieldToEvents();
        }
    }
};

HairetsuCHAOS::HairetsuCHAOS() {
    std::fill(std::begin(T_), std::end(T_), 0);
    std::fill(std::begin(B_), std::end(B_), 0);
}

HairetsuCHAOS::~HairetsuCHAOS() { ClearArrays(); }

HairetsuCHAOS& HairetsuCHAOS::module() {
    static HairetsuCHAOS instance;
    return instance;
}

void HairetsuCHAOS::ClearArrays() {
    if (busy_) {
        // Called from an event handler while a run yields: the run clears
        // when it ends, so its keystream is not pulled away mid-file.
        clearPending_ = true;
        return;
    }
    wipe(T_, sizeof T_);
    wipe(B_, sizeof B_);
    volatile double* x = &x_;
    *x = 0.0;
    volatile int32_t* ints[] = {&N_, &s1_, &s2_};
    for (volatile int32_t* v : ints) *v = 0;
    clearPending_ = false;
}

bool HairetsuCHAOS::IsCleared() const {
    if (x_ != 0.0 || N_ != 0 || s1_ != 0 || s2_ != 0) return false;
    return std::all_of(std::begin(T_), std::end(T_), [](int32_t v) { return v == 0; }) &&
           std::all_of(std::begin(B_), std::end(B_), [](unsigned char v) { return v == 0; });
}

void HairetsuCHAOS::releaseRun() {
    busy_ = false;
    if (clearPending_) ClearArrays();
}

void HairetsuCHAOS::loadCode(const QString& accessCode) {
    QByteArray bytes = platform::toCp932(accessCode);
    std::fill(std::begin(B_), std::end(B_), 0);
    std::memcpy(B_, bytes.constData(), std::min<size_t>(bytes.size(), sizeof B_));
    wipe(bytes.data(), bytes.size());
}

void HairetsuCHAOS::keySetup() {
    double x = 1.0;
    const size_t prefixLen = std::strlen(MultiplierPrefix);
    const size_t infixLen = std::strlen(MultiplierInfix);
    // One round: x <- x * m, then c map steps.
    auto round = [&](int i) {
        char text[48];
        char* p = text;
        std::memcpy(p, MultiplierPrefix, prefixLen);
        p += prefixLen;
        p = std::to_chars(p, text + sizeof text, static_cast<int>(B_[i])).ptr;
        std::memcpy(p, MultiplierInfix, infixLen);
        p += infixLen;
        p = std::to_chars(p, text + sizeof text, T_[i]).ptr;
        double m = 0.0;
        std::from_chars(text, p, m);
        wipe(text, sizeof text);
        x = ExtendedProduct(x, m);
        // 32-bit count: a code byte up to 255 at position 128 or later
        // gives up to 66,302 steps.
        const int32_t c = static_cast<int32_t>(B_[i + 127]) * 256 + 1000 + i;
        for (int32_t k = 0; k < c; ++k) x = MapStep(x, MapParameter);
    };
    for (int i = 0; i < KeyEntries; ++i) {
        round(i);
        T_[i] = (static_cast<int32_t>(x * 65536.0) + T_[i]) % 65536;
    }
    const int32_t w = static_cast<int32_t>(x * 512.0);
    N_ = w + 128;
    for (int i = 0; i <= w; ++i) {
        round(i);
        T_[i + 128] = (static_cast<int32_t>(x * 65536.0) + T_[i + 128]) % 65536;
    }
    x_ = x;
    s1_ = 0;
    s2_ = 0;
}

void HairetsuCHAOS::checkBlock(unsigned char* out) {
    Stream s(*this);
    for (int i = 0; i < KeyEntries; ++i) {
        s.step16();
        const int32_t v = (T_[i] + s.s2) & 0xFFFF;
        out[2 * i] = static_cast<unsigned char>(v >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(v);
    }
    s.storeInto(*this);
}

int16_t HairetsuCHAOS::readKeyFile(const QString& path) {
    FileDescriptor f;
    f.fd = openForReading(path);
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return KeyFileInvalid;
    keySnapshot_ = platform::snapshotFromStat(st);
    unsigned char bytes[KeyFileSize];
    const bool complete = preadAll(f.fd, bytes, sizeof bytes, 0);
    if (!complete || std::memcmp(bytes, kKeyMarker, 5) != 0) {
        wipe(bytes, sizeof bytes);
        return KeyFileInvalid;
    }
    for (int i = 0; i < KeyEntries; ++i) {
        const int16_t v = static_cast<int16_t>(bytes[5 + 2 * i] | (bytes[6 + 2 * i] << 8));
        T_[i] = int32_t(v) + 32768;
    }
    wipe(bytes, sizeof bytes);
    return Done;
}

int16_t HairetsuCHAOS::EncipherFile(const QString& source, const QString& linkedTarget,
                                    const QString& keyReadPath, const QString& linkedKeyWritePath,
                                    const QString& accessCode) {
    // The guard holds for this run only.
    const std::optional<platform::FileSnapshot> onlyIf = std::exchange(replaceOnlyIf_, std::nullopt);
    librarySnapshot_ = platform::FileSnapshot();
    libraryDigest_.clear();
    keySnapshot_ = platform::FileSnapshot();
    oldKeyLeftAt_.clear();
    if (busy_) return TargetNotWritable;
    // Saving through a symbolic link replaces the file it points at; the
    // link stays.
    const QString target = platform::linkTarget(linkedTarget);
    const QString keyWritePath =
        linkedKeyWritePath.isEmpty() ? QString() : platform::linkTarget(linkedKeyWritePath);
    // Files staged in these folders belong to this save while it runs: an
    // open meanwhile leaves them alone.
    const platform::SaveFolderLock libraryFolderLock(QFileInfo(target).absolutePath(),
                                                     platform::SaveFolderLock::Saving);
    const platform::SaveFolderLock keyFolderLock(
        keyWritePath.isEmpty() ? QString() : QFileInfo(keyWritePath).absolutePath(),
        platform::SaveFolderLock::Saving);
    // A folder another process keeps locked past the wait limit: nothing is
    // written (a folder not there yet is made below, and holds no save).
    for (const platform::SaveFolderLock* folderLock : {&libraryFolderLock, &keyFolderLock}) {
        const platform::FileLock& lock = folderLock->lock();
        if (!lock.locked() && lock.problem() != platform::FileLock::FolderMissing) {
            PassModule1::NoteLockProblem(lock);
            return FolderNotLocked;
        }
    }
    if (!HaveFile(source)) return SourceMissing;
    if (!keyReadPath.isEmpty() && !HaveFile(keyReadPath)) return KeyFileMissing;
    // A link that could not be followed (a loop, a name the text cannot
    // spell) would be replaced by the file, and the file it names kept old.
    if (platform::isSymLink(target)) return TargetNotWritable;
    if (platform::isSymLink(keyWritePath)) return KeyNotWritable;

    busy_ = true;
    struct RunGuard {
        HairetsuCHAOS* c;
        ~RunGuard() { c->releaseRun(); }
    } guard{this};
    writeError_ = 0;
    oldKeyNotWiped_ = false;
    oldKeyKeptAs_.clear();

    FileDescriptor src;
    src.fd = openForReading(source);
    struct stat st;
    if (src.fd < 0 || ::fstat(src.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > int64_t(UINT32_MAX))
        return TargetNotWritable;
    const uint32_t length = static_cast<uint32_t>(st.st_size);

    // Header. Linux cannot set a birth time on the restored file, so the
    // creation time recorded is the last-write time.
    unsigned char header[HeaderSize] = {};
    std::memcpy(header, kLibraryMarker, 5);
    header[5] = static_cast<unsigned char>(length >> 24);
    header[6] = static_cast<unsigned char>(length >> 16);
    header[7] = static_cast<unsigned char>(length >> 8);
    header[8] = static_cast<unsigned char>(length);
    putFileTime(header + 9, toFileTime(st.st_mtim));
    putFileTime(header + 19, toFileTime(st.st_mtim));
    putFileTime(header + 29, toFileTime(st.st_atim));
    unsigned char attributes = 0x20;  // archive
    if (!(st.st_mode & S_IWUSR)) attributes |= 0x01;  // read-only
    if (PathNamePart(source).startsWith(QLatin1Char('.'))) attributes |= 0x02;  // hidden
    header[39] = attributes;

    // The target's folder, one level.
    const QString folder = PathFolderPart(target, 0);
    if (folder.size() >= 3 && !HaveFolder(folder)) ::mkdir(native(folder).constData(), 0777);

    // Key-table entries 0 to 127.
    std::fill(std::begin(T_), std::end(T_), 0);
    if (!keyReadPath.isEmpty()) {
        if (readKeyFile(keyReadPath) != Done) return KeyFileInvalid;
    } else if (!keyWritePath.isEmpty()) {
        uint16_t fresh[KeyEntries];
        platform::randomBytes(fresh, sizeof fresh);
        for (int i = 0; i < KeyEntries; ++i) T_[i] = fresh[i];
        wipe(fresh, sizeof fresh);
    }
    // The key file holds the entries as chosen, before the set-up mixes
    // the table: those are what the next run reads back.
    unsigned char keyBytes[KeyFileSize];
    std::memcpy(keyBytes, kKeyMarker, 5);
    for (int i = 0; i < KeyEntries; ++i) {
        const uint16_t v = static_cast<uint16_t>(T_[i] - 32768);
        keyBytes[5 + 2 * i] = static_cast<unsigned char>(v);
        keyBytes[6 + 2 * i] = static_cast<unsigned char>(v >> 8);
    }

    loadCode(accessCode);
    keySetup();
    checkBlock(header + 44);

    // New key file, staged beside its target.
    std::unique_ptr<platform::StagedFile> keyFile;
    if (!keyWritePath.isEmpty()) {
        keyFile = std::make_unique<platform::StagedFile>(keyWritePath);
        keyFile->setWipeOnDiscard(true);
        const bool ok = !isFolder(keyWritePath) && keyFile->create(0600) &&
                        keyFile->writeAt(keyBytes, sizeof keyBytes, 0) && keyFile->finish();
        if (!ok) {
            writeError_ = keyFile->error();
            wipe(keyBytes, sizeof keyBytes);
            return KeyNotWritable;
        }
    }
    wipe(keyBytes, sizeof keyBytes);

    // The library, staged beside its target.
    platform::StagedFile library(target);
    if (!library.create(0600) || !library.writeAt(header, HeaderSize, 0)) {
        writeError_ = library.error();
        return TargetNotWritable;
    }

    // The digest of the bytes the library file holds, in their order.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(header), HeaderSize));
    Stream s(*this);
    const uint32_t lead = length % 4;
    if (lead > 0) {
        unsigned char bytes[4];
        if (!preadAll(src.fd, bytes, lead, 0)) return TargetNotWritable;
        for (uint32_t i = 0; i < lead; ++i) {
            s.step8();
            bytes[i] = static_cast<unsigned char>(bytes[i] + s.s2);
        }
        digest.addData(QByteArrayView(reinterpret_cast<const char*>(bytes), lead));
        const bool written = library.writeAt(bytes, lead, HeaderSize);
        wipe(bytes, sizeof bytes);
        if (!written) {
            writeError_ = library.error();
            return TargetNotWritable;
        }
    }
    int64_t touched = 0;
    ChunkPipeline pipeline(ChunkSize);
    const ChunkPipeline::Status data = pipeline.run(
        src.fd, lead, library.fd(), HeaderSize + lead, int64_t(length) - lead,
        [&s, &digest](unsigned char* p, size_t n) {
            s.chunk<true>(p, n);
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n)));
            yieldToEvents();
        },
        touched);
    s.storeInto(*this);
    const bool ok = data == ChunkPipeline::Ok;
    if (!ok || !library.finish()) {
        writeError_ = ok ? library.error() : pipeline.writeError();
        return TargetNotWritable;
    }

    // Both files are complete: the key file first, then the library. The
    // old key file keeps a second name until the library has its place, so
    // that it can go back should the library not take its place. (A crash
    // in between leaves that second name; the next open puts it back.)
    platform::KeptOldFile oldKey;
    // The library stays the old one: so does its key. Where the old key
    // cannot go back (the drive went away), it stays under its kept name,
    // which the save names to the user and the next open puts back.
    auto putBackOldKey = [&] {
        if (!oldKey.restore()) oldKeyKeptAs_ = oldKey.keptName();
    };
    // The old key's bytes could not be overwritten: the old key file is
    // not gone as it should be, and its kept name may still hold it.
    auto dropOldKey = [&] {
        if (oldKey.drop()) return true;
        oldKeyNotWiped_ = true;
        oldKeyLeftAt_ = oldKey.keptName();
        return false;
    };
    if (keyFile) {
        if (!oldKey.keep(keyWritePath)) return KeyNotWritable;
        if (!keyFile->commit()) {
            // Renamed but its folder not synced: the old key goes back, as
            // the library stays the old one.
            if (keyFile->placed()) putBackOldKey();
            else oldKey.release();
            return KeyNotWritable;
        }
    }
    // Where the caller decided on a library it looked at, the rename
    // happens only while that library is still at the name.
    if (!(onlyIf ? library.commitIfUnchanged(*onlyIf) : library.commit())) {
        // The library took its place but its folder could not be synced:
        // the new pair stands, yet the save is not sure to last.
        if (library.placed()) {
            librarySnapshot_ = library.placedSnapshot();
            libraryDigest_ = digest.result();
            if (keyFile) keySnapshot_ = keyFile->placedSnapshot();
            dropOldKey();
            return TargetNotWritable;
        }
        if (keyFile) putBackOldKey();
        return library.changed() ? TargetChanged : TargetNotWritable;
    }
    librarySnapshot_ = library.placedSnapshot();
    libraryDigest_ = digest.result();
    if (keyFile) keySnapshot_ = keyFile->placedSnapshot();
    if (!dropOldKey()) return KeyNotWritable;
    return Done;
}

int16_t HairetsuCHAOS::DecipherFile(const QString& source, const QString& target,
                                    const QString& keyPath, const QString& accessCode) {
    librarySnapshot_ = platform::FileSnapshot();
    libraryDigest_.clear();
    keySnapshot_ = platform::FileSnapshot();
    if (busy_) return OutputNotWritable;
    if (!HaveFile(source)) return SourceMissing;
    if (!keyPath.isEmpty() && !HaveFile(keyPath)) return KeyFileMissing;

    busy_ = true;
    struct RunGuard {
        HairetsuCHAOS* c;
        ~RunGuard() { c->releaseRun(); }
    } guard{this};

    // The header must be complete and consistent before any output exists.
    FileDescriptor src;
    src.fd = openForReading(source);
    struct stat st;
    unsigned char header[HeaderSize];
    if (src.fd < 0 || ::fstat(src.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size < HeaderSize || !preadAll(src.fd, header, HeaderSize, 0))
        return DamagedLibrary;
    // The stamp of the file read, taken before reading it: any write to it
    // from here on moves its change time.
    librarySnapshot_ = platform::snapshotFromStat(st);
    if (std::memcmp(header, kLibraryMarker, 5) != 0) return DamagedLibrary;
    const uint32_t length = (uint32_t(header[5]) << 24) | (uint32_t(header[6]) << 16) |
                            (uint32_t(header[7]) << 8) | uint32_t(header[8]);
    // Library files never store a folder text or file name; a path is
    // never taken from file contents.
    if (header[40] || header[41] || header[42] || header[43]) return DamagedLibrary;
    if (st.st_size - HeaderSize < int64_t(length)) return DamagedLibrary;

    const QString output = HaveFile(target) ? target + QStringLiteral(".FUK") : target;
    if (DeleteIfPresent(output)) return OutputNotReplaceable;
    FileDescriptor out;
    out.fd = ::open(native(output).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out.fd < 0) return OutputNotWritable;

    std::fill(std::begin(T_), std::end(T_), 0);
    if (!keyPath.isEmpty() && readKeyFile(keyPath) != Done) return KeyFileInvalid;
    loadCode(accessCode);
    keySetup();
    unsigned char check[256];
    checkBlock(check);
    if (std::memcmp(check, header + 44, sizeof check) != 0) return WrongAccessCode;

    Stream s(*this);
    int64_t written = 0;
    int16_t code = Done;
    // The digest of the file's bytes as read (a file longer than its
    // header says gets none: the bytes after the end are not read).
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(QByteArrayView(reinterpret_cast<const char*>(header), HeaderSize));
    const uint32_t lead = length % 4;
    if (lead > 0) {
        unsigned char bytes[4];
        if (!preadAll(src.fd, bytes, lead, HeaderSize)) {
            code = DamagedLibrary;
        } else {
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(bytes), lead));
            for (uint32_t i = 0; i < lead; ++i) {
                s.step8();
                bytes[i] = static_cast<unsigned char>(bytes[i] - s.s2);
            }
            written = lead;
            if (!pwriteAll(out.fd, bytes, lead, 0)) code = OutputNotWritable;
        }
        wipe(bytes, sizeof bytes);
    }
    if (code == Done) {
        int64_t touched = 0;
        const ChunkPipeline::Status data = ChunkPipeline(ChunkSize).run(
            src.fd, HeaderSize + lead, out.fd, lead, int64_t(length) - lead,
            [&s, &digest](unsigned char* p, size_t n) {
                digest.addData(QByteArrayView(reinterpret_cast<const char*>(p), qsizetype(n)));
                s.chunk<false>(p, n);
                yieldToEvents();
            },
            touched);
        if (touched > 0) written = lead + touched;
        if (data == ChunkPipeline::ReadFailed) code = DamagedLibrary;
        if (data == ChunkPipeline::WriteFailed) code = OutputNotWritable;
    }
    s.storeInto(*this);
    if (code != Done) {
        scrubOutput(out.fd, written);
        return code;
    }

    if (st.st_size == HeaderSize + int64_t(length)) libraryDigest_ = digest.result();
    // Times and the read-only attribute recorded in the header. There is
    // no settable creation time on Linux; hidden and system bits have no
    // counterpart either.
    const struct timespec times[2] = {fromFileTime(getFileTime(header + 29)),
                                      fromFileTime(getFileTime(header + 19))};
    ::futimens(out.fd, times);
    if (header[39] & 0x01) ::fchmod(out.fd, 0400);
    if (out.close() != 0) {
        FileDescriptor again;
        again.fd = ::open(native(output).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (again.fd >= 0) scrubOutput(again.fd, length);
        return OutputNotWritable;
    }
    return Done;
}

int16_t HairetsuCHAOS::SelfTest() {
    double x = 0.1;
    const double r = 3.9998;
    for (int i = 0; i < 300000; ++i) x = MapStep(x, r);
    const long long value = static_cast<long long>(static_cast<long double>(x) * 1e15L);
    return value == 408261800253206LL ? 0 : 1;
}

}  // namespace library
