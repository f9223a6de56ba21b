// The soak's CSV: read and judged, as soak-report does before it draws.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "SoakJudge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string error;
    soak::Judge(soak::ReadCsv(in, &error));
    return 0;
}
