/*
 * Reads, builds and writes videos of raw 16-bit frames behind a small header. One buffer,
 * m_frames, serves every mode: it holds all frames of a built or preloaded video, but just one
 * frame while m_file is open for streaming. Open checks the header before it sizes that buffer.
 * FrameSource then finds a frame in memory or reads it from the file, and GetFrame and
 * GetFrameClipped copy it out, converting the pixels if asked. A streamed frame is overwritten by
 * the next read.
 */
#include "media/VideoFile.h"

#include <algorithm>
#include <cstring>

#include "app/ErrorMan.h"
#include "platform/fs.h"

namespace {

// A video to be written is built in memory: no more than this many bytes of frames.
constexpr int64_t kMaxBuiltBytes = int64_t(1) << 30;

// Built byte by byte, so neither the alignment of p nor the machine's byte order matters: 2C 01 00
// 00 gives 300. The shifts are unsigned because the top byte may reach the sign bit.
int32_t ReadLE32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

void WriteLE32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}

}  // namespace

CVideoFile::CVideoFile(int frameCount, int width, int height) {
    const int64_t bytes = int64_t(frameCount) * width * height * 2;
    // Refused sizes leave the members at their defaults, an empty video. At 640 x 480 a frame
    // takes 614400 bytes, so 1747 frames still fit the limit and 1748 do not.
    if (frameCount < 0 || width < 0 || height < 0 || bytes > kMaxBuiltBytes ||
        (width > 0 && height > 0 && bytes / 2 / width / height != frameCount))
        return;
    m_frameCount = frameCount;
    m_width = width;
    m_height = height;
    if (bytes > 0) m_frames.assign(static_cast<size_t>(bytes), 0);
}

CVideoFile::~CVideoFile() {
    if (m_file) std::fclose(m_file);
}

// Returns false so that Open can log, clean up and leave in one statement. With the sizes at 0,
// later frame requests are refused by their range checks.
bool CVideoFile::Fail(const char* reason) {
    m_lastError = reason;
    CErrorMan::LogFormatted(nullptr, 4, "CVideoFile", "%s%s", reason, m_fileName.c_str());
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_frameCount = m_width = m_height = m_bitsPerPixel = 0;
    m_frames.clear();
    m_frames.shrink_to_fit();
    return false;
}

std::vector<uint8_t> CVideoFile::HeaderBytes() const {
    std::vector<uint8_t> h(kHeaderSize, 0);
    std::memcpy(h.data(), kSignature, std::strlen(kSignature));  // then zeros to byte 19
    // These offsets must match the ones Open reads.
    WriteLE32(&h[20], m_frameCount);
    WriteLE32(&h[24], m_width);
    WriteLE32(&h[28], m_height);
    WriteLE32(&h[32], m_bitsPerPixel);
    return h;
}

// Drops whatever was open before, so one object can be opened repeatedly. The header's sizes are
// stored before they are checked, and Fail sets them back to 0.
bool CVideoFile::Open(int loadMode, const char* fileName) {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_frames.clear();
    m_fileName = fileName ? fileName : "";
    m_lastError.clear();

    const int64_t fileSize = pf::FileSize(m_fileName);
    m_file = fileSize >= 0 ? pf::OpenFile(m_fileName, "rb") : nullptr;
    if (!m_file) return Fail("CreateFile failure");

    // A file shorter than the header opens with what it holds; the rest reads as zero.
    uint8_t header[kHeaderSize] = {};
    // A short read is an error only if the stream reports one. A 20-byte file thus gives sizes of
    // 0: it opens as an empty stream, while preloading it fails.
    const size_t got = std::fread(header, 1, kHeaderSize, m_file);
    if (got < kHeaderSize && std::ferror(m_file)) return Fail("Error: ReadFile failure");
    m_frameCount = ReadLE32(&header[20]);
    m_width = ReadLE32(&header[24]);
    m_height = ReadLE32(&header[28]);
    m_bitsPerPixel = ReadLE32(&header[32]);

    if (loadMode != LOAD_PRELOAD && loadMode != LOAD_STREAM) return Fail("Invalid Load Mode");
    // The sizes must describe frames the file holds: no negative size, no product that
    // overflows, no frame past the end of the file.
    if (m_frameCount < 0 || m_width < 0 || m_height < 0) return Fail("Error: negative size in header");
    // Two non-negative 32-bit sizes times 2 still fit in 64 bits.
    const int64_t frameBytes = int64_t(m_width) * m_height * 2;
    // The length check below skips frames of 0 bytes, so a count without a size must be refused
    // here.
    if (m_frameCount > 0 && frameBytes == 0) return Fail("Error: frames of no size");
    // Keeps GetFrameSize, which multiplies in int, from overflowing.
    if (frameBytes > INT32_MAX) return Fail("Error: frame size in header too large");
    const int64_t available = fileSize - static_cast<int64_t>(got);
    // Dividing avoids a product that could overflow. With 100 x 100 frames of 20000 bytes, a file
    // of 60036 bytes holds 3 frames, and a header that says 4 is refused.
    if (frameBytes > 0 && m_frameCount > available / frameBytes)
        return Fail("Error: file shorter than its header says");
    const int64_t totalBytes = frameBytes * m_frameCount;

    if (loadMode == LOAD_PRELOAD) {
        if (totalBytes == 0) return Fail("InitPreload failure");
        m_frames.resize(static_cast<size_t>(totalBytes));
        const size_t read = std::fread(m_frames.data(), 1, m_frames.size(), m_file);
        const bool closed = std::fclose(m_file) == 0;
        // Cleared before the result is checked, because Fail would close the file a second time. A
        // null m_file also marks the frames as held in memory.
        m_file = nullptr;
        if (read != m_frames.size() || !closed) return Fail("InitPreload failure");
        return true;
    }
    // Streaming needs room for one frame, which FrameSource fills again at each request.
    if (totalBytes > 0) m_frames.assign(static_cast<size_t>(frameBytes), 0);
    return true;
}

bool CVideoFile::Write(const char* fileName) {
    const std::string name = fileName ? fileName : "";
    std::vector<uint8_t> bytes = HeaderBytes();
    const size_t total = static_cast<size_t>(int64_t(m_frameCount) * GetFrameSize());
    // A streamed video of two or more frames is refused here, since its buffer holds only one.
    // Errors in Write do not go through Fail, which would throw away the frames just built.
    if (m_frames.size() < total) {
        m_lastError = "Error: WriteFile failure";
        CErrorMan::LogFormatted(nullptr, 4, "CVideoFile", "%s%s", m_lastError.c_str(), name.c_str());
        return false;
    }
    bytes.insert(bytes.end(), m_frames.begin(), m_frames.begin() + static_cast<std::ptrdiff_t>(total));
    if (!pf::WriteFileAtomic(name, bytes.data(), bytes.size())) {
        m_lastError = "CreateFile failure";
        CErrorMan::LogFormatted(nullptr, 4, "CVideoFile", "%s%s", m_lastError.c_str(), name.c_str());
        return false;
    }
    m_lastError.clear();
    return true;
}

uint16_t* CVideoFile::GetFramePixels(int frame) {
    // Refused while streaming, where the buffer holds whichever frame was read last.
    if (frame < 0 || frame >= m_frameCount || m_file) return nullptr;
    const size_t offset = static_cast<size_t>(frame) * static_cast<size_t>(GetFrameSize());
    if (offset + static_cast<size_t>(GetFrameSize()) > m_frames.size()) return nullptr;
    return reinterpret_cast<uint16_t*>(m_frames.data() + offset);
}

// The callers have checked the frame number. The pointer leads into m_frames, so it must be used
// before the next streamed read or Open.
const uint8_t* CVideoFile::FrameSource(int frame) {
    const size_t frameBytes = static_cast<size_t>(GetFrameSize());
    if (!m_file) {
        const size_t offset = static_cast<size_t>(frame) * frameBytes;
        return offset + frameBytes <= m_frames.size() ? m_frames.data() + offset : nullptr;
    }
    if (frameBytes == 0 || m_frames.size() < frameBytes) return nullptr;
    // A short read (the file changed under us) shows black, not the previous frame.
    size_t got = 0;
    // Frames follow the header without gaps: frame 3 of a 100 x 100 video starts at 36 + 3 * 20000
    // = 60036. A failed seek leaves got at 0, and the whole frame turns black.
    if (std::fseek(m_file, static_cast<long>(kHeaderSize + int64_t(frame) * int64_t(frameBytes)), SEEK_SET) ==
        0)
        got = std::fread(m_frames.data(), 1, frameBytes, m_file);
    std::memset(m_frames.data() + got, 0, frameBytes - got);
    return m_frames.data();
}

bool CVideoFile::GetFrame(int frame, uint16_t* destination, unsigned destinationBytes, int destinationPitch,
                          int pixelMode) {
    if (frame < 0 || frame >= m_frameCount || !destination) return false;
    if (destinationBytes < static_cast<unsigned>(GetFrameSize())) return false;
    // Rows at the given pitch must fit too: a pitch narrower than a row would overlap them.
    if (m_height > 0 && (destinationPitch < m_width * 2 ||
                         int64_t(m_height - 1) * destinationPitch + m_width * 2 > int64_t(destinationBytes)))
        return false;
    return GetFrameClipped(frame, destination, m_width, m_height, destinationPitch, pixelMode);
}

// Takes no buffer size, so the caller must provide destHeight rows of destWidth pixels at the
// given pitch.
bool CVideoFile::GetFrameClipped(int frame, uint16_t* destination, int destWidth, int destHeight,
                                 int destinationPitch, int pixelMode) {
    if (frame < 0 || frame >= m_frameCount || !destination || destWidth < 0 || destHeight < 0) return false;
    const uint8_t* source = FrameSource(frame);
    if (!source) return false;
    const int rows = std::min<int>(m_height, destHeight);
    const int cols = std::min<int>(m_width, destWidth);
    auto* out = reinterpret_cast<uint8_t*>(destination);
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = source + static_cast<size_t>(y) * m_width * 2;
        auto* row = reinterpret_cast<uint16_t*>(out + static_cast<ptrdiff_t>(y) * destinationPitch);
        if (pixelMode == PIXELS_565) {
            std::memcpy(row, in, static_cast<size_t>(cols) * 2);
        } else {
            // Each pixel is put together from its low and high byte before conversion; full red
            // 0xF800 becomes 0x7C00.
            for (int x = 0; x < cols; ++x)
                row[x] = To555(static_cast<uint16_t>(in[2 * x] | in[2 * x + 1] << 8));
        }
    }
    return true;
}
