#pragma once
// A compression method of the resource libraries on any blob, as Extract uses it: the size
// function, then the decoder into a block of the size it gave.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/BrevanResourceLibrary.h"

using MethodSize = std::uint32_t (*)(const std::uint8_t* blob, std::uint32_t storedSize);
using MethodDecode = bool (*)(const std::uint8_t* blob, std::uint8_t* output, std::uint32_t& outLength,
                              std::uint32_t storedSize, std::uint32_t length);

inline int FuzzLibraryMethod(const uint8_t* data, size_t size, MethodSize sizeOf, MethodDecode decode) {
    if (size > 0xFFFFFFFFu) return 0;
    const auto stored = static_cast<std::uint32_t>(size);
    const std::uint32_t length = sizeOf(data, stored);
    if (length == 0 || length > CBrevanResourceLibrary::kMaxExtractSize) return 0;
    std::vector<std::uint8_t> out(length);
    std::uint32_t outLength = 0;
    decode(data, out.data(), outLength, stored, length);
    return 0;
}
