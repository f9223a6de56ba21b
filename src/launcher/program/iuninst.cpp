// The uninstall helper in the install folder ("_iuninst <manifest>"): removes what the install
// copied and nothing outside the install folder; the player's saved tracks and settings stay.
// Says what it did on stderr, and in a box when a display is there: started from the launcher on
// a desktop, nobody reads its terminal.
#include "launcher/Installer.h"
#include "launcher/LauncherDlg.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A list under its heading, a name a line.
std::string Listed(const char* heading, const std::vector<std::string>& names, std::size_t all) {
    std::string text = std::string("\n\n") + heading;
    for (const std::string& name : names) text += "\n    " + name;
    if (all > names.size()) text += "\n    and " + std::to_string(all - names.size()) + " more";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: _iuninst <install manifest>\n");
        return 2;
    }
    const porvex::UninstallResult result = porvex::UninstallFromManifest(argv[1], std::string());
    for (const std::string& refused : result.refused)
        std::fprintf(stderr, "_iuninst: not removed: %s\n", refused.c_str());
    for (const std::string& kept : result.kept)
        std::fprintf(stderr, "_iuninst: kept, changed since the install: %s\n", kept.c_str());
    if (result.leftCount > 0)
        std::fprintf(stderr,
                     "_iuninst: the folder %s stays, holding %zu%s file%s the install did not put there\n",
                     result.folder.c_str(), result.leftCount,
                     result.leftCount >= porvex::UninstallResult::kLeftCounted ? " or" : "",
                     result.leftCount == 1 ? "" : "s");
    std::fprintf(stderr, "_iuninst: %s\n", result.message.c_str());

    // The same in a box, the player's files it kept named (the first of each list).
    constexpr std::size_t kNamed = porvex::UninstallResult::kLeftNamed;
    const auto first = [&](const std::vector<std::string>& all, const std::string& suffix) {
        std::vector<std::string> some;
        for (std::size_t i = 0; i < all.size() && i < kNamed; ++i)
            some.push_back(porvex::Shown(all[i]) + suffix);
        return some;
    };
    const auto relative = [&](std::vector<std::string> paths) {
        for (std::string& path : paths)
            if (!result.folder.empty() && path.rfind(result.folder + "/", 0) == 0)
                path.erase(0, result.folder.size() + 1);
        return paths;
    };
    std::string text =
        (result.ok ? "Skarvel was uninstalled: " : "The uninstall did not finish: ") + result.message + ".";
    if (!result.refused.empty())
        text += Listed("Not removed:", first(result.refused, ""), result.refused.size());
    if (result.ok && (result.leftCount > 0 || !result.kept.empty())) {
        std::vector<std::string> yours = first(relative(result.kept), " (changed since the install)");
        for (const std::string& name : result.left) yours.push_back(porvex::Shown(name));
        text += Listed(("The folder " + porvex::Shown(result.folder) + " stays, with your files:").c_str(),
                       yours, result.kept.size() + result.leftCount);
    } else if (!result.kept.empty()) {
        text +=
            Listed("Kept, as they changed since the install:", first(result.kept, ""), result.kept.size());
    }
    porvex::TellInBox("_iuninst", text, "Skarvel uninstall",
                      result.ok ? pf::MbIcon::Information : pf::MbIcon::Warning);
    return result.ok ? 0 : 1;
}
