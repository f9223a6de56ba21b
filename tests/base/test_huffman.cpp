// The library's compression methods: the Huffman coder byte for byte on the worked inputs,
// round trips of both coders, and damaged blobs refused rather than decoded into garbage.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "base/BrevanCompress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
void SetU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void SetU16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

Bytes Compress(int method, const Bytes& in, int level = 6) {
    Bytes out(2 * in.size() + 5000);
    std::uint32_t n = g_BrevanCompress[method](in.data(), out.data(), std::uint32_t(in.size()),
                                               std::uint32_t(out.size()), level);
    out.resize(n);
    return out;
}

// Decodes as the library does: size function, then the decoder into a block of that size.
bool Decode(int method, const Bytes& blob, Bytes& out) {
    std::uint32_t size = g_BrevanSize[method](blob.data(), std::uint32_t(blob.size()));
    if (size == 0) return false;
    out.assign(size, 0xEE);
    std::uint32_t got = 12345;
    bool ok = g_BrevanDecompress[method](blob.data(), out.data(), got, std::uint32_t(blob.size()), size);
    if (ok) {
        EXPECT_EQ(got, size);
    }
    return ok;
}

// Node table entry n of a method-1 blob.
std::pair<int, int> Node(const Bytes& blob, int n) {
    return {U16(blob, 8 + 4 * n), U16(blob, 8 + 4 * n + 2)};
}

bool NodeTableZeroExcept(const Bytes& blob, std::initializer_list<int> nodes) {
    for (int n = 0; n < 512; ++n) {
        bool listed = false;
        for (int m : nodes) listed |= m == n;
        if (!listed && (Node(blob, n).first || Node(blob, n).second)) return false;
    }
    return true;
}

TEST(Huffman, WorkedExampleSingleValue) {
    Bytes in(1000, 0x41);
    Bytes blob = Compress(1, in);
    ASSERT_EQ(blob.size(), 2060u);
    EXPECT_EQ(U32(blob, 0), 1000u);
    EXPECT_EQ(U32(blob, 4), 65u);
    EXPECT_TRUE(NodeTableZeroExcept(blob, {}));
    EXPECT_EQ(U32(blob, 2056), 0u);
    Bytes out;
    ASSERT_TRUE(Decode(1, blob, out));
    EXPECT_EQ(out, in);
}

TEST(Huffman, WorkedExampleTwoBytes) {
    Bytes in{0x41, 0x42};
    Bytes blob = Compress(1, in);
    ASSERT_EQ(blob.size(), 2060u);
    EXPECT_EQ(U32(blob, 0), 2u);
    EXPECT_EQ(U32(blob, 4), 256u);
    EXPECT_EQ(Node(blob, 256), std::make_pair(65, 66));
    EXPECT_TRUE(NodeTableZeroExcept(blob, {256}));
    EXPECT_EQ(U32(blob, 2056), 2u);
    Bytes out;
    ASSERT_TRUE(Decode(1, blob, out));
    EXPECT_EQ(out, in);
}

TEST(Huffman, WorkedExampleAABC) {
    Bytes in{0x41, 0x41, 0x42, 0x43};
    Bytes blob = Compress(1, in);
    ASSERT_EQ(blob.size(), 2060u);
    EXPECT_EQ(U32(blob, 0), 4u);
    EXPECT_EQ(U32(blob, 4), 257u);
    EXPECT_EQ(Node(blob, 256), std::make_pair(66, 67));
    EXPECT_EQ(Node(blob, 257), std::make_pair(65, 256));
    EXPECT_TRUE(NodeTableZeroExcept(blob, {256, 257}));
    EXPECT_EQ(U32(blob, 2056), 52u);
    Bytes out;
    ASSERT_TRUE(Decode(1, blob, out));
    EXPECT_EQ(out, in);
}

TEST(Huffman, CodeBitsSpillIntoFurtherWords) {
    // 40 bytes of two values: one bit each, so 40 bits fill one word and 8 bits of a second.
    Bytes in;
    for (int i = 0; i < 40; ++i) in.push_back(i % 3 == 0 ? 'B' : 'A');
    Bytes blob = Compress(1, in);
    ASSERT_EQ(blob.size(), 2056u + 8u);
    // 'A' is the heavier value, so 'B' is lighter and takes bit 0.
    std::uint64_t bits = U32(blob, 2056) | std::uint64_t(U32(blob, 2060)) << 32;
    for (int i = 0; i < 40; ++i) EXPECT_EQ((bits >> i) & 1, in[i] == 'B' ? 0u : 1u) << i;
    EXPECT_EQ(bits >> 40, 0u);
}

TEST(Huffman, RoundTripsAssortedInputs) {
    std::mt19937 rng(1234);
    std::vector<Bytes> inputs;
    Bytes all;
    for (int i = 0; i < 256 * 3; ++i) all.push_back(std::uint8_t(i));
    inputs.push_back(all);
    for (std::size_t size : {1u, 3u, 4095u, 4096u, 4097u, 100000u, 1u << 20}) {
        Bytes skewed(size), uniform(size);
        std::geometric_distribution<int> geo(0.3);
        for (auto& b : skewed) b = std::uint8_t(std::min(geo(rng), 255));
        for (auto& b : uniform) b = std::uint8_t(rng());
        inputs.push_back(skewed);
        inputs.push_back(uniform);
    }
    // Fibonacci-like weights make a deep tree: codes longer than the decoder's table.
    Bytes deep;
    std::uint32_t a = 1, b = 1;
    for (int v = 0; v < 26; ++v) {
        deep.insert(deep.end(), a, std::uint8_t(v));
        std::uint32_t c = a + b;
        a = b;
        b = c;
    }
    std::shuffle(deep.begin(), deep.end(), rng);
    inputs.push_back(deep);
    // Long codes near the end of the code words, where the decoder leaves its fast loop.
    for (std::size_t n : {4096u, 4100u, 5003u, 65537u})
        inputs.emplace_back(deep.begin(), deep.begin() + std::ptrdiff_t(n));
    for (const Bytes& in : inputs) {
        Bytes blob = Compress(1, in);
        ASSERT_GE(blob.size(), 2060u) << in.size();
        Bytes out;
        ASSERT_TRUE(Decode(1, blob, out)) << in.size();
        EXPECT_TRUE(out == in) << in.size();
        Bytes zblob = Compress(2, in);
        ASSERT_TRUE(Decode(2, zblob, out)) << in.size();
        EXPECT_TRUE(out == in) << in.size();
    }
}

TEST(Huffman, CompressorRefusals) {
    Bytes in(100, 1), out(5000);
    EXPECT_EQ(BrevanHuffmanCompress(in.data(), out.data(), 0, 5000, 0), 0u);
    EXPECT_EQ(BrevanHuffmanCompress(in.data(), out.data(), 100, 2059, 0), 0u);
}

TEST(Huffman, InputsOfTenMillionBytesAndMore) {
    // The first coder was only defined below 10,000,000 bytes; wider weights carry it past.
    Bytes in(10000001, 'a');
    for (std::size_t i = 0; i < in.size(); i += 3) in[i] = 'b';
    Bytes blob = Compress(1, in);
    ASSERT_EQ(blob.size(), 2056u + 4u * ((in.size() + 31) / 32));
    Bytes out;
    ASSERT_TRUE(Decode(1, blob, out));
    EXPECT_TRUE(out == in);
}

TEST(Zlib, BlobStartsWithLengthThenAValidZlibStream) {
    Bytes in{0x41, 0x41, 0x42, 0x43};
    Bytes blob = Compress(2, in, 9);
    ASSERT_GT(blob.size(), 4u);
    EXPECT_EQ(U32(blob, 0), 4u);
    Bytes plain(4);
    uLongf len = 4;
    ASSERT_EQ(uncompress(plain.data(), &len, blob.data() + 4, blob.size() - 4), Z_OK);
    EXPECT_EQ(plain, in);
}

// Damaged blobs: each must be refused by the size function or the decoder, without reading
// outside the blob (the sanitizers watch) and without hanging.
struct Damage {
    const char* name;
    int method;
    void (*apply)(Bytes& blob);
};

Bytes SampleInput() {
    Bytes in;
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) in.push_back(std::uint8_t("skarvel racing"[rng() % 14]));
    return in;
}

TEST(DamagedBlobs, AreRefused) {
    const Damage cases[] = {
        {"huffman root out of range", 1, [](Bytes& b) { SetU32(b, 4, 600); }},
        {"huffman child out of range", 1, [](Bytes& b) { SetU16(b, 8 + 4 * U32(b, 4), 0xFFFF); }},
        {"huffman cycle back to the root", 1,
         [](Bytes& b) { SetU16(b, 8 + 4 * U32(b, 4) + 2, std::uint16_t(U32(b, 4))); }},
        {"huffman size word larger than its bits", 1, [](Bytes& b) { SetU32(b, 0, U32(b, 0) * 4); }},
        {"huffman size word just past its bits", 1, [](Bytes& b) { b.erase(b.end() - 4, b.end()); }},
        {"huffman truncated below the node table", 1, [](Bytes& b) { b.resize(2000); }},
        {"huffman zero length", 1, [](Bytes& b) { SetU32(b, 0, 0); }},
        {"huffman absurd length", 1, [](Bytes& b) { SetU32(b, 0, 0xFFFFFFFF); }},
        {"huffman single value without its code word", 1,
         [](Bytes& b) {
             b.assign(2056, 0);
             SetU32(b, 0, 10);
             SetU32(b, 4, 'x');
         }},
        {"zlib size word larger than the stream", 2, [](Bytes& b) { SetU32(b, 0, U32(b, 0) + 1); }},
        {"zlib size word smaller than the stream", 2, [](Bytes& b) { SetU32(b, 0, U32(b, 0) - 1); }},
        {"zlib corrupted stream", 2, [](Bytes& b) { b[b.size() / 2] ^= 0x5A; }},
        {"zlib truncated stream", 2, [](Bytes& b) { b.erase(b.end() - 9, b.end()); }},
        {"zlib blob shorter than its size word", 2, [](Bytes& b) { b.resize(3); }},
        {"zlib absurd length", 2, [](Bytes& b) { SetU32(b, 0, 0xFFFFFFF0); }},
    };
    const Bytes in = SampleInput();
    for (const Damage& d : cases) {
        Bytes blob = Compress(d.method, in);
        d.apply(blob);
        Bytes out;
        EXPECT_FALSE(Decode(d.method, blob, out)) << d.name;
    }
}

TEST(DamagedBlobs, DecoderChecksTheSizeItIsGiven) {
    const Bytes in = SampleInput();
    for (int method : {1, 2}) {
        Bytes blob = Compress(method, in);
        Bytes out(in.size() + 10);
        std::uint32_t got = 1;
        EXPECT_FALSE(g_BrevanDecompress[method](blob.data(), out.data(), got, std::uint32_t(blob.size()),
                                                std::uint32_t(in.size() + 10)));
        EXPECT_EQ(got, 0u);
    }
}

TEST(DamagedBlobs, HuffmanTreeWithTwoPathsToOneNodeIsRefused) {
    // Root 257 = {256, 256}: node 256 reached twice. Decoding it would still terminate, but no
    // coder makes such a tree, and a table that shares nodes can hide a cycle deeper down.
    Bytes blob(2064, 0);
    SetU32(blob, 0, 8);
    SetU32(blob, 4, 257);
    SetU16(blob, 8 + 4 * 256, 'a');
    SetU16(blob, 8 + 4 * 256 + 2, 'b');
    SetU16(blob, 8 + 4 * 257, 256);
    SetU16(blob, 8 + 4 * 257 + 2, 256);
    Bytes out;
    EXPECT_FALSE(Decode(1, blob, out));
}

}  // namespace
