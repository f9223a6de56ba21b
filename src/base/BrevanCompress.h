#pragma once
// The compression methods of the resource libraries: 0 stores a file's bytes as they are,
// 1 is our own byte-wise Huffman coder with its code tree in every blob, 2 wraps zlib.
// Each method has a compressor, a decoder and a size function, reached through three tables
// indexed by the method number a library header record carries (entry 0 is empty).
//
// Every compressed blob starts with the uncompressed length L as a little-endian u32.
//
// Method-1 blob (little-endian):
//   0     u32   L (at least 1)
//   4     u32   root node id R
//   8     2048  node table: 512 x {u16 child for bit 0, u16 child for bit 1}
//   2056  4*W   code bits, u32 words filled from bit 0 upward, root-side bit first
// Ids 0-255 are the leaves (byte values), 256 upward the internal nodes. A blob of a single
// distinct byte value has R = that value, an all-zero node table and one zero word (2060 bytes).
//
// Method-2 blob: u32 L, then one zlib stream (RFC 1950) as compress2 makes it.
//
// Unlike the first version of these coders, the decoders check what they read: a damaged blob
// (a broken tree, a size word that lies, too few code bits, a zlib error) makes the decoder
// return false instead of handing back damaged bytes as a success.
#include <cstdint>

namespace brevan {
constexpr int kMethodStored = 0;
constexpr int kMethodHuffman = 1;
constexpr int kMethodZlib = 2;
constexpr int kMethodCount = 3;

constexpr std::uint32_t kHuffmanHeaderSize = 2056;  // L, R and the node table
constexpr std::uint32_t kHuffmanMinBlob = 2060;     // header and at least one code word
}  // namespace brevan

// compressor (input, output, input length, output capacity, level) -> bytes written to output,
// 0 when the method cannot compress this input (the caller then stores the file plainly).
using BrevanCompressFn = std::uint32_t (*)(const std::uint8_t* input, std::uint8_t* output,
                                           std::uint32_t length, std::uint32_t capacity, int level);
// decoder (blob, output, out length, stored size, uncompressed size) -> true when output holds
// exactly the uncompressed size in bytes; out length is set to that size. output must have room
// for the uncompressed size that the size function gave.
using BrevanDecompressFn = bool (*)(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                                    std::uint32_t storedSize, std::uint32_t uncompressedSize);
// size function (blob, stored size) -> the uncompressed size, that is the blob's first word;
// 0 when the blob cannot be one of this method (too short, or a size its data cannot hold).
using BrevanSizeFn = std::uint32_t (*)(const std::uint8_t* blob, std::uint32_t storedSize);

extern const BrevanCompressFn g_BrevanCompress[brevan::kMethodCount];
extern const BrevanDecompressFn g_BrevanDecompress[brevan::kMethodCount];
extern const BrevanSizeFn g_BrevanSize[brevan::kMethodCount];

// Method 1. The compressor refuses (returns 0) an empty input and an output block too small for
// the blob; level is not used. The node merges first worked with 32-bit weights that only
// covered inputs below 10,000,000 bytes; the weights here are wider, which gives the same blobs
// for those inputs and defines the coder for larger ones.
std::uint32_t BrevanHuffmanCompress(const std::uint8_t* input, std::uint8_t* output, std::uint32_t length,
                                    std::uint32_t capacity, int level);
bool BrevanHuffmanDecompress(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                             std::uint32_t storedSize, std::uint32_t uncompressedSize);
std::uint32_t BrevanHuffmanSize(const std::uint8_t* blob, std::uint32_t storedSize);

// Method 2.
std::uint32_t BrevanZlibCompress(const std::uint8_t* input, std::uint8_t* output, std::uint32_t length,
                                 std::uint32_t capacity, int level);
bool BrevanZlibDecompress(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                          std::uint32_t storedSize, std::uint32_t uncompressedSize);
std::uint32_t BrevanZlibSize(const std::uint8_t* blob, std::uint32_t storedSize);
