#pragma once
// The taunts' host in the game: race mode and game state from the game state manager, the taunt
// sounds through the game sound controller. Cars and drivers answer "none" until the race is
// built.
void InstallTauntHost();
void RemoveTauntHost();
