// The baseline of bench_startup: the least a program on the game's SDL2 set-up does before its
// first frame. It opens the same kind of window (the dummy driver unless SDL_VIDEODRIVER names
// another) and the same audio output (22050 Hz, 16-bit stereo, 512-frame blocks, silence),
// fills its window surface, presents it, saves that frame to the file given (as the game saves
// its first frame's screenshot) and exits.
//
//   sdl2_first_frame <frame.bmp> [width height]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Silence(void*, Uint8* stream, int length) { std::memset(stream, 0, static_cast<size_t>(length)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <frame.bmp> [width height]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[2]) : 640;
    const int height = argc > 3 ? std::atoi(argv[3]) : 480;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Zibo Skarvel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                          height, SDL_WINDOW_SHOWN);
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
    const int saved = SDL_SaveBMP(surface, argv[1]);
    SDL_CloseAudioDevice(audio);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return saved == 0 ? 0 : 1;
}
