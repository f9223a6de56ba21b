// Extraction from a resource library: one 16 MiB member of mixed content (image-like, text,
// mesh floats, sound samples, a little noise) stored by each method, extracted through
// CBrevanResourceLibrary::Extract, beside the baselines of the same run: a memcpy of 16 MiB and
// a plain zlib uncompress of the very stream the library holds (into a fixed buffer and into a
// new block, as Extract hands out). Huffman decoding alone is measured against that inflate.
// The extractions and the Huffman decoding take turns with both baselines in one benchmark
// (counters "x_memcpy" and "x_inflate", ratios of medians); the plain benchmarks give the
// absolute speeds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "BenchRatio.h"
#include "base/BrevanCompress.h"
#include "base/BrevanResourceLibrary.h"

namespace {

// The size must stay a whole multiple of kBlock, because MakeMixed fills complete blocks only: 16
// MiB over 64 KiB gives 256 blocks.
constexpr std::size_t kSize = 16u << 20;
constexpr std::size_t kBlock = 64u << 10;

// Builds the data block by block from one generator with a fixed seed, so every run compresses the
// same kind and order of content and the sizes and times of two runs can be compared. Changing the
// number or order of the rng() draws in one block changes the content of all the blocks after it.
std::vector<std::uint8_t> MakeMixed() {
    std::vector<std::uint8_t> out(kSize);
    std::mt19937 rng(2024);
    const char* words[] = {"the ",   "car ", "track ",  "jungle ", "loop ",  "cannon ", "barrel ",
                           "water ", "lap ", "finish ", "start ",  "turbo ", "race ",   "ice "};
    for (std::size_t at = 0, block = 0; at < kSize; at += kBlock, ++block) {
        std::uint8_t* p = out.data() + at;
        // The pattern repeats every 20 blocks: 7 image, 5 text, 4 mesh, 3 sound and 1 noise. The
        // 256 blocks hold 12 full rounds and the first 16 blocks of another, so the image share is
        // 12 * 7 + 7 = 91 blocks and noise gets 12.
        switch (block % 20) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6: {  // 24-bit image rows
            for (std::size_t i = 0; i < kBlock; i += 3) {
                std::size_t x = (i / 3) % 256, y = (i / 3) / 256;
                // A slow ramp with a few random low bits: at x = 100 the byte lies between 50 and
                // 57. The third byte of the pixel has no noise and switches between 40 and 160 in
                // squares of 16 pixels.
                p[i] = std::uint8_t(x / 2 + (rng() & 7));
                p[i + 1] = std::uint8_t(y * 3 + (rng() & 3));
                if (i + 2 < kBlock) p[i + 2] = std::uint8_t(((x / 16 + y / 16) & 1) * 120 + 40);
            }
            break;
        }
        case 7:
        case 8:
        case 9:
        case 10:
        case 11: {  // text
            std::size_t i = 0;
            while (i < kBlock) {
                // The 14 must match the number of entries in words. The bound is tested for each
                // letter as well, so a word that reaches the end of the block is cut off there.
                const char* w = words[rng() % 14];
                for (; *w && i < kBlock; ++w) p[i++] = std::uint8_t(*w);
                if (rng() % 11 == 0 && i < kBlock) p[i++] = '\n';
            }
            break;
        }
        case 12:
        case 13:
        case 14:
        case 15: {  // mesh vertices: floats on a coarse grid
            for (std::size_t i = 0; i + 4 <= kBlock; i += 4) {
                // The cast to int comes before the subtraction because the generator's result is
                // unsigned. The values run from -8 to 7.75 in steps of 0.25, so only 64 different
                // four-byte patterns occur.
                float v = float(int(rng() % 64) - 32) * 0.25f;
                std::memcpy(p + i, &v, 4);
            }
            break;
        }
        case 16:
        case 17:
        case 18: {  // 16-bit sound
            for (std::size_t i = 0; i + 2 <= kBlock; i += 2) {
                // The sample number counts from the start of the whole buffer, not of the block,
                // so the sine wave runs on without a jump from one sound block to the next. With
                // the noise the peak stays near 8032, well inside 16 bits.
                double t = double(at + i) / 2.0;
                auto s = std::int16_t(8000 * std::sin(t * 0.05) + int(rng() % 64) - 32);
                std::memcpy(p + i, &s, 2);
            }
            break;
        }
        default:  // noise (already-compressed data)
            for (std::size_t i = 0; i < kBlock; ++i) p[i] = std::uint8_t(rng());
        }
    }
    return out;
}

// Holds what all the benchmarks share: the raw data, its two compressed forms in memory, and a
// library on disk with the same data stored three times.
struct Fixture {
    std::string dir;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> zlibBlob, huffBlob;
    CBrevanResourceLibrary lib;

    Fixture() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/bench-reslib-XXXXXX";
        dir = mkdtemp(tmpl);
        data = MakeMixed();
        const std::string base = dir + "/lib";
        {
            // The inner scope destroys the writer before lib opens the same base name below.
            CBrevanResourceLibrary writer;
            writer.Init(base.c_str(), false, false);
            writer.AddData("stored.bin", data.data(), kSize, 1, 0, 0);
            writer.AddData("huffman.bin", data.data(), kSize, 1, 1, 0);
            writer.AddData("zlib.bin", data.data(), kSize, 1, 2, 9);
        }
        lib.Init(base.c_str(), false, false);
        // Each member must really be stored by the method its name promises; otherwise a benchmark
        // would report the speed of another method under that name.
        for (const auto& e : lib.Entries()) {
            if (e.name == "stored.bin" && e.method != 0) std::abort();
            if (e.name == "huffman.bin" && e.method != 1) std::abort();
            if (e.name == "zlib.bin" && e.method != 2) std::abort();
        }
        std::vector<std::uint8_t> work(2 * kSize + 5000);
        // Level 9 is also what zlib.bin was added with, so the inflate baseline has the same
        // decompression work as the library's extraction. The return value is the number of bytes
        // used in work, and only those are kept.
        std::uint32_t n = BrevanZlibCompress(data.data(), work.data(), kSize, work.size(), 9);
        zlibBlob.assign(work.begin(), work.begin() + n);
        n = BrevanHuffmanCompress(data.data(), work.data(), kSize, work.size(), 0);
        huffBlob.assign(work.begin(), work.begin() + n);
        std::printf("16 MiB mixed member: zlib %zu bytes (%.1f%%), Huffman %zu bytes (%.1f%%)\n",
                    zlibBlob.size(), 100.0 * zlibBlob.size() / kSize, huffBlob.size(),
                    100.0 * huffBlob.size() / kSize);
    }
    // This body runs before lib is destroyed; POSIX lets files be removed even while they are
    // still open.
    ~Fixture() { std::filesystem::remove_all(dir); }
};

// Built on the first call and then shared. The benchmarks call it before their timing loop, so
// generating and compressing the data is never part of a measured time.
Fixture& F() {
    static Fixture f;
    return f;
}

void Done(benchmark::State& state) { state.SetBytesProcessed(std::int64_t(state.iterations()) * kSize); }

void BM_Memcpy(benchmark::State& state) {
    Fixture& f = F();
    // The vector is zero-filled here, so its pages have already been touched when the timing
    // starts.
    std::vector<std::uint8_t> out(kSize);
    for (auto _ : state) {
        std::memcpy(out.data(), f.data.data(), kSize);
        // Together these two make the compiler treat the copied bytes as read, so it cannot drop
        // the memcpy as having no effect.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Done(state);
}

void BM_PlainUncompress(benchmark::State& state) {
    Fixture& f = F();
    std::vector<std::uint8_t> out(kSize);
    for (auto _ : state) {
        // Set anew in every round: uncompress takes it as the room in the output and overwrites it
        // with the length produced. The zlib stream starts after the blob's first 4 bytes, hence
        // the offset and the shorter length.
        uLongf len = kSize;
        if (uncompress(out.data(), &len, f.zlibBlob.data() + 4, f.zlibBlob.size() - 4) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    Done(state);
}

void BM_PlainUncompressNewBlock(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        // Allocation and release are timed on purpose, and the first writes to the new block may
        // add page faults that BM_PlainUncompress does not have.
        auto* out = static_cast<std::uint8_t*>(std::malloc(kSize));
        uLongf len = kSize;
        if (uncompress(out, &len, f.zlibBlob.data() + 4, f.zlibBlob.size() - 4) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
    Done(state);
}

void BM_HuffmanDecode(benchmark::State& state) {
    Fixture& f = F();
    std::vector<std::uint8_t> out(kSize);
    for (auto _ : state) {
        std::uint32_t len = 0;
        if (!BrevanHuffmanDecompress(f.huffBlob.data(), out.data(), len, std::uint32_t(f.huffBlob.size()),
                                     kSize))
            state.SkipWithError("Huffman decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    Done(state);
}

// The subject in turns with the two baselines of the same run, each summed up by the median of
// its timings: "x_memcpy" is the subject over a memcpy of the 16 MiB, "x_inflate" over a plain
// zlib uncompress of the library's zlib stream into a new block (as Extract hands out).
template <class Subject>
void AgainstBaselines(benchmark::State& state, Subject&& subject) {
    Fixture& f = F();
    std::vector<std::uint8_t> copy(kSize);
    std::vector<double> s, m, z;
    for (auto _ : state) {
        // One run of each per round, so a change in the machine's load or clock speed falls on all
        // three alike. The benchmark's own time covers the whole round, which leaves the counters
        // as the figures for the subject alone.
        s.push_back(bench::TimeOnce(subject));
        m.push_back(bench::TimeOnce([&] {
            std::memcpy(copy.data(), f.data.data(), kSize);
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }));
        z.push_back(bench::TimeOnce([&] {
            auto* out = static_cast<std::uint8_t*>(std::malloc(kSize));
            uLongf len = kSize;
            if (uncompress(out, &len, f.zlibBlob.data() + 4, f.zlibBlob.size() - 4) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out);
            std::free(out);
        }));
    }
    // TimeOnce gives seconds, the counters show milliseconds. A subject of 60 ms beside a memcpy
    // of 3 ms would give x_memcpy = 20.
    const double subjectMs = bench::Median(s) * 1e3, memcpyMs = bench::Median(m) * 1e3,
                 inflateMs = bench::Median(z) * 1e3;
    state.counters["ms"] = subjectMs;
    state.counters["memcpy_ms"] = memcpyMs;
    state.counters["inflate_ms"] = inflateMs;
    state.counters["x_memcpy"] = memcpyMs > 0 ? subjectMs / memcpyMs : 0;
    state.counters["x_inflate"] = inflateMs > 0 ? subjectMs / inflateMs : 0;
    Done(state);
}

void Extract(benchmark::State& state, const char* name) {
    Fixture& f = F();
    AgainstBaselines(state, [&] {
        std::uint32_t size = 0;
        // The caller owns the block and releases it with free. That release is inside the timed
        // part, as it is in the inflate baseline, so both sides pay for their memory.
        void* p = f.lib.Extract(name, size);
        if (!p || size != kSize) state.SkipWithError("extract failed");
        benchmark::DoNotOptimize(p);
        std::free(p);
    });
}

void BM_ExtractStored(benchmark::State& state) { Extract(state, "stored.bin"); }
void BM_ExtractHuffman(benchmark::State& state) { Extract(state, "huffman.bin"); }
void BM_ExtractZlib(benchmark::State& state) { Extract(state, "zlib.bin"); }

void BM_HuffmanDecodeAgainstBaselines(benchmark::State& state) {
    Fixture& f = F();
    // Allocated once outside the subject, so the decoding time holds no malloc or free, whereas
    // the inflate baseline it is compared with includes both.
    std::vector<std::uint8_t> out(kSize);
    AgainstBaselines(state, [&] {
        std::uint32_t len = 0;
        if (!BrevanHuffmanDecompress(f.huffBlob.data(), out.data(), len, std::uint32_t(f.huffBlob.size()),
                                     kSize))
            state.SkipWithError("Huffman decode failed");
        benchmark::DoNotOptimize(out.data());
    });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUncompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainUncompressNewBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HuffmanDecode)->Unit(benchmark::kMillisecond);
// The fixed count gives each median 15 timings, an odd number with a true middle value. The plain
// benchmarks above leave the count to the library.
BENCHMARK(BM_HuffmanDecodeAgainstBaselines)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ExtractStored)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ExtractHuffman)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ExtractZlib)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
