// The sound and music classes wired into the game: the media host that answers what those
// classes ask of the layers above them. Installed with the sound controller, removed after the
// music manager has stopped.
#pragma once

struct SOwnedManagers;

// The host answers from the program's managers.
void InstallMediaHost(const SOwnedManagers& managers);
void RemoveMediaHost();
