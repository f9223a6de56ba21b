// The text mesh reader (QAFLoadText) on any text, then the loaded tree played through a few
// frames.
#include <cstddef>
#include <cstdint>

#include "MeshTextures.h"
#include "engine/Mesh.h"
#include "engine/QAF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMeshTextures textures;
    CMesh root;
    if (QAFLoadText(reinterpret_cast<const char*>(data), size, "fuzz.qaf", &root, true)) {
        for (float frame : {0.0f, 1.0f, 7.5f, 1000.0f}) root.WalkChildrenA(frame, true);
        root.Rebuild(true);
    }
    return 0;
}
