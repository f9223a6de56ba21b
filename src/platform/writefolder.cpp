/*
 * Tests the content folder with access(), falls back to a player's folder made on demand, and
 * keeps the folder in use in one process-wide string, which choosing leaves alone: a choice takes
 * effect only through SetWriteFolder().
 */
#include "platform/writefolder.h"

#include "platform/fs.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace pf {

namespace {

std::string g_writeFolder;

// Adding a file to a folder takes search permission as well as write permission.
bool Writable(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

}  // namespace

std::string PlayerDataFolder() {
    // A relative XDG_DATA_HOME counts as unset: "data" falls through to HOME.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::string(data) + "/skarvel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.local/share/skarvel";
}

WriteFolderChoice ChooseWriteFolder(const std::string& contentFolder) {
    WriteFolderChoice choice;
    const std::string content = FullPath(contentFolder);
    if (Writable(content)) {
        choice.folder = content;
        return choice;
    }
    // Read before the calls below can overwrite errno.
    const std::string why = std::strerror(errno);
    const std::string own = PlayerDataFolder();
    // The folder is made before it is tested, as access() fails on a missing one.
    if (own.empty() || own[0] != '/' || !CreateDirectories(own) || !Writable(own)) {
        choice.error =
            "neither the content folder " + content + " (" + why + ") nor the player's folder " + own +
            " can be written: the game keeps its saved tracks, font and logs there; set XDG_DATA_HOME "
            "to a folder you can write";
        return choice;
    }
    choice.folder = own;
    choice.own = true;
    return choice;
}

void SetWriteFolder(std::string folder) { g_writeFolder = std::move(folder); }

const std::string& WriteFolder() { return g_writeFolder; }

std::string InWriteFolder(const std::string& name) {
    return g_writeFolder.empty() ? name : g_writeFolder + "/" + name;
}

}  // namespace pf
