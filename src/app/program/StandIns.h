// Stand-ins for the managers the game does not have yet. Each sits in its manager's place in
// the start and stop order and does what the shell needs of it (nothing, mostly), so the orders
// and the frame update are right from the start; each is replaced by the real manager when it
// is built.
#pragma once

#include "app/ManagerInterface.h"

#include <string>

class CStandInManager : public CManagerInterface {
public:
    explicit CStandInManager(std::string name);
    ~CStandInManager() override;
    int StartManager() override;
    int StopManager() override;
    const std::string& GetName() const { return m_name; }

private:
    std::string m_name;
};
