// Presentation of the front buffer through SDL, and the frame pacing that stands in for the
// display's vertical blank: the game counts time in frames and relies on about 60 of them a
// second.
#include "platform/ddraw.h"
#include "platform/window.h"

#include <SDL.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace pf {

struct Presenter {
    std::chrono::steady_clock::time_point next{};
    bool started = false;
    // The front buffer in 32-bit XRGB, for a window of another size or format only.
    std::vector<uint32_t> staging;
    SDL_Surface* source = nullptr;  // staging seen as an SDL surface, kept while its size holds
};

Presenter* CreatePresenter() { return new Presenter(); }

void DestroyPresenter(Presenter* presenter) {
    if (presenter && presenter->source) SDL_FreeSurface(presenter->source);
    delete presenter;
}

namespace {

void Pace(Presenter* p) {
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
    if (now < p->next) std::this_thread::sleep_until(p->next);
    p->next += period;
}

// One 16-bit pixel (RGB565, or 555 with is555) to XRGB8888, each channel widened with rounding
// (v * 255 / max, to nearest): SDL's own 16-to-32-bit blits only shift, which shows everything up
// to 7 steps darker than the game drew it. (v * 527 + 23) >> 6 and (v * 259 + 33) >> 6 are that
// rounding for every 5- and 6-bit value, in 16-bit arithmetic. Inlined into each row loop so that
// the AVX ones keep their own instruction encoding (see WidenRowAvx2).
[[gnu::always_inline]] inline uint32_t WidenPixel(uint32_t v, bool is555) {
    const uint32_t r = is555 ? (v >> 10) & 0x1F : v >> 11;
    const uint32_t g = is555 ? (v >> 5) & 0x1F : (v >> 5) & 0x3F;
    const uint32_t b = v & 0x1F;
    const uint32_t r8 = (r * 527 + 23) >> 6, b8 = (b * 527 + 23) >> 6;
    const uint32_t g8 = is555 ? (g * 527 + 23) >> 6 : (g * 259 + 33) >> 6;
    return 0xFF000000u | (r8 << 16) | (g8 << 8) | b8;
}

// One row of 16-bit pixels widened by WidenPixel.
void WidenRowPortable(const uint16_t* src, uint32_t* dst, int n, bool is555) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i m5 = _mm_set1_epi16(0x1F), m6 = _mm_set1_epi16(is555 ? 0x1F : 0x3F);
    const __m128i k5 = _mm_set1_epi16(527), a5 = _mm_set1_epi16(23);
    const __m128i kg = _mm_set1_epi16(is555 ? 527 : 259), ag = _mm_set1_epi16(is555 ? 23 : 33);
    const __m128i alpha = _mm_set1_epi16(static_cast<short>(0xFF00));
    const int rShift = is555 ? 10 : 11, gShift = 5;
    for (; x + 8 <= n; x += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i r5 = _mm_and_si128(_mm_srli_epi16(p, rShift), m5);
        const __m128i g6 = _mm_and_si128(_mm_srli_epi16(p, gShift), m6);
        const __m128i b5 = _mm_and_si128(p, m5);
        const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(r5, k5), a5), 6);
        const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(g6, kg), ag), 6);
        const __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(b5, k5), a5), 6);
        // Words G:B and A:R, then interleaved into B, G, R, A bytes.
        const __m128i gb = _mm_or_si128(_mm_slli_epi16(g, 8), b);
        const __m128i ar = _mm_or_si128(alpha, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_unpacklo_epi16(gb, ar));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x + 4), _mm_unpackhi_epi16(gb, ar));
    }
#endif
    for (; x < n; ++x) dst[x] = WidenPixel(src[x], is555);
}

#if defined(__x86_64__) && defined(__GNUC__)
// WidenRowPortable sixteen pixels at a time, where the processor has AVX2, with streaming stores
// from the first pixel whose place is 32-byte aligned: the window's pixels are only written here.
// Ordinary stores (with a 32-pixel AVX-512 loop) were measured too: they leave the 1.9 MB frame
// in the shared cache, where a real window's server would read it back, and cut the widening's
// own time by 40%, but the scene's pass of the next frame lost about as much, its rows and
// textures pushed out of the core's cache, so the frame came out no faster.
// The row's ends are done here pixel by pixel rather than by calling WidenRowPortable: its SSE
// code after this function's AVX code costs a state change each time (gcc keeps the upper halves
// of the registers alive across a call to a function of the same file, so it cannot clear them
// first).
__attribute__((target("avx2"))) void WidenRowAvx2(const uint16_t* src, uint32_t* dst, int n, bool is555) {
    const __m256i m5 = _mm256_set1_epi16(0x1F), m6 = _mm256_set1_epi16(is555 ? 0x1F : 0x3F);
    const __m256i k5 = _mm256_set1_epi16(527), a5 = _mm256_set1_epi16(23);
    const __m256i kg = _mm256_set1_epi16(is555 ? 527 : 259), ag = _mm256_set1_epi16(is555 ? 23 : 33);
    const __m256i alpha = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m128i rShift = _mm_cvtsi32_si128(is555 ? 10 : 11);
    int x = std::min(n, static_cast<int>(((32 - (reinterpret_cast<uintptr_t>(dst) & 31)) & 31) / 4));
    if (reinterpret_cast<uintptr_t>(dst) & 3) x = n;  // not even pixel-aligned: pixel by pixel
    for (int i = 0; i < x; ++i) dst[i] = WidenPixel(src[i], is555);
    for (; x + 16 <= n; x += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
        const __m256i r5 = _mm256_and_si256(_mm256_srl_epi16(p, rShift), m5);
        const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(p, 5), m6);
        const __m256i b5 = _mm256_and_si256(p, m5);
        const __m256i r = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r5, k5), a5), 6);
        const __m256i g = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g6, kg), ag), 6);
        const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b5, k5), a5), 6);
        const __m256i gb = _mm256_or_si256(_mm256_slli_epi16(g, 8), b);
        const __m256i ar = _mm256_or_si256(alpha, r);
        // Unpacking works within 128-bit halves: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i lo = _mm256_unpacklo_epi16(gb, ar), hi = _mm256_unpackhi_epi16(gb, ar);
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    for (; x < n; ++x) dst[x] = WidenPixel(src[x], is555);
}
#endif

using WidenRowFn = void (*)(const uint16_t*, uint32_t*, int, bool);

// The row loop of a set, null where the processor lacks it.
WidenRowFn WidenLoopsRow(WidenLoops loops) {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    switch (loops) {
    case WidenLoops::Best: return avx2 ? &WidenRowAvx2 : &WidenRowPortable;
    case WidenLoops::Avx2: return avx2 ? &WidenRowAvx2 : nullptr;
    case WidenLoops::Portable: return &WidenRowPortable;
    }
    return nullptr;
#else
    return loops == WidenLoops::Best || loops == WidenLoops::Portable ? &WidenRowPortable : nullptr;
#endif
}

// The front buffer widened into 32-bit rows at out (pitch in bytes).
void WidenFrame(const Surface* front, uint8_t* out, int pitch) {
    const bool is555 = front->Format().rBitMask == 0x7C00;
    const int sw = static_cast<int>(front->Width()), sh = static_cast<int>(front->Height());
    const WidenRowFn row = WidenLoopsRow(WidenLoops::Best);
    for (int y = 0; y < sh; ++y)
        row(reinterpret_cast<const uint16_t*>(front->Bits() + static_cast<ptrdiff_t>(y) * front->Pitch()),
            reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(y) * pitch), sw, is555);
#if defined(__x86_64__) && defined(__GNUC__)
    _mm_sfence();  // the AVX2 rows' streaming stores are seen before the frame is handed on
#endif
}

void Blit(Presenter* presenter, SDL_Window* window, const Surface* front) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const PixelFormat& f = front->Format();
    if (f.rgbBitCount != 16 || (f.rBitMask != 0xF800 && f.rBitMask != 0x7C00)) return;
    const int sw = static_cast<int>(front->Width()), sh = static_cast<int>(front->Height());
    // At the window's own size and in its 32-bit format, straight into the window's pixels.
    const uint32_t wf = target->format->format;
    if (target->w == sw && target->h == sh &&
        (wf == SDL_PIXELFORMAT_RGB888 || wf == SDL_PIXELFORMAT_ARGB8888)) {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        WidenFrame(front, static_cast<uint8_t*>(target->pixels), target->pitch);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
        SDL_UpdateWindowSurface(window);
        if (Window* w = FromSDLWindow(window)) w->SetPresentedArea(sw, sh, 0, 0, sw, sh);
        return;
    }
    std::vector<uint32_t>& staging = presenter->staging;
    SDL_Surface*& source = presenter->source;
    if (staging.size() != static_cast<size_t>(sw) * sh || !source || source->w != sw || source->h != sh) {
        if (source) SDL_FreeSurface(source);
        staging.assign(static_cast<size_t>(sw) * sh, 0);
        source =
            SDL_CreateRGBSurfaceWithFormatFrom(staging.data(), sw, sh, 32, sw * 4, SDL_PIXELFORMAT_RGB888);
        if (!source) return;
    }
    WidenFrame(front, reinterpret_cast<uint8_t*>(staging.data()), sw * 4);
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
        if (dst.x > 0 || dst.y > 0) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    }
    if (dst.w == sw && dst.h == sh)
        SDL_BlitSurface(source, nullptr, target, &dst);
    else
        SDL_BlitScaled(source, nullptr, target, &dst);
    SDL_UpdateWindowSurface(window);
    if (Window* w = FromSDLWindow(window)) w->SetPresentedArea(sw, sh, dst.x, dst.y, dst.w, dst.h);
}

}  // namespace

bool WidenRow(WidenLoops loops, const uint16_t* src, uint32_t* dst, int n, bool is555) {
    const WidenRowFn row = WidenLoopsRow(loops);
    if (!row) return false;
    row(src, dst, n, is555);
    return true;
}

uint8_t WidenChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const uint32_t v = (pixel & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return static_cast<uint8_t>((static_cast<uint64_t>(v) * 255u + max / 2) / max);
}

bool WindowClientSize(SDL_Window* window, uint32_t* width, uint32_t* height) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return false;
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

void PresentSurface(Presenter* presenter, SDL_Window* window, const Surface* front, bool pace) {
    if (window && presenter) Blit(presenter, window, front);
    if (pace && presenter && FlipPacing()) Pace(presenter);
}

}  // namespace pf
