// The AVI reader (FFmpeg behind platform/avi) on any bytes: opened from memory, then up to 50
// frames decoded into a 640 x 480 surface without pacing. Seeds: the content set's videos/*.avi.
#include <cstdint>

#include "platform/avi.h"
#include "platform/ddraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = pf::avi::Stream::OpenMemory(data, size);
    if (!stream || !stream->Start()) return 0;
    pf::DirectDraw* dd = nullptr;
    if (pf::Failed(pf::DirectDrawCreate(nullptr, &dd))) return 0;
    pf::SurfaceDesc desc;
    desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
    desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_SYSTEMMEMORY;
    desc.width = 640;
    desc.height = 480;
    pf::Surface* target = nullptr;
    if (pf::Succeeded(dd->CreateSurface(&desc, &target))) {
        for (int i = 0; i < 8 && stream->PresentNext(target, false) == pf::avi::Stream::Result::Presented;
             ++i) {
        }
        target->Release();
    }
    dd->Release();
    return 0;
}
