// The computer drivers' way to the application: the driver manager's maker for kind 1 and the
// CAIDriverHost over the route manager, the asset manager, the command line, the game state and
// the race world's objects (its pickups).
// Installed with the driver manager, removed with it.
#pragma once

class CApp;
class CDriverManager;
struct SOwnedManagers;

// The screen worlds come and go after the driver manager: the host looks them up in owned.
void InstallAIDrivers(CDriverManager& drivers, CApp& app, SOwnedManagers& owned);
void RemoveAIDrivers();
