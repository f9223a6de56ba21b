#pragma once
// An off-screen surface in system memory for a test to draw into or read from. Without a pixel
// format the surface takes the display's, as the game's own bitmaps do.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ddraw.h"

inline pf::Surface* MakeSystemSurface(pf::DirectDraw& dd, uint32_t width, uint32_t height,
                                      const pf::PixelFormat* format = nullptr) {
    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
    desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_SYSTEMMEMORY;
    desc.width = width;
    desc.height = height;
    if (format) {
        desc.flags |= pf::DDSD_PIXELFORMAT;
        desc.pixelFormat = *format;
    }
    pf::Surface* surface = nullptr;
    EXPECT_EQ(dd.CreateSurface(&desc, &surface), pf::DD_OK);
    return surface;
}
