// Bitmaps from TGA bytes, as the asset manager makes them: the size from the header, a surface
// from the engine's surface helpers, the image copied in by CSurfaceMan::LoadTGA.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/Bitmap.h"
#include "platform/ddraw.h"
#include "render/SurfaceMan.h"

namespace {

struct Surfaces {
    pf::DirectDraw* directDraw = nullptr;
    CSurfaceMan* man = nullptr;
    Surfaces() {
        pf::DirectDrawCreate(nullptr, &directDraw);
        man = new CSurfaceMan(directDraw);
        SetBitmapSurfaces(man);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Surfaces surfaces;  // one DirectDraw object for the whole run, as in the game
    delete CreateBitmapFromTGA(std::vector<uint8_t>(data, data + size), 1);
    return 0;
}
