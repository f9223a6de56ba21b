// The engine manager's place in the game program: the host through which it reaches the window,
// the event manager and the asset manager.
#pragma once

// Installs the host that forwards the engine manager's requests to the application's managers.
void InstallEngineHost();
void RemoveEngineHost();
