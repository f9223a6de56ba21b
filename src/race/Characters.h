#pragma once
// The character tables beyond the race set-up's (app/RaceSetup.h): a car's index from its id,
// a character's car index, and the campaign letter flag by entry.
#include <cstdint>

#include "app/RaceSetup.h"

constexpr int kCharacterCount = 13;
constexpr int kFirstCarId = 60000;
// The campaign letters, one per opponent character 0 to 8.
constexpr const char* kCampaignLetters = "fgsrvbamx";

// id - 60000 for 60000..60012, -1 otherwise.
int GetCarIndexFromId(int id);
// The character's car id less 60000; -1 for a character without one.
int GetCharacterCarIndex(int character);
// The flag of letter i (0..8) of the campaign letters, 0 outside.
int GetCampaignLetterFlag(int index);
