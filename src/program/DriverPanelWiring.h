// What the pre-race, driver information and workshop panels reach in the running game (the game
// state manager, the campaign, the workshop world, the engine's lights, the character videos),
// installed while the slide-out manager runs.
#pragma once

struct SOwnedManagers;

void InstallDriverPanelHost(SOwnedManagers& managers);
void RemoveDriverPanelHost();
