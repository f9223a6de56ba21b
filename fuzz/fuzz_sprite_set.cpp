// A world object's sprite set from any data file.
#include <cstddef>
#include <cstdint>

#include "ObjectDataFile.h"
#include "render/Sprite.h"
#include "render/ZankMesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzdata::Source source(data, size);
    CZankMesh mesh;
    if (auto set = CSpriteSet::Create(fuzzdata::kAsset, &mesh)) set->UpdatePositions();
    return 0;
}
