/*
 * Exercises a DirectDraw-style surface layer end to end: creating and locking surfaces, blitting,
 * flipping, presenting to an SDL window, widening 16-bit pixels, reading the pacing settings and
 * dumping a surface as TGA. Most tests share a fixture that makes a DirectDraw object, write known
 * pixels through a lock, run one operation and compare the pixels read back with values computed
 * from the coordinates. Full-screen tests must set the cooperative level and display mode before
 * creating the primary surface, then fetch its back buffer, draw there and flip. The widening and
 * pacing tests call free functions and need no device.
 */
#include "platform/ddraw.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "../support/Surfaces.h"
#include "PlatformRef.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so no test inherits another's DirectDraw
// object. The helpers that use ASSERT return void because the macro leaves the function with a
// bare return.
class DdrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Turned off before anything flips, so the tests do not wait for frame times.
        pf::SetFlipPacing(false);
        // A fatal failure in SetUp makes GoogleTest skip the test body, which is why the tests use
        // dd without checking it.
        ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
    }

    // Returns a raw pointer that callers put straight into a Ref's p. With no format given, the
    // tests rely on getting 16-bit 5-6-5 pixels, the only layout Fill16 and At are used with here.
    pf::Surface* Make(uint32_t w, uint32_t h, const pf::PixelFormat* format = nullptr) {
        return MakeSystemSurface(*dd, w, h, format);
    }

    // Fills a 16-bit surface with value(x, y), walking rows by the pitch the lock reports.
    template <class F>
    static void Fill16(pf::Surface* s, F value) {
        pf::SurfaceDesc d;
        // A failure here leaves Fill16 alone: the calling test carries on with the surface
        // unfilled unless it checks HasFatalFailure itself.
        ASSERT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
        for (uint32_t y = 0; y < d.height; ++y) {
            // The pitch counts bytes and may exceed width * 2, so the row offset is added to a
            // byte pointer before the cast to 16-bit pixels.
            auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch);
            for (uint32_t x = 0; x < d.width; ++x) row[x] = value(x, y);
        }
        s->Unlock(nullptr);
    }

    // Reads through Bits() without taking a lock and without checking bounds, so x and y must lie
    // inside a surface of 16-bit pixels. The address is worked out afresh on each call, which lets
    // the same call read a surface before and after a flip.
    static uint16_t At(pf::Surface* s, uint32_t x, uint32_t y) {
        return reinterpret_cast<const uint16_t*>(s->Bits() + y * s->Pitch())[x];
    }

    // A full-screen flip chain of one back buffer over the window, as the game makes it.
    void MakeFlipChainOn(SDL_Window* window, int w, int h, Ref<pf::Surface>& primary,
                         Ref<pf::Surface>& back) {
        // The mode has to be set before CreateSurface, because the description below gives no
        // width or height: the chain takes its size from the display mode.
        ASSERT_EQ(dd->SetCooperativeLevel(window, pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN), pf::DD_OK);
        ASSERT_EQ(dd->SetDisplayMode(w, h, 16, 0, 0), pf::DD_OK);
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_BACKBUFFERCOUNT;
        desc.backBufferCount = 1;
        desc.caps.caps = pf::DDSCAPS_PRIMARYSURFACE | pf::DDSCAPS_FLIP | pf::DDSCAPS_COMPLEX;
        ASSERT_EQ(dd->CreateSurface(&desc, &primary), pf::DD_OK);
        // The back buffer comes into being with the primary, so it is looked up by its capability
        // and not created separately.
        pf::SurfaceCaps caps;
        caps.caps = pf::DDSCAPS_BACKBUFFER;
        ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), pf::DD_OK);
    }

    // The colour the window shows at (x, y), as {r, g, b}.
    static std::vector<int> Shown(SDL_Surface* shown, int x, int y) {
        // Starts at zero because the copy fills just BytesPerPixel bytes, which may be fewer than
        // four. memcpy also avoids reading a 32-bit value from an address that may not be aligned
        // for it.
        Uint32 v = 0;
        std::memcpy(
            &v, static_cast<uint8_t*>(shown->pixels) + y * shown->pitch + x * shown->format->BytesPerPixel,
            shown->format->BytesPerPixel);
        Uint8 r, g, b;
        SDL_GetRGB(v, shown->format, &r, &g, &b);
        return {r, g, b};
    }

    // As a fixture member it outlives the Refs local to a test body, so surfaces are let go before
    // the object that created them.
    Ref<pf::DirectDraw> dd;
};

TEST_F(DdrawTest, SurfacesDescribeThemselvesAndLockByPitch) {
    Ref<pf::Surface> s;
    s.p = Make(13, 7);
    pf::SurfaceDesc d;
    ASSERT_EQ(s->GetSurfaceDesc(&d), pf::DD_OK);
    EXPECT_EQ(d.width, 13u);
    EXPECT_EQ(d.height, 7u);
    // 13 pixels of 2 bytes need 26 bytes; a larger pitch is allowed because rows may be padded.
    EXPECT_GE(d.pitch, 26);
    EXPECT_EQ(d.pixelFormat.flags, pf::DDPF_RGB);
    EXPECT_EQ(d.pixelFormat.rgbBitCount, 16u);
    EXPECT_EQ(d.pixelFormat.rBitMask, 0xF800u);
    EXPECT_EQ(d.pixelFormat.gBitMask, 0x07E0u);
    EXPECT_EQ(d.pixelFormat.bBitMask, 0x001Fu);
    EXPECT_EQ(s->IsLost(), pf::DD_OK);
    EXPECT_EQ(s->Restore(), pf::DD_OK);

    // A locked rectangle starts at its own first pixel; locks nest.
    Fill16(s, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(y * 100 + x); });
    // Rectangles are left, top, right, bottom, with right and bottom exclusive. This one begins at
    // pixel (3, 2), whose value is 2 * 100 + 3 = 203, and two pitches further down lies (3, 4)
    // with 403. The pitch is therefore the whole surface's stride, not the width of the locked
    // part.
    pf::Rect r{3, 2, 6, 5};
    pf::SurfaceDesc a, b;
    ASSERT_EQ(s->Lock(&r, &a, pf::DDLOCK_READONLY), pf::DD_OK);
    ASSERT_EQ(s->Lock(nullptr, &b, pf::DDLOCK_WAIT), pf::DD_OK);
    EXPECT_EQ(*static_cast<uint16_t*>(a.surface), 203);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(a.surface) + 2 * a.pitch), 403);
    EXPECT_EQ(s->LockCount(), 2);
    EXPECT_EQ(s->Unlock(), pf::DD_OK);
    EXPECT_EQ(s->Unlock(), pf::DD_OK);
    // Two locks were taken, so the third unlock has nothing to match and must report it.
    EXPECT_EQ(s->Unlock(), pf::DDERR_NOTLOCKED);

    // Rectangles reaching outside are refused.
    for (pf::Rect bad : {pf::Rect{-1, 0, 2, 2}, pf::Rect{0, 0, 14, 2}, pf::Rect{0, 5, 2, 8},
                         pf::Rect{4, 4, 4, 5}, pf::Rect{5, 1, 3, 2}}) {
        // Against the 13 by 7 surface these fail in turn for a left of -1, a right of 14, a bottom
        // of 8, no width (4 to 4) and a right edge before the left (5 to 3).
        pf::SurfaceDesc d2;
        EXPECT_EQ(s->Lock(&bad, &d2, 0), pf::DDERR_INVALIDRECT);
    }
    // A refused lock must not raise the count, or a later flip or unlock would see a lock that
    // nobody holds.
    EXPECT_EQ(s->LockCount(), 0);
}

TEST_F(DdrawTest, FormatsAndZSurfaces) {
    const pf::PixelFormat z = pf::PixelFormatZ16();
    EXPECT_EQ(z.flags, pf::DDPF_ZBUFFER);
    EXPECT_EQ(z.zBufferBitDepth(), 16u);

    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
    desc.caps.caps = pf::DDSCAPS_ZBUFFER | pf::DDSCAPS_VIDEOMEMORY;
    desc.width = 8;
    desc.height = 8;
    desc.pixelFormat = z;
    Ref<pf::Surface> zs;
    ASSERT_EQ(dd->CreateSurface(&desc, &zs), pf::DD_OK);
    pf::PixelFormat got;
    zs->GetPixelFormat(&got);
    EXPECT_EQ(got.flags, pf::DDPF_ZBUFFER);
    // The depth of a Z format is reported through rgbBitCount as well, so code that works out
    // sizes from that field also handles Z surfaces.
    EXPECT_EQ(got.rgbBitCount, 16u);

    // Attach only to a surface of the same size, once.
    Ref<pf::Surface> target, other;
    target.p = Make(8, 8);
    other.p = Make(9, 8);
    // The mismatched size, 9 against 8 wide, is tried first: the refusal must leave zs free to be
    // attached to target on the next line.
    EXPECT_EQ(other->AddAttachedSurface(zs), pf::DDERR_CANNOTATTACHSURFACE);
    EXPECT_EQ(target->AddAttachedSurface(zs), pf::DD_OK);
    EXPECT_EQ(target->AddAttachedSurface(zs), pf::DDERR_SURFACEALREADYATTACHED);
    pf::SurfaceCaps caps;
    caps.caps = pf::DDSCAPS_ZBUFFER;
    Ref<pf::Surface> found;
    ASSERT_EQ(target->GetAttachedSurface(&caps, &found), pf::DD_OK);
    // The lookup hands back the attached surface itself, not a copy of it.
    EXPECT_EQ(found.p, zs.p);

    // Texture formats of every size, and refusals.
    for (const pf::PixelFormat& f : {pf::PixelFormatARGB4444(), pf::PixelFormatARGB1555(),
                                     pf::PixelFormatRGB888(), pf::PixelFormatARGB8888()}) {
        Ref<pf::Surface> t;
        t.p = Make(5, 3, &f);
        ASSERT_NE(t.p, nullptr);
        EXPECT_EQ(t->BytesPerPixel(), f.rgbBitCount / 8);
        // Multiplying before dividing keeps the byte count exact: five 24-bit pixels give 5 * 24 /
        // 8 = 15 bytes.
        EXPECT_GE(t->Pitch(), static_cast<int32_t>(5 * f.rgbBitCount / 8));
    }
    pf::PixelFormat eight;
    eight.flags = pf::DDPF_RGB;
    eight.rgbBitCount = 8;
    // Resets the description so that the Z-buffer capabilities set earlier do not carry over into
    // the refusal tests.
    desc = pf::SurfaceDesc{};
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT | pf::DDSD_PIXELFORMAT;
    desc.width = desc.height = 4;
    desc.pixelFormat = eight;
    pf::Surface* bad = nullptr;
    EXPECT_EQ(dd->CreateSurface(&desc, &bad), pf::DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(bad, nullptr);
    // Dropping DDSD_PIXELFORMAT takes the 8-bit format out of play, so the refusal now comes from
    // the zero width and has a different error code.
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
    desc.width = 0;
    EXPECT_EQ(dd->CreateSurface(&desc, &bad), pf::DDERR_INVALIDPARAMS);
}

TEST_F(DdrawTest, BlitsCopyStretchKeyAndFill) {
    Ref<pf::Surface> src, dst;
    src.p = Make(4, 4);
    dst.p = Make(8, 8);
    // Source pixels count from 1 to 16 along the rows, so an expected value names its source
    // pixel: 7 is (2, 1), since 1 + 1 * 4 + 2 = 7.
    Fill16(src, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(1 + y * 4 + x); });
    const uint16_t key = 0xF81F;
    // A magenta pixel at (1, 1) is the key.
    {
        pf::SurfaceDesc d;
        src->Lock(nullptr, &d, 0);
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + d.pitch)[1] = key;
        src->Unlock();
    }
    // Refilling before a blit makes 0x1234 mean "not written", as no source pixel has that value.
    auto clear = [&] { Fill16(dst, [](uint32_t, uint32_t) { return uint16_t{0x1234}; }); };

    // Plain copy of a sub-rectangle.
    clear();
    // Source (1, 0) lands on (5, 6), so that pixel reads 2. The magenta pixel at (1, 1) lands on
    // (5, 7) and is copied like any other, because no key flag is given. Column 4 lies just
    // outside the destination and keeps its fill.
    pf::Rect s{1, 0, 3, 2}, d{5, 6, 7, 8};
    ASSERT_EQ(dst->Blt(&d, src, &s, pf::DDBLT_WAIT), pf::DD_OK);
    EXPECT_EQ(At(dst, 5, 6), 2);
    EXPECT_EQ(At(dst, 6, 6), 3);
    EXPECT_EQ(At(dst, 5, 7), key);
    EXPECT_EQ(At(dst, 4, 6), 0x1234);

    // Source colour key: the key pixel leaves the destination alone.
    clear();
    pf::ColorKey ck{key, key};
    ASSERT_EQ(src->SetColorKey(pf::DDCKEY_SRCBLT, &ck), pf::DD_OK);
    pf::Rect d2{0, 0, 4, 4};
    ASSERT_EQ(dst->Blt(&d2, src, nullptr, pf::DDBLT_KEYSRC | pf::DDBLT_WAIT), pf::DD_OK);
    EXPECT_EQ(At(dst, 0, 0), 1);
    EXPECT_EQ(At(dst, 1, 1), 0x1234);
    EXPECT_EQ(At(dst, 2, 1), 7);
    // Override key: skip the value 1 instead.
    clear();
    pf::BltFx fx;
    // The key passed in the effects replaces the one stored on the source for this blit: value 1
    // is now skipped, and the magenta pixel, skipped a moment ago, is copied.
    fx.ckSrcColorkey = {1, 1};
    ASSERT_EQ(dst->Blt(&d2, src, nullptr, pf::DDBLT_KEYSRCOVERRIDE, &fx), pf::DD_OK);
    EXPECT_EQ(At(dst, 0, 0), 0x1234);
    EXPECT_EQ(At(dst, 1, 1), key);

    // Stretch 4x4 -> 8x8 by nearest sampling, with and without key.
    clear();
    // Null rectangles mean the whole surface. Doubling the size makes each source pixel cover a 2
    // by 2 block, so (6, 0) reads source (3, 0) = 4 and (3, 3) reads the key pixel at (1, 1).
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, 0), pf::DD_OK);
    EXPECT_EQ(At(dst, 0, 0), 1);
    EXPECT_EQ(At(dst, 1, 1), 1);
    EXPECT_EQ(At(dst, 7, 7), 16);
    EXPECT_EQ(At(dst, 6, 0), 4);
    EXPECT_EQ(At(dst, 3, 3), key);
    clear();
    // Uses the key stored by SetColorKey above; the override did not replace it.
    ASSERT_EQ(dst->Blt(nullptr, src, nullptr, pf::DDBLT_KEYSRC), pf::DD_OK);
    EXPECT_EQ(At(dst, 3, 3), 0x1234);
    EXPECT_EQ(At(dst, 4, 2), 7);
    // Shrink 8x8 -> 2x2.
    Ref<pf::Surface> small;
    small.p = Make(2, 2);
    Fill16(dst, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(y * 8 + x); });
    ASSERT_EQ(small->Blt(nullptr, dst, nullptr, 0), pf::DD_OK);
    // Sampling takes the centre of each 4 by 4 block: (0 + 0.5) * 4 = 2 picks source (2, 2) = 18,
    // and (1 + 0.5) * 4 = 6 picks (6, 6) = 54. Sampling from the corner would give 0 and 36.
    EXPECT_EQ(At(small, 0, 0), 2 * 8 + 2);
    EXPECT_EQ(At(small, 1, 1), 6 * 8 + 6);

    // Colour fill of a rectangle.
    pf::BltFx fill;
    fill.fillColor = 0xBEEF;
    pf::Rect f{2, 3, 4, 5};
    ASSERT_EQ(dst->Blt(&f, nullptr, nullptr, pf::DDBLT_COLORFILL | pf::DDBLT_WAIT, &fill), pf::DD_OK);
    EXPECT_EQ(At(dst, 2, 3), 0xBEEF);
    EXPECT_EQ(At(dst, 3, 4), 0xBEEF);
    // The fill stops before its right and bottom edges, so (4, 4) still holds 36 from the
    // gradient.
    EXPECT_EQ(At(dst, 4, 4), 4 * 8 + 4);

    // Overlapping copy within one surface reads the original pixels.
    Fill16(dst, [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(y * 8 + x); });
    // Moves columns 0 to 3 one to the right. A plain left-to-right copy would read pixels it had
    // just overwritten and leave 0 in column 4, where 3 is expected.
    pf::Rect from{0, 0, 4, 1}, to{1, 0, 5, 1};
    ASSERT_EQ(dst->Blt(&to, dst, &from, 0), pf::DD_OK);
    EXPECT_EQ(At(dst, 1, 0), 0);
    EXPECT_EQ(At(dst, 4, 0), 3);
}

// Keyed rows at their own width take a path of their own: every key range (one value, a span,
// the ends of the 16-bit range, an empty one, one reaching past 16 bits) over rows long enough
// for whole blocks and a tail, at an offset, stretched in height only, and within one surface.
TEST_F(DdrawTest, KeyedUnscaledRowsKeepExactlyTheKeyRange) {
    struct Case {
        const char* what;
        pf::ColorKey key;
    };
    const Case cases[] = {
        {"one value", {7, 7}},
        {"a span", {0x1000, 0x2FFF}},
        {"from zero", {0, 0x00FF}},
        {"to the top", {0xFF00, 0xFFFF}},
        {"low above high keys nothing", {0x2000, 0x1000}},
        {"high past 16 bits", {0xF000, 0x1FFFF}},
        {"low past 16 bits keys nothing", {0x10000, 0x20000}},
        {"everything", {0, 0xFFFF}},
    };
    // 67 is 64 + 3, so a row leaves a tail of three pixels after blocks of 8, 16, 32 or 64.
    constexpr uint32_t kW = 67, kH = 3;
    // The first pixels hold each range's ends and their neighbours, the rest a spread of values.
    const uint16_t edges[] = {6,      7,      8,      0,      1,      0x00FF, 0x0100, 0x0FFF, 0x1000,
                              0x2FFF, 0x3000, 0xEFFF, 0xF000, 0xFEFF, 0xFF00, 0xFFFE, 0xFFFF};
    auto value = [&](uint32_t x, uint32_t y) {
        const uint32_t i = y * kW + x;
        return i < std::size(edges) ? edges[i] : static_cast<uint16_t>((x * 0x3B1 + y * 0x7F7) * 13);
    };
    // Differs at each position of the destination, so a background pixel moved from elsewhere
    // would show up as well as an overwritten one.
    auto background = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(0x0101 + x + 100 * y); };
    for (const Case& c : cases) {
        // Both ends belong to the range, and the bounds are compared uncut. Trimmed to 16 bits,
        // 0x10000 to 0x20000 would become 0 to 0 and key the value 0, which the edge list
        // contains.
        auto keyed = [&](uint16_t v) { return v >= c.key.low && v <= c.key.high; };
        Ref<pf::Surface> src, dst;
        src.p = Make(kW, kH);
        // With the blit starting at column 3, three columns stay free on the left and two on the
        // right (3 + 67 = 70 of 72). The doubled height stretches rows while their width stays
        // unscaled.
        dst.p = Make(kW + 5, kH * 2);
        Fill16(src, value);
        Fill16(dst, background);
        pf::BltFx fx;
        fx.ckSrcColorkey = c.key;
        pf::Rect to{3, 0, 3 + static_cast<int32_t>(kW), static_cast<int32_t>(kH * 2)};
        ASSERT_EQ(dst->Blt(&to, src, nullptr, pf::DDBLT_KEYSRCOVERRIDE, &fx), pf::DD_OK) << c.what;
        for (uint32_t y = 0; y < kH * 2; ++y)
            for (uint32_t x = 0; x < kW + 5; ++x) {
                // For x below 3 the unsigned subtraction wraps around; the result is harmless
                // because the next line then picks the background. y / 2 maps two destination rows
                // to one source row.
                const uint16_t v = value(x - 3, y / 2);
                const uint16_t want = x < 3 || x >= 3 + kW || keyed(v) ? background(x, y) : v;
                ASSERT_EQ(At(dst, x, y), want) << c.what << " at " << x << "," << y;
            }

        // Within one surface, one pixel to the right: reads the pixels as they were.
        Fill16(src, value);
        pf::Rect from{0, 0, static_cast<int32_t>(kW) - 1, static_cast<int32_t>(kH)};
        // Source and destination overlap in all but one column, so a row read and written in place
        // could pick up pixels already moved.
        pf::Rect right{1, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
        ASSERT_EQ(src->Blt(&right, src, &from, pf::DDBLT_KEYSRCOVERRIDE, &fx), pf::DD_OK) << c.what;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 1; x < kW; ++x) {
                const uint16_t v = value(x - 1, y);
                // A keyed source pixel leaves the destination's own earlier value, which here is
                // the source pattern at (x, y) and not a separate background.
                ASSERT_EQ(At(src, x, y), keyed(v) ? value(x, y) : v)
                    << c.what << " within, at " << x << "," << y;
            }
    }
}

// A keyed source blitted again and again unchanged (the race display's frame) is copied by its
// runs outside the key from its second blit on: every blit must show the source as it is now,
// through writes to it and changes of key.
TEST_F(DdrawTest, RepeatedKeyedBlitsFollowTheSourceAndKey) {
    constexpr uint32_t kW = 160, kH = 3;
    // Runs of 20 outside the key and 20 in it, or single pixels alternating.
    auto runs = [](uint32_t shift) {
        // Blocks of 20 alternate between position-dependent values and 7, and the pattern swaps
        // from row to row. With shift 0 the first change in row 0 is at x = 20, with shift 7 at x
        // = 13. The shift is captured by value since the returned lambda outlives this call.
        return [shift](uint32_t x, uint32_t y) {
            return ((x + shift) / 20 + y) % 2 ? static_cast<uint16_t>(0x1000 + x + 160 * y) : uint16_t{7};
        };
    };
    auto alternate = [](uint32_t x, uint32_t y) {
        return (x + y) % 2 ? static_cast<uint16_t>(0x2000 + x) : uint16_t{7};
    };
    struct Step {
        const char* what;
        std::function<uint16_t(uint32_t, uint32_t)> source;  // written through a lock when set
        pf::ColorKey key;
    };
    // The order matters, because a null source means the pixels left by the step before. With the
    // key changed to 0x1000 to 0x1030, the 7s that were skipped must appear, while in row 0
    // columns 13 to 32 become keyed instead.
    const Step steps[] = {
        {"first blit", runs(0), {7, 7}},
        {"second, unchanged", nullptr, {7, 7}},
        {"third, unchanged", nullptr, {7, 7}},
        {"after a write", runs(7), {7, 7}},
        {"again after the write", nullptr, {7, 7}},
        {"another key", nullptr, {0x1000, 0x1030}},
        {"again with that key", nullptr, {0x1000, 0x1030}},
        {"short runs", alternate, {7, 7}},
        {"short runs again", nullptr, {7, 7}},
    };
    Ref<pf::Surface> src;
    src.p = Make(kW, kH);
    // Remembers the pattern last written, so steps that leave the source alone can still work out
    // what to expect.
    std::function<uint16_t(uint32_t, uint32_t)> current;
    auto background = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>(0x8000 + x + 100 * y); };
    const pf::Rect from{5, 0, 150, static_cast<int32_t>(kH)};  // cuts runs at both ends
    for (const Step& step : steps) {
        if (step.source) {
            current = step.source;
            Fill16(src, current);
        }
        // The destination is new for each step, so pixels from an earlier blit cannot hide one
        // that this blit missed. The source is kept, as repeated blits from it are what is being
        // tested.
        Ref<pf::Surface> dst;
        dst.p = Make(kW, kH);
        Fill16(dst, background);
        pf::BltFx fx;
        fx.ckSrcColorkey = step.key;
        // Both rectangles are 145 wide, so nothing is scaled; source column 5 goes to column 2,
        // hence the x + 3 below.
        pf::Rect to{2, 0, 147, static_cast<int32_t>(kH)};
        ASSERT_EQ(dst->Blt(&to, src, &from, pf::DDBLT_KEYSRCOVERRIDE, &fx), pf::DD_OK) << step.what;
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) {
                const bool inside = x >= 2 && x < 147;
                const uint16_t v = inside ? current(x + 3, y) : 0;
                const bool keyed = v >= step.key.low && v <= step.key.high;
                ASSERT_EQ(At(dst, x, y), !inside || keyed ? background(x, y) : v)
                    << step.what << " at " << x << "," << y;
            }
    }
}

TEST_F(DdrawTest, BlitsRefuseRectanglesOutsideEitherSurface) {
    Ref<pf::Surface> src, dst;
    src.p = Make(4, 4);
    dst.p = Make(8, 8);
    Fill16(src, [](uint32_t, uint32_t) { return uint16_t{7}; });
    Fill16(dst, [](uint32_t, uint32_t) { return uint16_t{9}; });
    struct Case {
        const char* what;
        pf::Rect dst, src;
    } cases[] = {
        {"destination past the right edge", {6, 0, 10, 4}, {0, 0, 4, 4}},
        {"destination above the top", {0, -1, 4, 3}, {0, 0, 4, 4}},
        {"source past the bottom", {0, 0, 4, 4}, {0, 1, 4, 5}},
        {"source left of zero", {0, 0, 4, 4}, {-2, 0, 2, 4}},
        {"empty destination", {3, 3, 3, 6}, {0, 0, 4, 4}},
        {"inverted source", {0, 0, 4, 4}, {4, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dst->Blt(&c.dst, src, &c.src, pf::DDBLT_WAIT), pf::DDERR_INVALIDRECT) << c.what;
        // Repeated with a key flag so that the keyed route is held to the same rectangle checks.
        EXPECT_EQ(dst->Blt(&c.dst, src, &c.src, pf::DDBLT_KEYSRC), pf::DDERR_INVALIDRECT) << c.what;
    }
    pf::BltFx fill;
    fill.fillColor = 1;
    // Pixel (7, 7) lies inside the surface, so a fill that clipped its rectangle would change it.
    // The loop below demands that refused calls write nothing at all.
    pf::Rect outside{7, 7, 9, 9};
    EXPECT_EQ(dst->Blt(&outside, nullptr, nullptr, pf::DDBLT_COLORFILL, &fill), pf::DDERR_INVALIDRECT);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(At(dst, x, y), 9) << x << "," << y;

    // Different formats do not mix.
    const pf::PixelFormat f555 = pf::PixelFormatRGB555();
    Ref<pf::Surface> other;
    other.p = Make(4, 4, &f555);
    // Stretching 4 by 4 to 8 by 8 is allowed between like formats, as an earlier test shows, so
    // this refusal comes from 5-5-5 meeting 5-6-5, even though both use 16 bits.
    EXPECT_EQ(dst->Blt(nullptr, other, nullptr, 0), pf::DDERR_INVALIDPIXELFORMAT);
}

TEST_F(DdrawTest, FlipChainSwapsBuffers) {
    // No window is passed: creating and flipping the chain has to work without one.
    ASSERT_EQ(dd->SetCooperativeLevel(nullptr, pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN), pf::DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(32, 16, 16, 0, 0), pf::DD_OK);
    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_BACKBUFFERCOUNT;
    desc.backBufferCount = 1;
    desc.caps.caps =
        pf::DDSCAPS_PRIMARYSURFACE | pf::DDSCAPS_FLIP | pf::DDSCAPS_COMPLEX | pf::DDSCAPS_3DDEVICE;
    Ref<pf::Surface> primary, back;
    ASSERT_EQ(dd->CreateSurface(&desc, &primary), pf::DD_OK);
    pf::Surface* second = nullptr;
    // The first primary is still held at this point, which is what makes the second request fail.
    EXPECT_EQ(dd->CreateSurface(&desc, &second), pf::DDERR_PRIMARYSURFACEALREADYEXISTS);
    EXPECT_EQ(primary->Width(), 32u);
    EXPECT_EQ(primary->Height(), 16u);
    pf::SurfaceCaps caps;
    caps.caps = pf::DDSCAPS_BACKBUFFER;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), pf::DD_OK);
    Fill16(back, [](uint32_t, uint32_t) { return uint16_t{0xAAAA}; });
    Fill16(primary, [](uint32_t, uint32_t) { return uint16_t{0x5555}; });
    ASSERT_EQ(primary->Flip(nullptr, 0), pf::DD_OK);
    // The two surface objects keep their roles while their contents change places: the primary now
    // reads what was drawn to the back buffer, and the back buffer holds the old front.
    EXPECT_EQ(At(primary, 3, 3), 0xAAAA);
    EXPECT_EQ(At(back, 3, 3), 0x5555);
    // A back buffer cannot flip, and a locked chain waits.
    EXPECT_EQ(back->Flip(nullptr, 0), pf::DDERR_NOTFLIPPABLE);
    pf::SurfaceDesc d;
    // Locking the back buffer is enough to make a flip of the primary report busy.
    back->Lock(nullptr, &d, 0);
    EXPECT_EQ(primary->Flip(nullptr, 0), pf::DDERR_SURFACEBUSY);
    back->Unlock();
}

TEST_F(DdrawTest, PresentsTheFrontBufferToTheWindow) {
    // The final 0 keeps a driver already chosen in the environment. This must come before the
    // video subsystem starts, as SDL reads the variable then.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, 32, 16, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        // The inner block ends the lives of both surface Refs before the window is destroyed.
        Ref<pf::Surface> primary, back;
        MakeFlipChainOn(window, 32, 16, primary, back);
        // An ASSERT inside the helper returns from the helper alone, so the test has to stop
        // itself before using surfaces that may be null.
        ASSERT_FALSE(HasFatalFailure());
        Fill16(back, [](uint32_t x, uint32_t) { return static_cast<uint16_t>(x < 16 ? 0xF800 : 0x001F); });
        ASSERT_EQ(primary->Flip(nullptr, 0), pf::DD_OK);
        // The returned surface belongs to the window and must not be freed here.
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Shown(shown, 2, 5), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(Shown(shown, 30, 5), (std::vector<int>{0, 0, 255}));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Every 16-bit value reaches the window with each channel widened to the nearest 8-bit value
// (v * 255 / max), through the vector loop and the end of each row alike.
TEST_F(DdrawTest, PresentationWidensEveryValueWithRounding) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    constexpr int kW = 257, kH = 256;  // 16 x 16 + 1 pixels a row: both paths, every value
    SDL_Window* window = SDL_CreateWindow("test", 0, 0, kW, kH, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        Ref<pf::Surface> primary, back;
        MakeFlipChainOn(window, kW, kH, primary, back);
        ASSERT_FALSE(HasFatalFailure());
        // 257 * 256 = 65792 pixels cover the 65536 values, and the last 256 wrap round to 0 to
        // 255. As a row begins 257 further on than the one above, the values that fall in the last
        // column differ from row to row.
        auto value = [](uint32_t x, uint32_t y) { return static_cast<uint16_t>((y * kW + x) & 0xFFFF); };
        Fill16(back, value);
        ASSERT_EQ(primary->Flip(nullptr, 0), pf::DD_OK);
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        ASSERT_NE(shown, nullptr);
        // Mismatches are counted and reported once, which avoids a flood of separate failures.
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint16_t p = value(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
                // The expected colour comes from WidenChannel, so this checks that the presented
                // pixels agree with that function.
                const std::vector<int> want = {pf::WidenChannel(p, 0xF800), pf::WidenChannel(p, 0x07E0),
                                               pf::WidenChannel(p, 0x001F)};
                wrong += Shown(shown, x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Every set of widening loops gives every value of both formats as WidenChannel rounds it,
// whatever the row's length and however its first pixel falls against the vectors (the loops
// widen pixel by pixel up to an aligned place and after the last whole vector), and writes
// nothing past the row.
TEST(DdrawWidening, EverySetOfLoopsWidensEveryValueAlike) {
    struct Format {
        bool is555;
        uint32_t r, g, b;
    };
    const Format formats[] = {{false, 0xF800, 0x07E0, 0x001F}, {true, 0x7C00, 0x03E0, 0x001F}};
    const pf::WidenLoops sets[] = {pf::WidenLoops::Portable, pf::WidenLoops::Avx2, pf::WidenLoops::Best};
    constexpr int kAll = 65536;
    struct Row {
        int first, n;  // the row's first value and length
        int offset;    // pixels from a 64-byte aligned place
    };
    // first + n must stay within the 65536 source values; the last row ends exactly there, as
    // 65000 + 536 = 65536. The list includes an empty row, a single pixel, and lengths on and
    // around 16 and 32.
    const Row rows[] = {
        {0, kAll, 0}, {0, kAll, 1}, {5, kAll - 9, 7}, {100, 31, 15}, {200, 32, 0},     {300, 33, 3},
        {400, 17, 0}, {500, 15, 9}, {600, 1, 2},      {700, 0, 0},   {65000, 536, 12},
    };
    // Its top byte is 0x12 while a widened pixel has 0xFF there, so no result can be mistaken for
    // untouched memory.
    constexpr uint32_t kUntouched = 0x12345678u;
    std::vector<uint16_t> src(kAll);
    for (int v = 0; v < kAll; ++v) src[static_cast<size_t>(v)] = static_cast<uint16_t>(v);
    for (const pf::WidenLoops set : sets)
        for (const Format& f : formats)
            for (const Row& row : rows) {
                SCOPED_TRACE(testing::Message()
                             << "set " << static_cast<int>(set) << (f.is555 ? " 555" : " 565") << " row from "
                             << row.first << " n " << row.n << " offset " << row.offset);
                // The 64 spare pixels leave room for up to 15 of alignment, up to 15 of offset and
                // the guard pixel after the longest row.
                std::vector<uint32_t> out(kAll + 64, kUntouched);
                // out.data() is 16-byte aligned at least: find the 64-byte place within.
                const size_t base = (64 - (reinterpret_cast<uintptr_t>(out.data()) & 63)) / 4 % 16;
                uint32_t* dst = out.data() + base + static_cast<size_t>(row.offset);
                // A false return means this set cannot run on this processor; the buffer must then
                // be wholly untouched, and the case is skipped without failing.
                if (!pf::WidenRow(set, src.data() + row.first, dst, row.n, f.is555)) {
                    EXPECT_EQ(out, std::vector<uint32_t>(kAll + 64, kUntouched))
                        << "the processor lacks them";
                    continue;
                }
                int wrong = 0;
                for (int x = 0; x < row.n; ++x) {
                    const uint16_t p = src[static_cast<size_t>(row.first + x)];
                    // Expected pixels are laid out as 0xFFRRGGBB, so 5-6-5 red 0xF800 becomes
                    // 0xFFFF0000.
                    const uint32_t want = 0xFF000000u | uint32_t{pf::WidenChannel(p, f.r)} << 16 |
                                          uint32_t{pf::WidenChannel(p, f.g)} << 8 | pf::WidenChannel(p, f.b);
                    wrong += dst[x] != want;
                }
                EXPECT_EQ(wrong, 0);
                // For the empty row this is dst[0] itself, so it also proves that a length of zero
                // writes nothing.
                EXPECT_EQ(dst[row.n], kUntouched);
                // With no alignment shift and no offset, dst is the start of the buffer and has no
                // pixel before it to look at.
                if (dst != out.data()) { EXPECT_EQ(dst[-1], kUntouched); }
            }
}

TEST(DdrawPacing, EnvironmentTurnsTheWaitOff) {
    // Cleared first because a frame time also turns pacing off, as the last check shows, and one
    // inherited from the shell would upset the checks before it.
    unsetenv("SKARVEL_FRAME_MS");
    setenv("SKARVEL_NO_VSYNC", "1", 1);
    EXPECT_FALSE(pf::FlipPacingFromEnvironment());
    // The value counts, not mere presence: "0" leaves pacing on just as an unset variable does.
    setenv("SKARVEL_NO_VSYNC", "0", 1);
    EXPECT_TRUE(pf::FlipPacingFromEnvironment());
    unsetenv("SKARVEL_NO_VSYNC");
    EXPECT_TRUE(pf::FlipPacingFromEnvironment());
    setenv("SKARVEL_FRAME_MS", "20", 1);
    EXPECT_FALSE(pf::FlipPacingFromEnvironment());
    // Environment changes last for the whole process, so the variable is removed before other
    // tests run.
    unsetenv("SKARVEL_FRAME_MS");
}

TEST_F(DdrawTest, WritesSurfaceAsTga) {
    Ref<pf::Surface> s;
    s.p = Make(3, 2);
    Fill16(s, [](uint32_t x, uint32_t y) {
        return static_cast<uint16_t>(x == 0 && y == 0 ? 0xF800 : (x == 2 && y == 1 ? 0x07E0 : 0xFFFF));
    });
    const std::string path = std::string(SKARVEL_BUILD_DIR) + "/test_ddraw_dump.tga";
    ASSERT_TRUE(pf::WriteSurfaceTga(s, path.c_str()));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // An 18-byte header and six 3-byte pixels make 36 bytes. The one extra byte lets the read
    // notice a file that is too long, since fread would then return 37.
    std::vector<uint8_t> data(18 + 3 * 2 * 3 + 1);
    const size_t got = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    // Removed before the size is checked, so a failure there does not leave the file behind.
    std::remove(path.c_str());
    ASSERT_EQ(got, 18u + 18u);
    // TGA header bytes: 2 at offset 2 is uncompressed true colour, 12 and 14 hold the low bytes of
    // width and height, 16 the bits per pixel, and bit 0x20 of byte 17 says rows run from the top
    // down.
    EXPECT_EQ(data[2], 2);
    EXPECT_EQ(data[12], 3);
    EXPECT_EQ(data[14], 2);
    EXPECT_EQ(data[16], 24);
    EXPECT_EQ(data[17] & 0x20, 0x20);
    // Top-left pixel red (BGR order), bottom-right green, the rest white.
    EXPECT_EQ(data[18 + 0], 0);
    EXPECT_EQ(data[18 + 2], 255);
    EXPECT_EQ(data[18 + 3], 255);
    // The bottom-right pixel is the sixth, so its blue byte lies 5 * 3 = 15 bytes into the pixel
    // data, followed by green and red.
    EXPECT_EQ(data[18 + 15], 0);
    EXPECT_EQ(data[18 + 16], 255);
    EXPECT_EQ(data[18 + 17], 0);
}

}  // namespace
