// Base of the game's managers: each acquires what it needs in StartManager and gives it back in
// StopManager, and remembers whether it is started.
#pragma once

class CManagerInterface {
public:
    CManagerInterface() = default;
    virtual ~CManagerInterface() = default;
    // 0 on success, 1 on failure.
    virtual int StartManager() = 0;
    virtual int StopManager() = 0;

    bool IsStarted() const { return m_bStarted; }

protected:
    bool m_bStarted = false;
};
