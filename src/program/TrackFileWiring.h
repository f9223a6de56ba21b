// What the track file screen reaches in the running game (the asset manager's file store, the
// track selector world), installed while the slide-out manager runs.
#pragma once

struct SOwnedManagers;

void InstallTrackFileHost(SOwnedManagers& managers);
void RemoveTrackFileHost();
