#pragma once
// Compressor for the archive method "-lh5-": LZSS over an 8 KiB window
// (matches of 3 to 256 bytes) whose literals, lengths and distances are
// coded in blocks with static Huffman tables, each block carrying its own
// code lengths.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine::lha {

class Lh5Encoder {
public:
    // Receives the compressed bytes; returning false stops the encoder.
    using Sink = std::function<bool(const uint8_t* data, size_t n)>;

    explicit Lh5Encoder(Sink sink);
    ~Lh5Encoder();
    Lh5Encoder(const Lh5Encoder&) = delete;
    Lh5Encoder& operator=(const Lh5Encoder&) = delete;

    // Feeds input; false when the sink refused output.
    bool write(const uint8_t* data, size_t n);
    // Codes what is left and flushes the last bits.
    bool finish();

    uint64_t compressedBytes() const { return out_; }

private:
    struct Impl;
    Impl* d_;
    uint64_t out_ = 0;
};

// One-shot helper for tests and small inputs.
std::vector<uint8_t> lh5Compress(const uint8_t* data, size_t n);

}  // namespace engine::lha
