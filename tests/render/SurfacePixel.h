#pragma once
// Reads one pixel of a 16-bit surface through a lock.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/ddraw.h"

namespace {

uint16_t PixelAt(pf::Surface* s, int x, int y) {
    pf::SurfaceDesc d;
    EXPECT_EQ(s->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    uint16_t v = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x];
    s->Unlock();
    return v;
}

}  // namespace
