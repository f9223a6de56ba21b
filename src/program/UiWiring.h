// The front end's host: the panels' data, pictures, texts and fonts from the asset manager, their
// sounds from the game sound controller, their overlays in the engine manager's list, the pointer
// and the latched clicks of the window and the event manager. Installed when the slide-out
// manager starts, removed when it stops.
#pragma once

void InstallUiHost();
void RemoveUiHost();
// The window procedure's mouse buttons, for the slide-out manager's held-button check.
void SetUiMouseButton(int button, bool down);
