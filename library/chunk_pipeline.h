#pragma once
// Streams a byte range of one file through a transform into another file,
// one chunk at a time. While the calling thread transforms a chunk, a helper
// thread reads the next one and writes the previous one, so a large file
// costs little more than its arithmetic. Only plain reads and writes run on
// the helper thread; the transform (and anything it calls, such as letting
// the user interface run) stays on the caller's thread. Every buffer is
// erased before it is freed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace library {

// pread/pwrite of the whole range, retried after interruptions.
bool preadAll(int fd, void* buf, size_t n, off_t offset);
bool pwriteAll(int fd, const void* buf, size_t n, off_t offset);

class ChunkPipeline {
public:
    enum Status { Ok, ReadFailed, WriteFailed };
    using Transform = std::function<void(unsigned char* data, size_t size)>;

    explicit ChunkPipeline(size_t chunkSize) : chunkSize_(chunkSize) {}

    // Reads length bytes from inFd at inOffset, transforms them chunk by
    // chunk in order and writes them to outFd at outOffset. touchedEnd
    // receives the end (relative to outOffset) of the output range that may
    // have been written, so a caller can erase it after a failure.
    Status run(int inFd, off_t inOffset, int outFd, off_t outOffset, int64_t length,
               const Transform& transform, int64_t& touchedEnd);
    // errno of the write that failed in the last run (it may have run on the
    // helper thread); 0 when no write failed.
    int writeError() const { return writeError_; }

private:
    size_t chunkSize_;
    int writeError_ = 0;
};

}  // namespace library
