// The hosts through which the layers below the program reach the managers above them: each is
// installed when its manager starts and removed when it stops.
#pragma once

// The engine manager's host: the window, the event manager and the asset manager.
void InstallEngineHost();
void RemoveEngineHost();
// The asset manager's host: the end of the run and the engine manager's lighting on a new world
// theme (sound, music, scripts and the campaign answer nothing until they are built).
void InstallAssetHost();
void RemoveAssetHost();
