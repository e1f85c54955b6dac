/*
 * Compresses a byte stream into LHA's lh5 blocks by sliding-window matching and Huffman coding.
 * Input is appended to a window, code turns it into literal and match tokens found through hash
 * chains, and sendBlock builds the codes for a block and emits tables and tokens through putBits
 * to the sink. Positions count from the start of the input, so the chains stay valid when compact
 * drops old bytes. The newest bytes wait in the window until finish, which must follow the last
 * write. A refusal by the sink is remembered in failed.
 */
#include "engine/lha/lh5_encoder.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace engine::lha {
namespace {

constexpr int DicBits = 13;
constexpr int DicSize = 1 << DicBits;
constexpr int MaxDistance = DicSize - 1;  // stays clear of the ring's own slot
constexpr int MaxMatch = 256;
constexpr int Threshold = 3;
// 510 symbols: 0 to 255 are literals, 256 to 509 stand for match lengths 3 to 256.
constexpr int NC = 255 + MaxMatch + 2 - Threshold;  // literal and length codes
// A class is the bit length of distance - 1, which is at most 8190, so classes run from 0 to 13.
constexpr int NP = DicBits + 1;                     // distance classes
constexpr int NT = 16 + 3;                          // code-length codes
constexpr int CBit = 9;
constexpr int PBit = 4;
constexpr int TBit = 5;
constexpr int MaxCodeLength = 16;
// The token count of a block is written in 16 bits, so this must stay below 65536.
constexpr size_t BlockTokens = 32768;

constexpr int HashBits = 15;
constexpr int HashSize = 1 << HashBits;
constexpr int MaxChain = 128;
constexpr int GoodEnough = 128;
constexpr size_t Chunk = 256 * 1024;

// Huffman code lengths limited to MaxCodeLength. Returns the number of
// symbols in use; with fewer than two, no lengths are set.
int huffmanLengths(const std::vector<uint32_t>& freq, std::vector<uint8_t>& len) {
    const int n = int(freq.size());
    len.assign(n, 0);
    int used = 0;
    for (uint32_t f : freq) used += f != 0;
    if (used < 2) return used;
    std::vector<uint32_t> f(freq);
    for (;;) {
        // Nodes 0..n-1 are leaves, the rest internal; parent links give depths.
        std::vector<int> parent(2 * n, -1);
        using Item = std::pair<uint64_t, int>;
        // Smallest weight first; equal weights go by node number, which makes the result
        // repeatable.
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        for (int i = 0; i < n; ++i)
            if (f[i]) heap.emplace(f[i], i);
        int next = n;
        while (heap.size() > 1) {
            const Item a = heap.top();
            heap.pop();
            const Item b = heap.top();
            heap.pop();
            parent[a.second] = next;
            parent[b.second] = next;
            heap.emplace(a.first + b.first, next);
            ++next;
        }
        // A parent is numbered above its children, so counting down from just below the root (next
        // - 1) finds each parent's depth already set.
        std::vector<int> depth(next, 0);
        for (int i = next - 2; i >= 0; --i)
            if (parent[i] >= 0) depth[i] = depth[parent[i]] + 1;
        int maxLen = 0;
        for (int i = 0; i < n; ++i)
            if (f[i]) {
                len[i] = uint8_t(depth[i]);
                maxLen = std::max(maxLen, depth[i]);
            }
        // The halving below rounds up, so a used symbol keeps a weight of at least 1 and stays in
        // the tree. Repeated, it evens the weights out until all are 1, where 510 symbols need no
        // more than 9 bits, so the loop ends.
        if (maxLen <= MaxCodeLength) return used;
        // Flatten the distribution and try again.
        for (auto& v : f)
            if (v) v = (v + 1) / 2;
    }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
void canonicalCodes(const std::vector<uint8_t>& len, std::vector<uint16_t>& code) {
    code.assign(len.size(), 0);
    uint32_t count[MaxCodeLength + 2] = {};
    for (uint8_t l : len) count[l]++;
    uint32_t start[MaxCodeLength + 2] = {};
    start[1] = 0;
    // Lengths 1, 2, 2 give start[1] = 0 and start[2] = (0 + 1) << 1 = 2, so the codes are 0, 10
    // and 11 in binary. count[0] holds the unused symbols and is left out.
    for (int i = 1; i <= MaxCodeLength; ++i) start[i + 1] = (start[i] + count[i]) << 1;
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) code[i] = uint16_t(start[len[i]]++);
}

// The number of significant bits: 0 for 0, 1 for 1, 3 for 5.
int bitLength(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

}  // namespace

struct Lh5Encoder::Impl {
    Sink sink;
    uint64_t* out;
    bool failed = false;

    // Bit output, most significant bit first.
    uint64_t acc = 0;
    // Bits of acc still to be output, fewer than 8 between calls. Anything above them in acc is
    // already written and is cut off by the byte cast.
    int nbits = 0;
    std::vector<uint8_t> pending;

    // Input window: buf[0] is absolute position base.
    std::vector<uint8_t> buf;
    int64_t base = 0;
    int64_t pos = 0;  // next absolute position to code
    std::vector<int64_t> head = std::vector<int64_t>(HashSize, -1);
    std::vector<int64_t> prev = std::vector<int64_t>(DicSize, -1);
    // May not fall behind what compact drops, since hashing reads the bytes from buf.
    int64_t inserted = 0;  // positions below this are in the hash chains

    // The current block.
    std::vector<uint16_t> cTokens;
    std::vector<uint16_t> pTokens;  // distance - 1 for each length code
    std::vector<uint32_t> cFreq = std::vector<uint32_t>(NC, 0);
    std::vector<uint32_t> pFreq = std::vector<uint32_t>(NP, 0);

    void putBits(int n, uint32_t value) {
        // The only symbol of a one-symbol table has length 0, so its codes arrive here with n = 0
        // and add nothing.
        if (n == 0) return;
        acc = (acc << n) | (value & ((1u << n) - 1));
        nbits += n;
        while (nbits >= 8) {
            nbits -= 8;
            pending.push_back(uint8_t(acc >> nbits));
        }
        if (pending.size() >= 65536) flushBytes();
    }

    void flushBytes() {
        // After a refusal the sink is not called again; further output is discarded so that
        // pending cannot grow.
        if (pending.empty() || failed) {
            pending.clear();
            return;
        }
        if (!sink(pending.data(), pending.size())) failed = true;
        *out += pending.size();
        pending.clear();
    }

    int64_t end() const { return base + int64_t(buf.size()); }
    uint8_t at(int64_t p) const { return buf[size_t(p - base)]; }

    static uint32_t hashOf(const uint8_t* p) {
        return ((uint32_t(p[0]) << 10) ^ (uint32_t(p[1]) << 5) ^ p[2]) & (HashSize - 1);
    }

    void insertUpTo(int64_t limit) {
        // A hash reads three bytes, so the last two positions of the input cannot be chained. They
        // are still counted as inserted below; no match of three bytes could start there.
        const int64_t last = std::min(limit, end() - 2);
        for (; inserted < last; ++inserted) {
            const uint32_t h = hashOf(&buf[size_t(inserted - base)]);
            // prev is a ring over the last 8192 positions: a slot links to the next older position
            // with the same hash, and position p + 8192 overwrites the slot of p.
            prev[inserted & (DicSize - 1)] = head[h];
            head[h] = inserted;
        }
        if (inserted < limit) inserted = limit;
    }

    // Longest match for position p among earlier positions.
    int longestMatch(int64_t p, int& distance) const {
        const int64_t avail = end() - p;
        const int maxLen = int(std::min<int64_t>(MaxMatch, avail));
        if (maxLen < Threshold) return 0;
        const uint8_t* s = &buf[size_t(p - base)];
        int best = 0;
        // The chain runs from the newest position to older ones and only a strictly longer match
        // replaces best, so among equal lengths the nearest distance is kept.
        int64_t cand = head[hashOf(s)];
        for (int chain = 0; cand >= 0 && chain < MaxChain; ++chain) {
            if (cand >= p) {
                cand = prev[cand & (DicSize - 1)];
                continue;
            }
            const int64_t dist = p - cand;
            // Later candidates are older still, so the search can end here. Bytes before base are
            // no longer in buf.
            if (dist > MaxDistance || cand < base) break;
            const uint8_t* c = &buf[size_t(cand - base)];
            // A longer match must also agree at offset best, so one comparison rules out most
            // failures. best is below maxLen here, which keeps the read inside buf. A match may
            // overlap p itself: distance 1 repeats the previous byte.
            if (c[best] == s[best]) {
                int l = 0;
                while (l < maxLen && c[l] == s[l]) ++l;
                if (l > best) {
                    best = l;
                    distance = int(dist);
                    if (l >= maxLen || l >= GoodEnough) break;
                }
            }
            const int64_t nextCand = prev[cand & (DicSize - 1)];
            if (nextCand >= cand) break;  // a slot reused by a newer position
            cand = nextCand;
        }
        return best >= Threshold ? best : 0;
    }

    void emitLiteral(uint8_t b) {
        cTokens.push_back(b);
        cFreq[b]++;
        if (cTokens.size() >= BlockTokens) sendBlock();
    }

    void emitMatch(int length, int distance) {
        // Length 3 becomes symbol 256 and length 256 becomes 509. A distance of 6 is stored as 5
        // and counted in class 3.
        const uint16_t c = uint16_t(length - Threshold + 256);
        const uint32_t pv = uint32_t(distance - 1);
        cTokens.push_back(c);
        cFreq[c]++;
        pTokens.push_back(uint16_t(pv));
        pFreq[bitLength(pv)]++;
        if (cTokens.size() >= BlockTokens) sendBlock();
    }

    // Codes the input from pos; with final false it keeps MaxMatch bytes of
    // look-ahead for the next call.
    void code(bool final) {
        // Stopping 257 bytes short leaves a full 256-byte match available at pos and at pos + 1,
        // which the lazy step also searches. With little input stop may be negative, and nothing
        // is coded yet.
        const int64_t stop = final ? end() : end() - MaxMatch - 1;
        int pendingLen = 0, pendingDist = 0;
        bool havePending = false;
        while (pos < stop) {
            insertUpTo(pos);
            int dist = 0;
            int len = havePending ? pendingLen : longestMatch(pos, dist);
            if (havePending) dist = pendingDist;
            havePending = false;
            // A match of MaxMatch cannot be beaten, so it is not questioned. Requiring pos + 1 <
            // stop also ensures that the loop runs again after a deferral, so a pending match is
            // not lost on leaving.
            if (len >= Threshold && len < MaxMatch && pos + 1 < stop) {
                // One step of lazy evaluation: a longer match at the next
                // position wins over this one.
                insertUpTo(pos + 1);
                int dist2 = 0;
                const int len2 = longestMatch(pos + 1, dist2);
                if (len2 > len) {
                    emitLiteral(at(pos));
                    ++pos;
                    // Kept so that the next turn need not search again; that turn may in its own
                    // right give way to a still longer match one position on.
                    pendingLen = len2;
                    pendingDist = dist2;
                    havePending = true;
                    continue;
                }
            }
            if (len >= Threshold) {
                emitMatch(len, dist);
                // The positions inside the match enter the hash chains at the next insertUpTo.
                pos += len;
            } else {
                emitLiteral(at(pos));
                ++pos;
            }
        }
    }

    // Writes the lengths of a small code table, less its trailing zeros. special is the index
    // after which a 2-bit count of skipped zero lengths follows; -1 turns that off.
    void writePtLengths(const std::vector<uint8_t>& len, int nbit, int special) {
        int n = int(len.size());
        while (n > 0 && len[n - 1] == 0) --n;
        putBits(nbit, uint32_t(n));
        int i = 0;
        while (i < n) {
            const int k = len[i++];
            // Lengths up to 6 take three bits. Longer ones are a run of ones closed by a zero: 7
            // is 1110 and 8 is 11110.
            if (k <= 6) putBits(3, uint32_t(k));
            else putBits(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                while (i < 6 && len[i] == 0) ++i;
                // i is now 3 to 6, so 0 to 3 zeros were skipped.
                putBits(2, uint32_t((i - 3) & 3));
            }
        }
    }

    void sendBlock() {
        // A block with no tokens is not written, so empty input yields no output at all.
        if (cTokens.empty()) return;
        std::vector<uint8_t> cLen, pLen, tLen;
        std::vector<uint16_t> cCode, pCode, tCode;
        putBits(16, uint32_t(cTokens.size()));

        const int cUsed = huffmanLengths(cFreq, cLen);
        if (cUsed >= 2) {
            canonicalCodes(cLen, cCode);
            // Code lengths of the code lengths.
            std::vector<uint32_t> tFreq(NT, 0);
            int n = NC;
            while (n > 0 && cLen[n - 1] == 0) --n;
            // Counts the symbols that the writing loop further down will emit. Both must split
            // zero runs alike, or a symbol could be needed that was given no code.
            for (int i = 0; i < n;) {
                const int k = cLen[i++];
                if (k == 0) {
                    int count = 1;
                    while (i < n && cLen[i] == 0) ++i, ++count;
                    // Symbol 0 is one zero, symbol 1 a run of 3 to 18 and symbol 2 a run of 20 or
                    // more. A run of 19 fits neither, so it goes as one zero and a run of 18. A
                    // length k is symbol k + 2.
                    if (count <= 2) tFreq[0] += count;
                    else if (count <= 18) tFreq[1]++;
                    else if (count == 19) tFreq[0]++, tFreq[1]++;
                    else tFreq[2]++;
                } else {
                    tFreq[k + 2]++;
                }
            }
            const int tUsed = huffmanLengths(tFreq, tLen);
            if (tUsed >= 2) {
                canonicalCodes(tLen, tCode);
                writePtLengths(tLen, TBit, 3);
            } else {
                // One code-length code only: it takes no bits.
                int only = 0;
                for (int i = 0; i < NT; ++i)
                    if (tFreq[i]) only = i;
                // Zero lengths make the putBits calls below write nothing for this symbol.
                tLen.assign(NT, 0);
                tCode.assign(NT, 0);
                putBits(TBit, 0);
                putBits(TBit, uint32_t(only));
            }
            putBits(CBit, uint32_t(n));
            for (int i = 0; i < n;) {
                const int k = cLen[i++];
                if (k == 0) {
                    int count = 1;
                    while (i < n && cLen[i] == 0) ++i, ++count;
                    if (count <= 2) {
                        for (int j = 0; j < count; ++j) putBits(tLen[0], tCode[0]);
                    } else if (count <= 18) {
                        putBits(tLen[1], tCode[1]);
                        putBits(4, uint32_t(count - 3));
                    } else if (count == 19) {
                        putBits(tLen[0], tCode[0]);
                        putBits(tLen[1], tCode[1]);
                        putBits(4, 15);
                    } else {
                        putBits(tLen[2], tCode[2]);
                        // A run of 25 zeros is written as symbol 2 and the value 5.
                        putBits(CBit, uint32_t(count - 20));
                    }
                } else {
                    putBits(tLen[k + 2], tCode[k + 2]);
                }
            }
        } else {
            // Every token in the block is the same symbol: zero counts announce this, the symbol
            // is named once, and the tokens themselves take no code bits.
            int only = 0;
            for (int i = 0; i < NC; ++i)
                if (cFreq[i]) only = i;
            cLen.assign(NC, 0);
            cCode.assign(NC, 0);
            putBits(TBit, 0);
            putBits(TBit, 0);
            putBits(CBit, 0);
            putBits(CBit, uint32_t(only));
        }

        const int pUsed = huffmanLengths(pFreq, pLen);
        if (pUsed >= 2) {
            canonicalCodes(pLen, pCode);
            writePtLengths(pLen, PBit, -1);
        } else {
            // Also reached when the block has no matches; the class named is then 0 and goes
            // unused.
            int only = 0;
            for (int i = 0; i < NP; ++i)
                if (pFreq[i]) only = i;
            pLen.assign(NP, 0);
            pCode.assign(NP, 0);
            putBits(PBit, 0);
            putBits(PBit, uint32_t(only));
        }

        // Steps through pTokens in line with the length symbols in cTokens; literals have no entry
        // there.
        size_t pi = 0;
        for (uint16_t c : cTokens) {
            putBits(cLen[c], cCode[c]);
            if (c >= 256) {
                const uint32_t pv = pTokens[pi++];
                const int ps = bitLength(pv);
                putBits(pLen[ps], pCode[ps]);
                // The class already implies the top bit, so only the bits below it follow: a
                // stored 5 (101) is class 3 and then 01.
                if (ps > 1) putBits(ps - 1, pv & ((1u << (ps - 1)) - 1));
            }
        }
        cTokens.clear();
        pTokens.clear();
        std::fill(cFreq.begin(), cFreq.end(), 0);
        std::fill(pFreq.begin(), pFreq.end(), 0);
    }

    // Drops input that lies beyond the window behind pos.
    void compact() {
        // The 8192 bytes behind pos must stay, as matches may reach back 8191.
        const int64_t keepFrom = std::max<int64_t>(base, pos - DicSize);
        const size_t drop = size_t(keepFrom - base);
        // Erasing moves the remaining bytes, so it waits until at least 256 KiB can go at once.
        if (drop < Chunk) return;
        buf.erase(buf.begin(), buf.begin() + drop);
        base = keepFrom;
    }
};

Lh5Encoder::Lh5Encoder(Sink sink) : d_(new Impl) {
    d_->sink = std::move(sink);
    // Impl counts output straight into this object's out_, so the pointer holds only while the
    // object stays at its address.
    d_->out = &out_;
}

Lh5Encoder::~Lh5Encoder() { delete d_; }

bool Lh5Encoder::write(const uint8_t* data, size_t n) {
    while (n > 0 && !d_->failed) {
        // Taking the input in slices lets compact run between them, which bounds the window
        // however large n is.
        const size_t take = std::min(n, Chunk);
        d_->buf.insert(d_->buf.end(), data, data + take);
        data += take;
        n -= take;
        d_->code(false);
        d_->compact();
    }
    return !d_->failed;
}

// The order matters: code turns the held-back bytes into tokens, sendBlock writes the unfilled
// block, and only then may the padding follow. Input written afterwards would start behind the
// padding bits.
bool Lh5Encoder::finish() {
    d_->code(true);
    d_->sendBlock();
    // The last bits are padded to a whole byte.
    if (d_->nbits > 0) d_->putBits(8 - d_->nbits, 0);
    d_->flushBytes();
    return !d_->failed;
}

// Compresses a buffer in one go into bare lh5 blocks with no header. The sink here accepts
// everything, so the results of write and finish need no check.
std::vector<uint8_t> lh5Compress(const uint8_t* data, size_t n) {
    std::vector<uint8_t> out;
    Lh5Encoder enc([&](const uint8_t* p, size_t k) {
        out.insert(out.end(), p, p + k);
        return true;
    });
    enc.write(data, n);
    enc.finish();
    return out;
}

}  // namespace engine::lha
