// The asset manager started on the content set with the input as its resource table, then
// stopped: what a player with a damaged "ZANK.rtb" meets at the start of the game.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFiles.h"
#include "assets/AssetLog.h"
#include "assets/AssetMan.h"
#include "base/BrevanReport.h"
#include "platform/process.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        // A copy of the content set in the working folder, whose table each input replaces.
        fs::copy(SKARVEL_CONTENT_DIR, ".",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        pf::SetMessageBoxHook(
            [](std::string_view, std::string_view, pf::MbIcon, pf::MbButtons) { return pf::MbAnswer::Ok; });
        assetlog::SetSink([](const std::string&) {});
        BrevanSetOutputHandler([](int, const char*) {});
        BrevanSetDebugSink([](const char*) {});
        return true;
    }();
    (void)ready;
    WriteInput(CAssetMan::kTableFile, data, size);
    CAssetMan assets;
    if (assets.StartManager() == 0) assets.StopManager();
    return 0;
}
