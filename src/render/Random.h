#pragma once
// Random numbers of the game, all drawn from the one generator of base/GameRandom.h.

// rand / 32767: 0 to 1, both included (1 only for the draw 32767).
float RandomUnit();
// RandomUnit truncated: 1 only for the draw 32767.
int RandomUnitInt();
float RandomFloat(float min, float max);
// RandomFloat of the two, truncated toward zero: max only for the draw 32767.
int RandomInt(int min, int max);
// Seeds the generator with 12345.
void RandomSeed();
