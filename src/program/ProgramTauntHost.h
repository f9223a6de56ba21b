#pragma once
// The taunts' host in the game: race mode and game state from the game state manager, the taunt
// sounds through the game sound controller, the cars' drivers and characters from the race
// world.
struct SOwnedManagers;

// The race world is found through the program's managers, which outlive the host.
void InstallTauntHost(const SOwnedManagers& managers);
void RemoveTauntHost();
