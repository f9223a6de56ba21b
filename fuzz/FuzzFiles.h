#pragma once
// Readers that take a path get the input written to a file in the working folder (run.sh runs
// each target in a folder of its own).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline void WriteInput(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}
