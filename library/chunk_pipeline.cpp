/*
 * Moves a byte range between two descriptors through an in-place transform, with positioned reads
 * and writes that leave the descriptors' own offsets alone. A range of one chunk is handled
 * inline; a longer one rotates three buffers, chunk i living in buffer i % 3. Each round waits for
 * read i, starts read i + 1, transforms i, waits for write i - 1 and starts write i. The futures
 * are what hands the buffers and the error number from one thread to the other.
 */
#include "library/chunk_pipeline.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace library {

bool preadAll(int fd, void* buf, size_t n, off_t offset) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, offset);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // End of file before n bytes is a failure: the caller gets the whole range or false.
        if (r == 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
        offset += r;
    }
    return true;
}

bool pwriteAll(int fd, const void* buf, size_t n, off_t offset) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, p, n, offset);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        offset += w;
    }
    return true;
}

namespace {

// Runs job on a helper thread; when no thread can be made, at get().
std::future<bool> launch(std::function<bool()> job) {
    try {
        // job is copied, not moved, so the fallback still has it whole when starting the thread
        // throws.
        return std::async(std::launch::async, job);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

struct WipedBuffer {
    std::unique_ptr<unsigned char[]> data;
    size_t size = 0;
    explicit WipedBuffer(size_t n) : data(new unsigned char[std::max<size_t>(n, 1)]), size(n) {}
    ~WipedBuffer() { ::explicit_bzero(data.get(), size); }
};

}  // namespace

ChunkPipeline::Status ChunkPipeline::run(int inFd, off_t inOffset, int outFd, off_t outOffset,
                                         int64_t length, const Transform& transform,
                                         int64_t& touchedEnd) {
    touchedEnd = 0;
    writeError_ = 0;
    if (length <= 0) return Ok;
    const int64_t chunk = static_cast<int64_t>(chunkSize_);
    // Rounds up: length 10 in chunks of 4 gives (10 + 3) / 4 = 3 chunks, of 4, 4 and 2 bytes.
    // chunkSize_ must not be 0.
    const int64_t chunks = (length + chunk - 1) / chunk;
    auto sizeOf = [&](int64_t i) { return static_cast<size_t>(std::min(chunk, length - i * chunk)); };

    if (chunks == 1) {
        WipedBuffer buf(static_cast<size_t>(length));
        if (!preadAll(inFd, buf.data.get(), buf.size, inOffset)) return ReadFailed;
        transform(buf.data.get(), buf.size);
        // Set before the write, because a failed write may have left part of the data behind.
        touchedEnd = length;
        if (pwriteAll(outFd, buf.data.get(), buf.size, outOffset)) return Ok;
        writeError_ = errno;
        return WriteFailed;
    }

    // Three buffers: one being read, one transformed, one written.
    WipedBuffer buffers[3] = {WipedBuffer(chunkSize_), WipedBuffer(chunkSize_),
                              WipedBuffer(chunkSize_)};
    auto readJob = [&](int64_t i) {
        unsigned char* b = buffers[i % 3].data.get();
        return [=, &sizeOf] { return preadAll(inFd, b, sizeOf(i), inOffset + i * chunk); };
    };
    auto writeJob = [&](int64_t i) {
        unsigned char* b = buffers[i % 3].data.get();
        // One write runs at a time, and each is waited for before the next
        // starts or the run ends, so the error it notes is read safely.
        return [=, this, &sizeOf] {
            if (pwriteAll(outFd, b, sizeOf(i), outOffset + i * chunk)) return true;
            writeError_ = errno;
            return false;
        };
    };

    Status status = Ok;
    // The futures are declared after the buffers and lambdas: if transform throws, they are
    // destroyed first, which waits for running jobs that still use those.
    std::future<bool> reading = launch(readJob(0));
    std::future<bool> writing;
    for (int64_t i = 0; i < chunks; ++i) {
        if (!reading.get()) {
            status = ReadFailed;
            break;
        }
        // The buffer of chunk i + 1 last held chunk i - 2, whose write ended
        // before the write of chunk i - 1 began.
        if (i + 1 < chunks) reading = launch(readJob(i + 1));
        transform(buffers[i % 3].data.get(), sizeOf(i));
        if (writing.valid() && !writing.get()) {
            status = WriteFailed;
            break;
        }
        touchedEnd = i * chunk + static_cast<int64_t>(sizeOf(i));
        writing = launch(writeJob(i));
    }
    // After a failed write the next read may still be filling its buffer.
    if (reading.valid()) reading.wait();
    // get() stands before the status test, so the last write is finished even after a failed read,
    // whose status is kept.
    if (writing.valid() && !writing.get() && status == Ok) status = WriteFailed;
    return status;
}

}  // namespace library
