// Method 2 of the resource libraries on any blob, as Extract uses it.
#include <cstddef>
#include <cstdint>

#include "LibraryMethod.h"
#include "base/BrevanCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzLibraryMethod(data, size, BrevanZlibSize, BrevanZlibDecompress);
}
