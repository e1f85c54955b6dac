/*
 * Carries out two archiver commands, adding one file to an archive and extracting members. Unlha
 * splits a command line into words and hands them to UnlhaRun, which accepts fixed sets of
 * switches and calls addToArchive or extractArchive. Both of these parse the existing archive with
 * readArchive first and write through a StagedFile, calling commit last for each output, so every
 * error return for that output comes before its commit. Results travel as integer codes, with a
 * short text in the optional output string.
 */
#include "engine/lha/unlha.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/file_stamp.h"
#include "engine/lha/lh5_encoder.h"
#include "engine/lha/lha_archive.h"
#include "engine/lha/lha_crc.h"
#include "platform/codec.h"
#include "platform/staged_file.h"

namespace engine::lha {
namespace {

constexpr size_t IoChunk = 1 << 20;

// A used-up quota (EDQUOT) is reported like a full disk.
int writeErrorCode(int err) { return err == ENOSPC || err == EDQUOT ? UnlhaErrorDiskFull : UnlhaErrorWrite; }

// Ignoring case means that adding A.TXT replaces a stored a.txt.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Copies len bytes from device at offset to out.
bool copyRange(QIODevice& device, int64_t offset, int64_t len, platform::StagedFile& out,
               int& code) {
    if (!device.seek(offset)) {
        code = UnlhaErrorRead;
        return false;
    }
    QByteArray buf;
    while (len > 0) {
        buf = device.read(std::min<int64_t>(len, int64_t(IoChunk)));
        // Bytes are still owed here, so an empty read is a failure and not a normal end. code is
        // set on failure alone.
        if (buf.isEmpty()) {
            code = UnlhaErrorRead;
            return false;
        }
        if (!out.write(buf.constData(), size_t(buf.size()))) {
            code = writeErrorCode(out.error());
            return false;
        }
        len -= buf.size();
    }
    return true;
}

int addToArchive(const QString& archivePath, const QString& filePath) {
    const QFileInfo info(filePath);
    if (!info.isFile()) return UnlhaErrorRead;
    bool lossless = true;
    const QByteArray nameBytes = platform::toCp932(info.fileName(), &lossless);
    // The name is judged as readArchive will see it, after the way through CP932 and back, so a
    // name that the reader would refuse is not stored.
    if (!lossless || nameBytes.size() > MaxMemberNameBytes ||
        !isSafeMemberName(platform::fromCp932(nameBytes)))
        return UnlhaErrorName;
    QFile src(filePath);
    if (!src.open(QIODevice::ReadOnly)) return UnlhaErrorRead;

    const QString folder = QFileInfo(archivePath).absolutePath();
    if (!QDir().mkpath(folder)) return UnlhaErrorMakeFolder;
    // The archive is written whole beside its old self and replaces it
    // by rename. It holds the file's content: on a failure it is
    // overwritten before it goes.
    platform::StagedFile out(archivePath);
    out.setWipeOnDiscard(true);
    if (!out.create(0600, platform::StagedFile::AlwaysNewMode)) return writeErrorCode(out.error());
    int code = UnlhaOk;

    // Members already in the archive stay, except one of the same name.
    QFile old(archivePath);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly)) return UnlhaErrorRead;
        const LhaArchive existing = readArchive(old);
        // An archive that could not be read in full is not rewritten, since the members after the
        // failure would be lost.
        if (existing.status != ReadStatus::Ok) return UnlhaErrorArchive;
        for (const LhaMember& m : existing.members) {
            if (sameName(m.name, info.fileName())) continue;
            // Header and data are copied as they are, without decoding: a header at 100, data at
            // 160 and 500 compressed bytes make 560 bytes. The old end byte is not among them; a
            // new one is written at the end.
            if (!copyRange(old, m.headerOffset, m.dataOffset + m.compressedSize - m.headerOffset,
                           out, code))
                return code;
        }
    }

    MemberHeaderFields fields;
    fields.method = "-lh5-";
    fields.nameBytes = nameBytes;
    FileTimes times;
    readFileTimes(filePath, times);
    fields.fileTimes = times;
    int64_t seconds = 0, nanos = 0;
    fileTimeToUnix(times.lastWrite, seconds, nanos);
    fields.unixTime = uint32_t(seconds);
    fields.attributes = fileAttributes(filePath);
    struct stat st;
    fields.permissions =
        ::stat(QFile::encodeName(filePath).constData(), &st) == 0 ? uint16_t(st.st_mode & 0777) : 0644;

    // The sizes, the CRC and the final method are known only after the data has been coded, so a
    // header of the same length holds the place until then.
    const int64_t headerAt = ::lseek(out.fd(), 0, SEEK_CUR);
    const QByteArray placeholder = buildMemberHeader(fields);
    if (!out.write(placeholder.constData(), size_t(placeholder.size())))
        return writeErrorCode(out.error());
    const int64_t dataAt = ::lseek(out.fd(), 0, SEEK_CUR);

    uint16_t crc = 0;
    // Counted from the bytes read, so the header matches what was coded even if the file's size
    // changes meanwhile.
    int64_t original = 0;
    bool sinkFailed = false;
    // The flag tells a failed write apart from the other ways the loop below can end.
    Lh5Encoder encoder([&](const uint8_t* p, size_t n) {
        if (!out.write(p, n)) {
            sinkFailed = true;
            return false;
        }
        return true;
    });
    QByteArray buf;
    for (;;) {
        buf = src.read(int64_t(IoChunk));
        if (buf.isEmpty()) break;
        const auto* p = reinterpret_cast<const uint8_t*>(buf.constData());
        crc = crc16(crc, p, size_t(buf.size()));
        original += buf.size();
        if (!encoder.write(p, size_t(buf.size()))) break;
    }
    // read returns an empty buffer both at the end and on an error; only error() tells them apart.
    if (src.error() != QFileDevice::NoError) return UnlhaErrorRead;
    if (!sinkFailed) encoder.finish();
    if (sinkFailed) return writeErrorCode(out.error());
    // Taken after finish, which still puts out the last coded data.
    int64_t compressed = int64_t(encoder.compressedBytes());

    // Data that does not shrink is stored as it is.
    if (original == 0 || compressed >= original) {
        // Goes back to the start of the data and writes the file over the compressed bytes. An
        // empty file comes this way too and is stored with no data.
        if (::lseek(out.fd(), dataAt, SEEK_SET) < 0 || !src.seek(0)) return UnlhaErrorWrite;
        int64_t copied = 0;
        for (;;) {
            buf = src.read(int64_t(IoChunk));
            if (buf.isEmpty()) break;
            if (!out.write(buf.constData(), size_t(buf.size()))) return writeErrorCode(out.error());
            copied += buf.size();
        }
        // A file whose length changed between the two passes would no longer fit the size and CRC
        // already taken.
        if (copied != original) return UnlhaErrorRead;
        // Cuts off what the longer compressed form left behind: 1040 coded bytes for a file of
        // 1000 leave 40 to remove.
        if (::ftruncate(out.fd(), dataAt + original) != 0) return UnlhaErrorWrite;
        fields.method = "-lh0-";
        compressed = original;
    }
    fields.compressedSize = compressed;
    fields.originalSize = original;
    fields.crc = crc;
    const QByteArray header = buildMemberHeader(fields);
    if (!out.writeAt(header.constData(), size_t(header.size()), headerAt))
        return writeErrorCode(out.error());
    // Puts the end byte behind the data, whichever way the data was written.
    if (::lseek(out.fd(), 0, SEEK_END) < 0) return UnlhaErrorWrite;
    const char end = 0;
    if (!out.write(&end, 1)) return writeErrorCode(out.error());
    if (!out.finish() || !out.commit()) return writeErrorCode(out.error());
    return UnlhaOk;
}

int extractArchive(const QString& archivePath, const QString& folder, const QString& wanted) {
    QFile arc(archivePath);
    if (!arc.open(QIODevice::ReadOnly)) return UnlhaErrorRead;
    const LhaArchive archive = readArchive(arc);
    // readArchive has checked every header by now, so one bad name or header stops the extraction
    // before anything is written.
    if (archive.status == ReadStatus::UnsafeName) return UnlhaErrorName;
    if (archive.status != ReadStatus::Ok) return UnlhaErrorArchive;

    // The members to write: all, or the one asked for. An archive of a
    // single member gives that member whatever its name.
    QVector<LhaMember> members = archive.members;
    if (!wanted.isEmpty() && members.size() > 1) {
        // When names differ only in case, the first one in the archive is taken.
        const auto it = std::find_if(members.cbegin(), members.cend(),
                                     [&](const LhaMember& m) { return sameName(m.name, wanted); });
        if (it == members.cend()) return UnlhaErrorArchive;
        members = {*it};
    }
    if (!QDir().mkpath(folder)) return UnlhaErrorMakeFolder;

    // Each member is committed on its own; if a later one fails, those before it stay in the
    // folder.
    for (const LhaMember& m : members) {
        platform::StagedFile out(QDir(folder).filePath(m.name));
        out.setWipeOnDiscard(true);  // a member found damaged is still plaintext
        if (!out.create(0600, platform::StagedFile::AlwaysNewMode))
            return writeErrorCode(out.error());
        bool writeFailed = false;
        const bool decoded = decodeMember(arc, m, [&](const uint8_t* p, size_t n) {
            if (!out.write(p, n)) writeFailed = true;
            return !writeFailed;
        });
        // decodeMember returns false both for damaged data and for a refused write, so the write
        // error has to be looked at first.
        if (writeFailed) return writeErrorCode(out.error());
        if (!decoded) return UnlhaErrorArchive;

        // The mask drops the file type and the set-user-ID, set-group-ID and sticky bits.
        mode_t mode = m.hasPermissions ? mode_t(m.permissions & 0777) : mode_t(0644);
        // Read-only takes the write bits from everyone: 0644 becomes 0444.
        if (m.hasAttributes && (m.attributes & attr::ReadOnly)) mode &= ~mode_t(0222);
        ::fchmod(out.fd(), mode);
        // futimens takes the access time first, then the modification time. The times are set
        // after the data, as a later write would change them again.
        struct timespec ts[2];
        int64_t s = 0, ns = 0;
        if (m.hasFileTimes) {
            fileTimeToUnix(m.fileTimes.lastAccess, s, ns);
            ts[0] = {time_t(s), long(ns)};
            fileTimeToUnix(m.fileTimes.lastWrite, s, ns);
            ts[1] = {time_t(s), long(ns)};
        } else {
            ts[0] = ts[1] = {time_t(m.unixTime), 0};
        }
        ::futimens(out.fd(), ts);
        if (!out.finish() || !out.commit()) return writeErrorCode(out.error());
    }
    return UnlhaOk;
}

}  // namespace

bool splitCommandLine(const QString& commandLine, QStringList& words) {
    words.clear();
    qsizetype i = 0;
    const qsizetype n = commandLine.size();
    while (i < n) {
        if (commandLine[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // Quotes have no escape, and a closing quote ends the word even without a space: "my
        // file"x gives two words, and "" gives an empty one. A quote inside a bare word is an
        // ordinary character.
        if (commandLine[i] == QLatin1Char('"')) {
            const qsizetype close = commandLine.indexOf(QLatin1Char('"'), i + 1);
            if (close < 0) return false;
            words << commandLine.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            qsizetype j = i;
            while (j < n && commandLine[j] != QLatin1Char(' ')) ++j;
            words << commandLine.mid(i, j - i);
            i = j;
        }
    }
    return true;
}

int UnlhaGetVersion() { return 100; }

int Unlha(long hWnd, const QString& commandLine, QString* output) {
    QStringList words;
    if (!splitCommandLine(commandLine, words)) {
        if (output) *output = QStringLiteral("command line");
        return UnlhaErrorCommand;
    }
    return UnlhaRun(hWnd, words, output);
}

int UnlhaRun(long, const QStringList& arguments, QString* output) {
    auto result = [&](int code, const char* text) {
        if (output) *output = QString::fromLatin1(text).left(255);
        return code;
    };
    QStringList words = arguments;
    if (words.isEmpty()) return result(UnlhaErrorCommand, "command line");
    const QString command = words.takeFirst();
    QStringList switches, paths;
    for (const QString& w : words) {
        // Switches count only before the first path; after it a word starting with "-" is a path.
        if (paths.isEmpty() && w.startsWith(QLatin1Char('-'))) switches << w;
        else paths << w;
    }
    // Accepted in either command but without effect, so it is removed before the exact comparison
    // below.
    switches.removeAll(QStringLiteral("-n1"));
    const bool extract = command == QLatin1String("e");
    // Only extraction may have a third path, the name of the member wanted.
    if (paths.size() != 2 && !(extract && paths.size() == 3)) return result(UnlhaErrorCommand, "paths");
    int code = UnlhaErrorCommand;
    // The lists are compared in order, so "-a -x" is refused. Extraction also wants its folder to
    // end in a slash.
    if (command == QLatin1String("a") && switches == QStringList{"-x", "-a"}) {
        code = addToArchive(paths[0], paths[1]);
    } else if (extract && switches == QStringList{"-a1", "-m1"} &&
               paths[1].endsWith(QLatin1Char('/'))) {
        // value(2) is an empty string when there is no third path, which extractArchive takes as
        // all members.
        code = extractArchive(paths[0], paths[1], paths.value(2));
    } else {
        return result(UnlhaErrorCommand, "command");
    }
    return result(code, code == UnlhaOk ? "ok" : "error");
}

}  // namespace engine::lha
