// The game program's start, frame update, main loop and stop of the application object. It owns
// the managers; their creation, start and stop are the entries of the manager list (Managers.h).
#pragma once

#include "app/App.h"
#include "program/Hosts.h"
#include "program/Managers.h"

class CGameProgram : public CAppProgram {
public:
    int StartManager(CApp& app) override;
    int StopManager(CApp& app) override;
    bool Run(CApp& app, bool loop) override;
    void Update(CApp& app) override;
    bool StartEngine(CApp& app) override;
    // The managers this program owns (tests look at the screen worlds through it).
    SOwnedManagers& Managers() { return m_managers; }

private:
    SOwnedManagers m_managers;
    CProgramServices m_services{m_managers};
    bool m_moduleTaken = false;  // set at start, cleared by StopManager
};
