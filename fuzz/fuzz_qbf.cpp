// The binary mesh reader (QUORLOLoadQBF) on any bytes, then the loaded tree played through a
// few frames. A header word other than 0 or 1 is the game's fatal error by rule, so such inputs
// stop where the game's callers that may meet other files stop: at QUIsQBF.
#include <cstddef>
#include <cstdint>

#include "MeshTextures.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!QUIsQBF(data, size)) return 0;
    FuzzMeshTextures textures;
    CMesh root;
    if (QUORLOLoadQBF(&root, data, size, "fuzz.qbf")) {
        for (float frame : {0.0f, 1.0f, 7.5f, 1000.0f}) root.WalkChildrenA(frame, true);
        root.Rebuild(true);
    }
    return 0;
}
