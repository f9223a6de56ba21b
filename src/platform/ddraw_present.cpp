// Presentation of the front buffer through SDL, and the frame pacing that stands in for the
// display's vertical blank: the game counts time in frames and relies on about 60 of them a
// second.
#include "platform/ddraw.h"

#include <SDL.h>

#include <chrono>
#include <thread>

namespace pf {

struct Presenter {
    std::chrono::steady_clock::time_point next{};
    bool started = false;
};

Presenter* CreatePresenter()
{
    return new Presenter();
}

void DestroyPresenter(Presenter* presenter)
{
    delete presenter;
}

namespace {

void Pace(Presenter* p)
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::nanoseconds(1000000000LL / 60);
    const auto now = clock::now();
    if (!p->started || now > p->next + period) {
        // First frame, or we fell more than a frame behind: start counting again from now
        // instead of hurrying to catch up.
        p->started = true;
        p->next = now + period;
        return;
    }
    if (now < p->next)
        std::this_thread::sleep_until(p->next);
    p->next += period;
}

void Blit(SDL_Window* window, const Surface* front)
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    const PixelFormat& f = front->Format();
    Uint32 sdlFormat = 0;
    if (f.rgbBitCount == 16 && f.rBitMask == 0xF800)
        sdlFormat = SDL_PIXELFORMAT_RGB565;
    else if (f.rgbBitCount == 16 && f.rBitMask == 0x7C00)
        sdlFormat = SDL_PIXELFORMAT_RGB555;
    else
        return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(front->Bits()), static_cast<int>(front->Width()),
        static_cast<int>(front->Height()), 16, front->Pitch(), sdlFormat);
    if (!source)
        return;
    const int sw = static_cast<int>(front->Width()), sh = static_cast<int>(front->Height());
    if (target->w == sw && target->h == sh) {
        SDL_BlitSurface(source, nullptr, target, nullptr);
    } else {
        // Scaled to the window (the desktop in full screen), keeping the aspect ratio.
        SDL_Rect dst;
        if (static_cast<int64_t>(target->w) * sh <= static_cast<int64_t>(target->h) * sw) {
            dst.w = target->w;
            dst.h = static_cast<int>(static_cast<int64_t>(target->w) * sh / sw);
        } else {
            dst.h = target->h;
            dst.w = static_cast<int>(static_cast<int64_t>(target->h) * sw / sh);
        }
        dst.x = (target->w - dst.w) / 2;
        dst.y = (target->h - dst.h) / 2;
        if (dst.x > 0 || dst.y > 0)
            SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        SDL_BlitScaled(source, nullptr, target, &dst);
    }
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window);
}

}  // namespace

bool WindowClientSize(SDL_Window* window, uint32_t* width, uint32_t* height)
{
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0)
        return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

void PresentSurface(Presenter* presenter, SDL_Window* window, const Surface* front, bool pace)
{
    if (window)
        Blit(window, front);
    if (pace && presenter && FlipPacing())
        Pace(presenter);
}

}  // namespace pf
