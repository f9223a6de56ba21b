#pragma once
// The taunts' host in the game: race mode and game state from the game state manager. The cars,
// drivers and the sound controller answer "none" until the race and sound are built.
void InstallTauntHost();
void RemoveTauntHost();
