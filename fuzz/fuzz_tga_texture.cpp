// The engine's texture loader on any bytes: a TGA image as a mesh's texture brings it.
#include <cstddef>
#include <cstdint>

#include "engine/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CTexture* texture = QUCreateTextureFromMemory(data, size, "fuzz.tga");
    QUDestroyTexture(texture);
    return 0;
}
