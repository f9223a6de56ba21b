// "video-info FILE": a game video's size and frame count ("width, height, frames"), then one
// line per frame: "index, CRC-32 of the frame's pixel bytes as stored" in 8 hex digits. A file
// the game would refuse is reported as refused (exit status 1).
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "media/VideoFile.h"

namespace {

int RunVideoInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    CVideoFile video(0, 0, 0);
    if (!video.Open(CVideoFile::LOAD_STREAM, args[0].c_str())) {
        std::fprintf(stderr, "video-info: '%s' is refused: %s\n", args[0].c_str(),
                     video.GetLastError().c_str());
        return 1;
    }
    std::printf("%d, %d, %d\n", video.GetWidth(), video.GetHeight(), video.GetFrameCount());
    const int w = video.GetWidth(), h = video.GetHeight();
    // The header of a video without frames may name any size: nothing is allocated for it.
    std::vector<uint16_t> frame(video.GetFrameCount() > 0 ? static_cast<size_t>(w) * h : 0);
    for (int f = 0; f < video.GetFrameCount(); ++f) {
        // Copied unchanged (5-6-5), so the bytes are those of the file.
        if (!video.GetFrame(f, frame.data(), static_cast<unsigned>(frame.size() * 2), w * 2,
                            CVideoFile::PIXELS_565)) {
            std::fprintf(stderr, "video-info: frame %d cannot be read\n", f);
            return 1;
        }
        std::vector<uint8_t> bytes;
        bytes.reserve(frame.size() * 2);
        for (uint16_t p : frame)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)});
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
        std::printf("%d, %08lx\n", f, static_cast<unsigned long>(crc));
    }
    return 0;
}

constexpr const char* kHelp =
    "  FILE    a game video (\"ZANK_VIDEO 1\")\n"
    "\nOutput: first WIDTH, HEIGHT, FRAMES, then one line per frame: its index and the CRC-32 of\n"
    "its pixel bytes as stored (8 hexadecimal digits). A file the game would refuse is reported as\n"
    "refused (exit status 1).\n"
    "\nExample:\n"
    "  $ skarvel-res video-info videos/taunts/taunt_10.mvd\n"
    "  100, 100, 59\n"
    "  0, bd483a89\n";

const skarvelres::SubcommandRegistrar g_videoInfo({"video-info", "video-info FILE",
                                                   "size, frame count and frame checksums of a game video",
                                                   kHelp, RunVideoInfo});

}  // namespace
