// CSurfaceMan::LoadTGA on any bytes, into a surface of a fixed size (callers make the surface
// before they copy, so an image may be larger or smaller than it).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ddraw.h"
#include "render/SurfaceMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pf::DirectDraw* directDraw = [] {
        pf::DirectDraw* dd = nullptr;
        pf::DirectDrawCreate(nullptr, &dd);
        return dd;
    }();
    static CSurfaceMan man(directDraw);
    static pf::Surface* surface = man.CreateDDSurface(64, 64, nullptr, true, false);
    CSurfaceMan::LoadTGA(std::vector<uint8_t>(data, data + size), surface);
    return 0;
}
