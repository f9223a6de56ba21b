// What a start needs before any manager exists: usable environment values, the content folder
// and its resource files, a settings file that can be saved. Each failure is one line naming
// the variable, file or folder at fault and the fix; the program says it (base library's
// problem report) and ends with status 1 before anything is shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CBrevanResourceConfig;

// Set but unusable values of the environment variables that have no other reader at start
// (SKARVEL_FRAME_MS, SKARVEL_DEBUG_OUTPUT, SKARVEL_NO_VSYNC); one line each.
std::vector<std::string> EnvironmentProblems();

// A folder holds the game's content when it holds "resource.cfg" or the resource table
// "ZANK.rtb" (any letter case).
bool IsContentFolder(const std::string& folder);

// Where the content is: the "Path" setting first (the game's own rule), then the current folder,
// then "content" beside the program and the program's own folder. folder is empty when none
// holds content; looked lists every folder tried, in order.
struct ContentSearch {
    std::string folder;
    std::vector<std::string> looked;
};
ContentSearch FindContentFolder(const std::string& pathSetting, const std::string& programPath);

// The problem of the content folder (the current folder) that stops the start, or "": a
// missing, damaged or empty "resource.cfg", a library it names that is missing or damaged. A
// missing resource table is left to the asset manager, which says it in the game's own box.
// Without a problem, *checked (when given) receives the configuration read, its libraries open.
std::string ContentProblem(const std::string& folder, std::unique_ptr<CBrevanResourceConfig>* checked = nullptr);

// The configuration the start check read in folder, kept until the asset manager starts; taken
// once, and only while the working directory is still that folder (null otherwise).
void KeepCheckedContent(const std::string& folder, std::unique_ptr<CBrevanResourceConfig> config);
std::unique_ptr<CBrevanResourceConfig> TakeCheckedContent();

// Why settings cannot be saved at path (a folder, a read-only file, a file of another user's, a
// folder that cannot be made), or "". The game still runs on its defaults.
std::string SettingsProblem(const std::string& path);
