#pragma once
// The game starts only beside its resources: a test folder gets a copy of the generated content
// set (the game writes into its folder, so each run has its own).
#include <filesystem>
#include <string>

inline bool CopyContentSet(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path content = fs::path(SKARVEL_BUILD_DIR) / "content";
    std::error_code ec;
    if (!fs::exists(content / "ZANK.rtb", ec)) return false;
    for (const auto& entry : fs::directory_iterator(content, ec)) {
        if (entry.path().filename() == "content.stamp") continue;
        // The videos are only read, and large: linked rather than copied.
        const auto how = entry.path().filename() == "videos" ? fs::copy_options::create_hard_links
                                                             : fs::copy_options::overwrite_existing;
        fs::copy(entry.path(), fs::path(dir) / entry.path().filename(), fs::copy_options::recursive | how,
                 ec);
        if (ec) return false;
    }
    return true;
}
