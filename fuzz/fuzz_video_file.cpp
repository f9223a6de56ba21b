// The game's video reader on any bytes: opened both ways, every frame copied in both layouts.
// Seeds: the content set's videos (videos/taunts/*.mvd, videos/help/presenter.mvd).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "media/VideoFile.h"

// Writes the input to a temporary file and decodes it preloaded, then streamed; the process ID in
// the name keeps fuzzers running in parallel off each other's file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/skarvel-fuzz-video-" + std::to_string(::getpid()) + ".mvd";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    for (int mode : {CVideoFile::LOAD_PRELOAD, CVideoFile::LOAD_STREAM}) {
        CVideoFile video(0, 0, 0);
        if (!video.Open(mode, path.c_str()) || video.GetFrameCount() == 0) continue;
        const int w = video.GetWidth(), h = video.GetHeight();
        // The extra pixel keeps the buffer non-empty when a side is 0.
        std::vector<uint16_t> frame(static_cast<size_t>(w) * h + 1);
        // Starts one before the first frame and ends one past the last: 3 frames give -1 to 3. The
        // limit of 64 bounds the time per input.
        for (int f = -1; f <= video.GetFrameCount() && f < 64; ++f) {
            video.GetFrame(f, frame.data(), static_cast<unsigned>(frame.size() * 2), w * 2,
                           CVideoFile::PIXELS_565);
            video.GetFrameClipped(f, frame.data(), w / 2, h + 1, w * 2, CVideoFile::PIXELS_555);
        }
    }
    std::remove(path.c_str());
    return 0;
}
