// The scripted-input reader (SKARVEL_EVENTS) on any text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    pf::ParseEventScript(std::string(reinterpret_cast<const char*>(data), size), error);
    pf::ClearEventScript();
    return 0;
}
