// The computer drivers' way to the application: the driver manager's maker for kind 1 and the
// CAIDriverHost over the route manager, the asset manager, the command line and the game state.
// Installed with the driver manager, removed with it.
#pragma once

class CApp;
class CDriverManager;

void InstallAIDrivers(CDriverManager& drivers, CApp& app);
void RemoveAIDrivers();
