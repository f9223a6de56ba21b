// The engine's fatal errors end the game through the application's FatalError.
#pragma once

void EngineFatalHook(const char* where, const char* message);
void InstallEngineFatalHook();
