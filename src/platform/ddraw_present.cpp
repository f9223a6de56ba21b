// Presentation of the front buffer through SDL, and the frame pacing that stands in for the
// display's vertical blank: the game counts time in frames and relies on about 60 of them a
// second.
#include "platform/ddraw.h"
#include "platform/window.h"

#include <SDL.h>

#include <bit>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

namespace pf {

struct Presenter {
    std::chrono::steady_clock::time_point next{};
    bool started = false;
    std::vector<uint32_t> staging;  // the front buffer in 32-bit XRGB, converted once a frame
    SDL_Surface* source = nullptr;  // staging seen as an SDL surface, kept while its size holds
};

Presenter* CreatePresenter()
{
    return new Presenter();
}

void DestroyPresenter(Presenter* presenter)
{
    if (presenter && presenter->source)
        SDL_FreeSurface(presenter->source);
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

// XRGB8888 of every 16-bit value of one format, widened with rounding: SDL's own
// 16-to-32-bit blits only shift, which shows everything up to 7 steps darker than the game
// drew it.
const std::vector<uint32_t>& WideningTable(const PixelFormat& f)
{
    static std::vector<uint32_t> rgb565, rgb555;
    std::vector<uint32_t>& table = f.rBitMask == 0xF800 ? rgb565 : rgb555;
    if (table.empty()) {
        table.resize(65536);
        for (uint32_t v = 0; v < 65536; ++v)
            table[v] = (uint32_t{WidenChannel(v, f.rBitMask)} << 16) |
                       (uint32_t{WidenChannel(v, f.gBitMask)} << 8) | WidenChannel(v, f.bBitMask);
    }
    return table;
}

void Blit(Presenter* presenter, SDL_Window* window, const Surface* front)
{
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return;
    const PixelFormat& f = front->Format();
    if (f.rgbBitCount != 16 || (f.rBitMask != 0xF800 && f.rBitMask != 0x7C00))
        return;
    const int sw = static_cast<int>(front->Width()), sh = static_cast<int>(front->Height());
    const std::vector<uint32_t>& table = WideningTable(f);
    std::vector<uint32_t>& staging = presenter->staging;
    SDL_Surface*& source = presenter->source;
    if (staging.size() != static_cast<size_t>(sw) * sh || !source || source->w != sw || source->h != sh) {
        if (source)
            SDL_FreeSurface(source);
        staging.assign(static_cast<size_t>(sw) * sh, 0);
        source = SDL_CreateRGBSurfaceWithFormatFrom(staging.data(), sw, sh, 32, sw * 4,
                                                    SDL_PIXELFORMAT_RGB888);
        if (!source)
            return;
    }
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(front->Bits() +
                                                            static_cast<ptrdiff_t>(y) * front->Pitch());
        uint32_t* out = staging.data() + static_cast<size_t>(y) * sw;
        for (int x = 0; x < sw; ++x)
            out[x] = table[row[x]];
    }
    // Scaled to the window (the desktop in full screen), keeping the aspect ratio.
    SDL_Rect dst{0, 0, sw, sh};
    if (target->w != sw || target->h != sh) {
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
    }
    if (dst.w == sw && dst.h == sh)
        SDL_BlitSurface(source, nullptr, target, &dst);
    else
        SDL_BlitScaled(source, nullptr, target, &dst);
    SDL_UpdateWindowSurface(window);
    if (Window* w = FromSDLWindow(window))
        w->SetPresentedArea(sw, sh, dst.x, dst.y, dst.w, dst.h);
}

}  // namespace

uint8_t WidenChannel(uint32_t pixel, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255u + max / 2) / max);
}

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
    if (window && presenter)
        Blit(presenter, window, front);
    if (pace && presenter && FlipPacing())
        Pace(presenter);
}

}  // namespace pf
