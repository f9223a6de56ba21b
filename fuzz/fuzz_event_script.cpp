// The scripted-input reader (SKARVEL_EVENTS) on any text, and a few updates of the script it
// read: the frames of its lines meet the shift of its waits there.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace {

// The waited-for panel shows at every other update, never at the first, so that waits end late
// and shift the frames after them.
bool g_panelShown = false;
bool AlternatePanel(int) { return g_panelShown = !g_panelShown; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // A screenshot line would write a file where the input says: such scripts are only read.
    if (pf::ParseEventScript(text, error) && text.find("screenshot") == std::string::npos) {
        g_panelShown = true;
        pf::SetScriptWaitQuery(&AlternatePanel);
        for (int update = 0; update < 8; ++update) pf::EndOfUpdate();
        pf::SetScriptWaitQuery(nullptr);
    }
    pf::ClearEventScript();
    return 0;
}
