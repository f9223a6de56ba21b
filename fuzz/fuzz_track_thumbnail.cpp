// A saved track's thumbnail on any bytes, read as the track file screen reads it when the editor
// loads a track: "<name>.tga" from the thumbnails' folder of a file store, bounded in size,
// made into a bitmap by the engine's surface helpers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/Bitmap.h"
#include "assets/FileSaver.h"
#include "platform/ddraw.h"
#include "render/SurfaceMan.h"
#include "screens/TrackThumbnail.h"

namespace {

struct Store {
    pf::DirectDraw* directDraw = nullptr;
    std::unique_ptr<CSurfaceMan> surfaces;
    std::string dir;
    CFileSaver files;
    Store() {
        pf::DirectDrawCreate(nullptr, &directDraw);
        surfaces = std::make_unique<CSurfaceMan>(directDraw);
        SetBitmapSurfaces(surfaces.get());
        char folder[] = "/tmp/skarvel-fuzz-thumbnail-XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        dir = folder;
        // As the game names it: the folder under the root, which a save makes when it is missing.
        files.SetDirectory((dir + "\\Images").c_str(), CTrackThumbnail::kLocation);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Store store;  // one folder and one DirectDraw object for the whole run
    if (!store.files.SaveFile("AutoSaved.tga", CTrackThumbnail::kLocation, data, uint32_t(size)))
        std::abort();
    std::unique_ptr<CBitmap> picture =
        CTrackThumbnail::Read(store.files, CTrackThumbnail::kLocation, "AutoSaved");
    if (picture && (picture->GetWidth() <= 0 || picture->GetHeight() <= 0)) std::abort();
    return 0;
}
