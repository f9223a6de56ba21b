// The game program's start, frame update, main loop and stop of the application object.
#pragma once

#include "app/App.h"

class CGameProgram : public CAppProgram {
public:
    int StartManager(CApp& app) override;
    int StopManager(CApp& app) override;
    bool Run(CApp& app, bool loop) override;
    void Update(CApp& app) override;
    bool StartEngine(CApp& app) override;
};
