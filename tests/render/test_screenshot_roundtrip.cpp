// A screenshot of the back buffer, read back: through the engine's TGA decoder it has the
// back buffer's size and colours, and loaded into a 5-6-5 surface it gives the same pixels.
#include <gtest/gtest.h>

#include "../platform/TempDir.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/RenderDevice.h"
#include "engine/Texture.h"
#include "render/SurfaceMan.h"

// The back buffer is filled with a known pattern, saved by the device, then checked twice: decoded
// straight from the file's bytes, and loaded into a second surface for a pixel-by-pixel
// comparison.
TEST(ScreenShotRoundTrip, BackBufferComesBackIdentical) {
    namespace fs = std::filesystem;
    const TempDir tmp;
    ASSERT_FALSE(tmp.Path().empty());
    const fs::path dir = tmp.Path();
    const fs::path old = fs::current_path();
    // The screenshot is looked up by a bare file name, so the working directory decides where it
    // lands.
    fs::current_path(dir);

    CRenderDevice* device = QUCreateDevice(static_cast<SDL_Window*>(nullptr), 0xA, 64, 48, 16);
    ASSERT_NE(device, nullptr);
    pf::Surface* back = device->GetBackBuffer();
    pf::SurfaceDesc d;
    ASSERT_EQ(back->Lock(nullptr, &d, pf::DDLOCK_WAIT), pf::DD_OK);
    // Pitch counts bytes, so rows are stepped before the cast to 16-bit pixels. Values wrap at
    // 65536, yet no two in a row match, since 63 * 1031 = 64953, so a shifted or mirrored image
    // would show.
    for (uint32_t y = 0; y < d.height; ++y)
        for (uint32_t x = 0; x < d.width; ++x)
            reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(d.surface) + y * d.pitch)[x] =
                static_cast<uint16_t>(x * 1031 + y * 7919);
    back->Unlock();
    std::ofstream("ScreenShot0.tga") << "taken";  // the next free name is ScreenShot1.tga
    ASSERT_TRUE(device->ScreenShot());

    std::ifstream f("ScreenShot1.tga", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    // An 18-byte header plus three bytes a pixel: 18 + 9216 = 9234, with nothing after the pixels.
    ASSERT_EQ(bytes.size(), 18u + 64 * 48 * 3);
    QUTgaImage image;
    ASSERT_TRUE(QUDecodeTGA(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 48);
    EXPECT_EQ(image.bits, 24);

    CSurfaceMan man(device->GetDirectDraw());
    pf::PixelFormat fmt = pf::PixelFormatRGB565();
    pf::Surface* copy = man.CreateDDSurface(64, 48, &fmt, false, false);
    // Each channel was widened to 8 bits in the file and must narrow back to the same 5, 6 or 5
    // bits.
    ASSERT_TRUE(CSurfaceMan::LoadTGA(bytes, copy));
    pf::SurfaceDesc a, b;
    ASSERT_EQ(back->Lock(nullptr, &a, pf::DDLOCK_WAIT), pf::DD_OK);
    ASSERT_EQ(copy->Lock(nullptr, &b, pf::DDLOCK_WAIT), pf::DD_OK);
    int differing = 0;
    // Each surface uses its own pitch, as the two may pad their rows differently.
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = 0; x < a.width; ++x)
            differing += reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(a.surface) + y * a.pitch)[x] !=
                         reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(b.surface) + y * b.pitch)[x];
    copy->Unlock();
    back->Unlock();
    EXPECT_EQ(differing, 0);
    copy->Release();
    QUDestroyDevice(device);
    fs::current_path(old);
}
