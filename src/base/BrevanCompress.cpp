#include "base/BrevanCompress.h"

#include <bit>
#include <cstring>

#include <zlib.h>

#include "base/BrevanBytes.h"

static_assert(std::endian::native == std::endian::little,
              "the code-word reader loads little-endian words directly");

const BrevanCompressFn g_BrevanCompress[brevan::kMethodCount] = {nullptr, BrevanHuffmanCompress,
                                                                 BrevanZlibCompress};
const BrevanDecompressFn g_BrevanDecompress[brevan::kMethodCount] = {nullptr, BrevanHuffmanDecompress,
                                                                     BrevanZlibDecompress};
const BrevanSizeFn g_BrevanSize[brevan::kMethodCount] = {nullptr, BrevanHuffmanSize, BrevanZlibSize};

namespace {

using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// Absent byte values and dead slots weigh more than the two-lightest search ever takes; every
// real weight (at most the input length) is below the search start.
constexpr uint64_t kAbsentWeight = uint64_t(1) << 62;
constexpr uint64_t kSearchStart = uint64_t(1) << 61;
constexpr uint32_t kDeadSlot = 512;
constexpr int kNodes = 512;

using brevan::Get16;
using brevan::Get32;
using brevan::Put16;
using brevan::Put32;

// Code bits go out least significant first, 32 to a word.
class BitWriter {
public:
    explicit BitWriter(uint8_t* out) : m_out(out) {}
    void Put(uint64_t bits, unsigned count) {  // count <= 32
        m_acc |= bits << m_count;
        m_count += count;
        if (m_count >= 32) {
            Put32(m_out, uint32_t(m_acc));
            m_out += 4;
            m_acc >>= 32;
            m_count -= 32;
        }
    }
    uint8_t* Finish() {
        if (m_count > 0) {
            Put32(m_out, uint32_t(m_acc));
            m_out += 4;
        }
        return m_out;
    }

private:
    uint8_t* m_out;
    uint64_t m_acc = 0;
    unsigned m_count = 0;
};

// The node table of a method-1 blob, checked: every internal node reachable from the root has
// children below 512, and no node is reached twice (which also rules out cycles).
struct HuffmanTree {
    uint16_t child[kNodes][2];
    uint32_t root;
};

bool LoadTree(const uint8_t* blob, HuffmanTree& tree) {
    tree.root = Get32(blob + 4);
    if (tree.root >= kNodes) return false;
    const uint8_t* table = blob + 8;
    for (int n = 0; n < kNodes; ++n) {
        tree.child[n][0] = Get16(table + 4 * n);
        tree.child[n][1] = Get16(table + 4 * n + 2);
    }
    if (tree.root < 256) return true;
    bool seen[kNodes] = {};
    uint16_t stack[kNodes];
    int top = 0;
    stack[top++] = uint16_t(tree.root);
    seen[tree.root] = true;
    while (top > 0) {
        uint16_t n = stack[--top];
        for (int b = 0; b < 2; ++b) {
            uint16_t c = tree.child[n][b];
            if (c >= kNodes) return false;
            if (c < 256) continue;
            if (seen[c]) return false;
            seen[c] = true;
            stack[top++] = c;
        }
    }
    return true;
}

// Table-driven decoding: the next kTableBits code bits index an entry that yields up to four
// whole symbols at once; codes longer than the table finish with a walk down the tree.
constexpr unsigned kTableBits = 12;
constexpr uint32_t kTableMask = (1u << kTableBits) - 1;
// Below this output size, building the table costs more than it saves.
constexpr uint32_t kTableMinOutput = 4096;

struct Entry {
    uint32_t syms;  // up to four output bytes; the node reached when nsym is 0
    uint8_t nsym;   // whole symbols decoded from the index bits
    uint8_t nbits;  // bits those symbols take
    uint8_t len1;   // bits of the first symbol
    uint8_t pad;
};

void BuildTable(const HuffmanTree& tree, Entry* table) {
    for (uint32_t i = 0; i <= kTableMask; ++i) {
        Entry e{0, 0, 0, 0, 0};
        unsigned p = 0;
        while (e.nsym < 4) {
            uint32_t n = tree.root;
            unsigned q = p;
            while (n >= 256 && q < kTableBits) n = tree.child[n][(i >> q++) & 1];
            if (n >= 256) {
                if (e.nsym == 0) {
                    e.syms = n;
                    e.nbits = kTableBits;
                }
                break;
            }
            e.syms |= n << (8 * e.nsym);
            if (e.nsym == 0) e.len1 = uint8_t(q);
            ++e.nsym;
            e.nbits = uint8_t(q);
            p = q;
        }
        table[i] = e;
    }
}

class BitReader {
public:
    BitReader(const uint8_t* code, uint64_t bytes) : m_code(code), m_bytes(bytes) {}
    uint64_t Pos() const { return m_pos; }
    uint64_t TotalBits() const { return m_bytes * 8; }
    void Skip(uint64_t n) { m_pos += n; }
    bool HasFast() const { return (m_pos >> 3) + 8 <= m_bytes; }
    // At least 57 valid bits; bits past the data read as zero (the caller checks the position).
    uint64_t PeekFast() const {
        uint64_t v;
        std::memcpy(&v, m_code + (m_pos >> 3), 8);
        return v >> (m_pos & 7);
    }
    uint64_t PeekSafe() const {
        uint8_t tmp[8] = {};
        uint64_t at = m_pos >> 3;
        if (at < m_bytes) std::memcpy(tmp, m_code + at, std::size_t(m_bytes - at < 8 ? m_bytes - at : 8));
        uint64_t v;
        std::memcpy(&v, tmp, 8);
        return v >> (m_pos & 7);
    }
    // One bit, or -1 past the data.
    int Bit() {
        if (m_pos >= TotalBits()) return -1;
        int b = (m_code[m_pos >> 3] >> (m_pos & 7)) & 1;
        ++m_pos;
        return b;
    }

private:
    const uint8_t* m_code;
    uint64_t m_bytes;
    uint64_t m_pos = 0;
};

// Walks from node down to a leaf; -1 when the code bits run out.
int WalkToLeaf(const HuffmanTree& tree, uint32_t node, BitReader& bits) {
    while (node >= 256) {
        int b = bits.Bit();
        if (b < 0) return -1;
        node = tree.child[node][b];
    }
    return int(node);
}

}  // namespace

std::uint32_t BrevanHuffmanCompress(const std::uint8_t* input, std::uint8_t* output, std::uint32_t length,
                                    std::uint32_t capacity, int /*level*/) {
    if (!input || !output || length == 0) return 0;
    if (capacity < brevan::kHuffmanMinBlob) return 0;

    uint32_t freq[256] = {};
    for (uint32_t i = 0; i < length; ++i) ++freq[input[i]];
    int distinct = 0;
    for (uint32_t f : freq) distinct += f != 0;

    Put32(output, length);
    if (distinct == 1) {
        uint32_t value = 0;
        while (freq[value] == 0) ++value;
        Put32(output + 4, value);
        std::memset(output + 8, 0, 2048);
        Put32(output + brevan::kHuffmanHeaderSize, 0);
        return brevan::kHuffmanMinBlob;
    }

    uint64_t weight[kNodes + 1];
    uint16_t child[kNodes][2] = {};
    uint16_t parent[kNodes] = {};
    uint8_t bit[kNodes] = {};
    uint16_t slot[256];
    for (int v = 0; v < 256; ++v) {
        weight[v] = freq[v] ? freq[v] : kAbsentWeight;
        slot[v] = uint16_t(v);
    }
    weight[kDeadSlot] = kAbsentWeight;

    uint32_t j = 256;
    for (int made = 0; made < distinct - 1; ++made, ++j) {
        uint64_t w1 = kSearchStart, w2 = kSearchStart;
        uint16_t m1 = 0, m2 = 0;
        int k1 = 0, k2 = 0;
        for (int k = 0; k < 256; ++k) {
            uint16_t m = slot[k];
            uint64_t w = weight[m];
            if (w < w1) {
                w2 = w1, m2 = m1, k2 = k1;
                w1 = w, m1 = m, k1 = k;
            } else if (w < w2) {
                w2 = w, m2 = m, k2 = k;
            }
        }
        child[j][0] = m1;
        child[j][1] = m2;
        weight[j] = w1 + w2;
        slot[k1] = uint16_t(j);
        slot[k2] = kDeadSlot;
        parent[m1] = parent[m2] = uint16_t(j);
        bit[m1] = 0;
        bit[m2] = 1;
    }
    const uint32_t root = j - 1;
    parent[root] = 0;

    // Each leaf's path, root-side bit first, as bits in output order.
    uint64_t code[256] = {};
    uint8_t codeLen[256] = {};
    uint64_t totalBits = 0;
    for (int v = 0; v < 256; ++v) {
        if (!freq[v]) continue;
        uint64_t collected = 0;
        unsigned n = 0;
        for (uint32_t node = uint32_t(v); node != root; node = parent[node]) {
            if (n == 64) return 0;  // weights below 2^32 keep every path far shorter
            collected |= uint64_t(bit[node]) << n++;
        }
        uint64_t c = 0;
        for (unsigned e = 0; e < n; ++e) c |= ((collected >> (n - 1 - e)) & 1) << e;
        code[v] = c;
        codeLen[v] = uint8_t(n);
        totalBits += uint64_t(freq[v]) * n;
    }
    const uint64_t words = (totalBits + 31) / 32;
    if (brevan::kHuffmanHeaderSize + 4 * words > capacity) return 0;

    BitWriter writer(output + brevan::kHuffmanHeaderSize);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t b = input[i];
        unsigned n = codeLen[b];
        uint64_t c = code[b];
        if (n > 32) {
            writer.Put(c & 0xFFFFFFFFu, 32);
            c >>= 32;
            n -= 32;
        }
        writer.Put(c, n);
    }
    uint8_t* end = writer.Finish();

    Put32(output + 4, root);
    for (int n = 0; n < kNodes; ++n) {
        Put16(output + 8 + 4 * n, child[n][0]);
        Put16(output + 8 + 4 * n + 2, child[n][1]);
    }
    return uint32_t(end - output);
}

std::uint32_t BrevanHuffmanSize(const std::uint8_t* blob, std::uint32_t storedSize) {
    if (!blob || storedSize < brevan::kHuffmanMinBlob) return 0;
    uint32_t length = Get32(blob);
    uint32_t root = Get32(blob + 4);
    if (length == 0 || root >= kNodes) return 0;
    // Every byte of a two-or-more-value blob takes at least one code bit.
    uint64_t bits = uint64_t((storedSize - brevan::kHuffmanHeaderSize) / 4) * 32;
    if (root >= 256 && length > bits) return 0;
    return length;
}

bool BrevanHuffmanDecompress(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                             std::uint32_t storedSize, std::uint32_t uncompressedSize) {
    outLength = 0;
    const uint32_t length = BrevanHuffmanSize(blob, storedSize);
    if (length == 0 || length != uncompressedSize || !output) return false;

    HuffmanTree tree;
    if (!LoadTree(blob, tree)) return false;
    if (tree.root < 256) {
        std::memset(output, int(tree.root), length);
        outLength = length;
        return true;
    }

    const uint64_t codeBytes = uint64_t((storedSize - brevan::kHuffmanHeaderSize) / 4) * 4;
    BitReader bits(blob + brevan::kHuffmanHeaderSize, codeBytes);
    uint8_t* out = output;
    uint8_t* const end = output + length;

    if (length >= kTableMinOutput) {
        static thread_local Entry table[kTableMask + 1];
        BuildTable(tree, table);
        const uint8_t* const code = blob + brevan::kHuffmanHeaderSize;
        const uint8_t* const codeEnd = code + codeBytes;
        // Fast loop: a 64-bit buffer refilled without branches (after a refill it holds at
        // least 56 bits), then four table entries of at most kTableBits bits each. Runs while
        // eight code bytes can be loaded and sixteen output bytes are free.
        const uint8_t* p = code;
        uint64_t buf = 0;
        unsigned count = 0;
        bool slowTail = false;
        while (end - out >= 16 && codeEnd - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            buf |= w << count;
            p += (63 - count) >> 3;
            count |= 56;
            for (int k = 0; k < 4; ++k) {
                const Entry e = table[buf & kTableMask];
                if (e.nsym) {
                    std::memcpy(out, &e.syms, 4);
                    out += e.nsym;
                    buf >>= e.nbits;
                    count -= e.nbits;
                    continue;
                }
                // A code longer than the table: walk on through the buffered bits.
                uint32_t node = e.syms;
                buf >>= kTableBits;
                count -= kTableBits;
                while (node >= 256) {
                    if (count == 0) {
                        if (codeEnd - p < 8) break;
                        std::memcpy(&w, p, 8);
                        buf = w;
                        p += 7;
                        count = 56;
                    }
                    node = tree.child[node][buf & 1];
                    buf >>= 1;
                    --count;
                }
                if (node >= 256) {
                    // Out of loadable words in the middle of a code: finish it bit by bit.
                    bits.Skip(uint64_t(p - code) * 8 - count);
                    int leaf = WalkToLeaf(tree, node, bits);
                    if (leaf < 0) return false;
                    *out++ = uint8_t(leaf);
                    slowTail = true;
                    break;
                }
                *out++ = uint8_t(node);
                break;
            }
            if (slowTail) break;
        }
        if (!slowTail) bits.Skip(uint64_t(p - code) * 8 - count);
        while (out < end) {
            const Entry& e = table[bits.PeekSafe() & kTableMask];
            if (e.nsym) {
                *out++ = uint8_t(e.syms);
                bits.Skip(e.len1);
            } else {
                bits.Skip(kTableBits);
                int leaf = WalkToLeaf(tree, e.syms, bits);
                if (leaf < 0) return false;
                *out++ = uint8_t(leaf);
            }
            if (bits.Pos() > bits.TotalBits()) return false;
        }
    } else {
        while (out < end) {
            int leaf = WalkToLeaf(tree, tree.root, bits);
            if (leaf < 0) return false;
            *out++ = uint8_t(leaf);
        }
    }
    if (bits.Pos() > bits.TotalBits()) return false;
    outLength = length;
    return true;
}

std::uint32_t BrevanZlibCompress(const std::uint8_t* input, std::uint8_t* output, std::uint32_t length,
                                 std::uint32_t capacity, int level) {
    if (!input || !output || capacity <= 4) return 0;
    Put32(output, length);
    uLongf destLen = capacity - 4;
    if (compress2(output + 4, &destLen, input, length, level) != Z_OK) return 0;
    return uint32_t(4 + destLen);
}

std::uint32_t BrevanZlibSize(const std::uint8_t* blob, std::uint32_t storedSize) {
    // A zlib stream needs a 2-byte header and a 4-byte checksum; deflate expands at most
    // 1032 times.
    if (!blob || storedSize < 4 + 6) return 0;
    uint32_t length = Get32(blob);
    if (uint64_t(length) > uint64_t(storedSize - 4) * 1032) return 0;
    return length;
}

bool BrevanZlibDecompress(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                          std::uint32_t storedSize, std::uint32_t uncompressedSize) {
    outLength = 0;
    if (!blob || !output || storedSize < 4 || Get32(blob) != uncompressedSize) return false;
    uLongf destLen = uncompressedSize;
    int rc = uncompress(output, &destLen, blob + 4, storedSize - 4);
    if (rc != Z_OK || destLen != uncompressedSize) return false;
    outLength = uncompressedSize;
    return true;
}
