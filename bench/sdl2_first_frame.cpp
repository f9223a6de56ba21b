// The baseline of bench_startup: the least a program on the game's SDL2 set-up does before its
// first frame. It opens the same kind of window (the dummy driver unless SDL_VIDEODRIVER names
// another) and the same audio output (22050 Hz, 16-bit stereo, 512-frame blocks, silence),
// fills its window surface, presents it and saves that frame to the file given the way the
// game's scripted screenshot saves its first frame, so that both runs end at the same kind of
// point: the presented picture read back as 8-bit RGB, a PNG of it (no row filter, zlib level 6)
// written under a temporary name, flushed to disk and renamed into place. Then it exits.
//
//   sdl2_first_frame <frame.png> [width height]
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

void Put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void Chunk(std::vector<unsigned char>& png, const char* type, const std::vector<unsigned char>& data) {
    Put32(png, static_cast<uint32_t>(data.size()));
    const size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(png.size() - typeAt));
    Put32(png, static_cast<uint32_t>(crc));
}

// The surface as the rows of an RGB PNG, each led by its filter byte (none), compressed.
bool EncodePng(SDL_Surface* surface, std::vector<unsigned char>& png) {
    if (SDL_LockSurface(surface) != 0) return false;
    const size_t rowBytes = static_cast<size_t>(surface->w) * 3;
    std::vector<unsigned char> raw;
    raw.reserve((rowBytes + 1) * surface->h);
    const SDL_PixelFormat* f = surface->format;
    for (int y = 0; y < surface->h; ++y) {
        raw.push_back(0);
        const auto* row =
            static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            Uint32 px = 0;
            std::memcpy(&px, row + static_cast<size_t>(x) * f->BytesPerPixel, f->BytesPerPixel);
            Uint8 r, g, b;
            SDL_GetRGB(px, f, &r, &g, &b);
            raw.insert(raw.end(), {r, g, b});
        }
    }
    SDL_UnlockSurface(surface);
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    Put32(ihdr, static_cast<uint32_t>(surface->w));
    Put32(ihdr, static_cast<uint32_t>(surface->h));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", {});
    return true;
}

bool WriteReplacing(const std::string& path, const std::vector<unsigned char>& bytes) {
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    // Made afresh, never opened as found: a link or a FIFO at the name fails the write.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <frame.png> [width height]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[2]) : 640;
    const int height = argc > 3 ? std::atoi(argv[3]) : 480;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Zibo Skarvel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_SHOWN);
    SDL_AudioSpec want{}, have{};
    want.freq = 22050;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = Silence;
    const SDL_AudioDeviceID audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!window || !audio || !surface) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(audio, 0);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x40, 0x80));
    SDL_UpdateWindowSurface(window);
    std::vector<unsigned char> png;
    const bool saved = EncodePng(surface, png) && WriteReplacing(argv[1], png);
    SDL_CloseAudioDevice(audio);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return saved ? 0 : 1;
}
