#pragma once
// The game's own video container, "ZANK_VIDEO 1": a 36-byte header (signature, frame count,
// width, height, bits per pixel) followed by uncompressed 16-bit 5-6-5 frames, top row first,
// back to back. The taunt clips of the race display and the help presenter are stored this way.
// A file is read whole (preload) or kept open with one frame read at a time (streaming); the
// game never writes one, the content tools do.
//
// Every size in the header is checked against the file before anything is allocated: negative
// sizes, sizes whose product overflows, and frames the file does not hold are refused at Open
// rather than read past.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CVideoFile {
public:
    static constexpr int kHeaderSize = 36;
    static constexpr const char* kSignature = "ZANK_VIDEO 1";

    enum { LOAD_PRELOAD = 0, LOAD_STREAM = 1 };
    // GetFrame's pixel modes: 1 copies 5-6-5 unchanged, anything else converts to 5-5-5.
    enum { PIXELS_555 = 0, PIXELS_565 = 1 };

    // A video of that many frames to be written (all pixels 0); 0, 0, 0 for one to be opened.
    // Negative sizes, or sizes too large to hold in memory, make an empty video.
    CVideoFile(int frameCount, int width, int height);
    virtual ~CVideoFile();
    CVideoFile(const CVideoFile&) = delete;
    CVideoFile& operator=(const CVideoFile&) = delete;

    // False (frame count 0, reason in GetLastError) when the file cannot be opened or read, the
    // load mode is not 0 or 1, or the header promises what the file does not hold.
    bool Open(int loadMode, const char* fileName);
    // Writes the header and every frame, through a temporary file renamed over the target.
    bool Write(const char* fileName);

    // Copies frame `frame` into a destination of destinationBytes bytes whose rows lie
    // destinationPitch bytes apart. False for a frame outside 0..count-1, a null destination, or
    // one too small for the whole frame at that pitch. A streaming read that comes up short
    // leaves the missing pixels 0.
    bool GetFrame(int frame, uint16_t* destination, unsigned destinationBytes, int destinationPitch,
                  int pixelMode);
    // The same into the top-left corner of a destination of destWidth x destHeight pixels: only
    // the part of the frame that fits is copied.
    bool GetFrameClipped(int frame, uint16_t* destination, int destWidth, int destHeight,
                         int destinationPitch, int pixelMode);

    int32_t GetFrameCount() const { return m_frameCount; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetBitsPerPixel() const { return m_bitsPerPixel; }
    std::string GetFileName() const { return m_fileName; }
    int GetFrameSize() const { return m_width * m_height * 2; }
    bool IsStreaming() const { return m_file != nullptr; }

    // The pixels of a frame of a video being built (or preloaded), row by row; null outside.
    uint16_t* GetFramePixels(int frame);
    // Why the last Open or Write failed ("CreateFile failure", "Invalid Load Mode", ...).
    const std::string& GetLastError() const { return m_lastError; }

    // The 36 header bytes as stored.
    std::vector<uint8_t> HeaderBytes() const;

    // 5-6-5 to 5-5-5: the lowest green bit is dropped.
    static uint16_t To555(uint16_t p) { return static_cast<uint16_t>(((p >> 1) & 0x7FE0) | (p & 0x001F)); }

private:
    bool Fail(const char* reason);
    const uint8_t* FrameSource(int frame);

    int32_t m_frameCount = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_bitsPerPixel = 16;
    std::vector<uint8_t> m_frames;  // every frame (preload, writing) or one (streaming)
    std::FILE* m_file = nullptr;    // streaming only
    std::string m_fileName;
    std::string m_lastError;
};
