// The world map's and the race panels' way to the race world and to the sound and music
// managers (CRacePanelHost), installed with the slide-out manager and removed with it.
#pragma once

struct SOwnedManagers;
struct CRaceSetup;
class CSlideOutMan;

void InstallRacePanelHost(SOwnedManagers& managers);
void RemoveRacePanelHost();
// The lap-of-honour panel rewrites the set-up the lap of honour starts with (nothing without the
// panel).
void PrepareLapOfHonour(CSlideOutMan* panels, CRaceSetup& setup);
