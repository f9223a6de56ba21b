#pragma once
// Where the game writes what it keeps beside its content: saved tracks, the working copy
// "AutoSaved.trk", thumbnails, the font file it unpacks, logs. That is the content folder itself
// when the game may write there; when it may not (an install the player cannot write, such as a
// system-wide one), a folder of the player's own: $XDG_DATA_HOME/skarvel, else
// ~/.local/share/skarvel. The program chooses once at start (ChooseWriteFolder, SetWriteFolder);
// every writer asks WriteFolder(). The content itself (resources, game and campaign tracks) is
// always read from the content folder.

#include <string>

namespace pf {

struct WriteFolderChoice {
    std::string folder;  // absolute, no trailing separator; empty when error is set
    bool own = false;    // the player's own folder, not the content folder
    std::string error;   // why neither folder can be written
};

// The player's own folder (not made): $XDG_DATA_HOME/skarvel, else $HOME/.local/share/skarvel.
std::string PlayerDataFolder();

// contentFolder when it can be written, else PlayerDataFolder() (made when missing), else an error
// naming both.
WriteFolderChoice ChooseWriteFolder(const std::string& contentFolder);

// The chosen folder; "" (the default, and what tests restore) means the current folder.
void SetWriteFolder(std::string folder);
const std::string& WriteFolder();

// name in the write folder ("" folder: name itself, relative to the current folder).
std::string InWriteFolder(const std::string& name);

}  // namespace pf
