// "resource.cfg": the pairs of set names and base paths.
#include <cstddef>
#include <cstdint>

#include "FuzzFiles.h"
#include "base/BrevanReport.h"
#include "base/BrevanResourceConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The game's reports go nowhere (its entry installs the same handler).
    static const bool quiet = [] {
        BrevanSetOutputHandler([](int, const char*) {});
        BrevanSetDebugSink([](const char*) {});
        return true;
    }();
    (void)quiet;
    WriteInput("resource.cfg", data, size);
    CBrevanResourceConfig config("resource.cfg");
    for (const char* set : {"[ResourcePath]", "[Library]", "[library2]", "[Library7]", ""})
        config.GetPath(set);
    return 0;
}
