#pragma once
// AVI files (and anything else FFmpeg reads) played into 16-bit surfaces: the stand-in for the
// streaming video service the game's video player was written against.
//
// A Stream is opened from a file (or, for fuzzing, from bytes in memory). It reports the video's
// size, duration and frame time, and its frame count as duration / frame time. After Start,
// each PresentNext decodes the next frame, waits on the installed clock (platform/clock.h) until
// that frame is due (start time + its presentation time), then converts it into the top-left
// corner of a 16-bit surface (5-6-5 or 5-5-5, as the surface is). A late frame is shown at once,
// never dropped. So a caller that presents one frame per game update runs at the video's rate.
//
// Sound: the file's first audio stream, decoded and resampled to 16-bit stereo at the sink's rate,
// goes to the AudioSink given to SetAudioSink as it is decoded; without a sink it is skipped.
//
// Damaged files are refused at Open or end the stream (Result::Error) at the frame that fails.
// No frame is larger than the target surface: such a video is refused by Present (Error).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Surface;

namespace avi {

// Where a video's sound goes (our mixer). Frames are interleaved 16-bit stereo.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual int SampleRate() const = 0;
    virtual void Queue(const int16_t* stereoFrames, size_t frameCount) = 0;
};

class Stream {
public:
    enum class Result { Presented, EndOfStream, Error };

    // Null (reason in *error) when the file cannot be opened, holds no video stream, or its
    // frame time or size cannot be worked out.
    static std::unique_ptr<Stream> OpenFile(const std::string& path, std::string* error = nullptr);
    // The same from bytes (copied).
    static std::unique_ptr<Stream> OpenMemory(const uint8_t* bytes, size_t size,
                                              std::string* error = nullptr);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    int Width() const;
    int Height() const;
    // In microseconds; the frame time is never 0.
    int64_t DurationUs() const;
    int64_t FrameTimeUs() const;
    // Duration / frame time, truncated.
    int FrameCount() const;
    bool HasAudio() const;

    // Back to the first frame; the clock for pacing starts now. False when the file cannot be
    // rewound.
    bool Start();
    // The next frame into the target (see above). With pace false the frame is not waited for.
    Result PresentNext(Surface* target, bool pace = true);
    // Frames presented since Start.
    int PresentedCount() const;

    void SetAudioSink(AudioSink* sink);  // the caller keeps ownership; null: no sound

private:
    struct Impl;
    explicit Stream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Writes an AVI file (MPEG-4 Part 2 video at the given frame rate, and, when audio is given,
// 16-bit mono PCM at audioRate) from RGB frames (r, g, b bytes, top row first). The output is
// the same for the same input. False (reason in *error) on any failure; nothing is left behind.
struct AviWriteOptions {
    int width = 0;
    int height = 0;
    int framesPerSecond = 25;
    int quality = 4;  // the encoder's fixed quantiser, 2 (best) to 31
    int audioRate = 22050;
};
bool WriteAvi(const std::string& path, const AviWriteOptions& options,
              const std::vector<std::vector<uint8_t>>& rgbFrames, const std::vector<int16_t>& monoAudio,
              std::string* error = nullptr);

}  // namespace avi
}  // namespace pf
