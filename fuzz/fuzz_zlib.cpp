// Method 2 of the resource libraries on any blob, as Extract uses it: the size function, then
// the decoder into a block of the size it gave.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/BrevanCompress.h"
#include "base/BrevanResourceLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto stored = static_cast<std::uint32_t>(size);
    const std::uint32_t length = BrevanZlibSize(data, stored);
    if (length == 0 || length > CBrevanResourceLibrary::kMaxExtractSize) return 0;
    std::vector<std::uint8_t> out(length);
    std::uint32_t outLength = 0;
    BrevanZlibDecompress(data, out.data(), outLength, stored, length);
    return 0;
}
