#pragma once
// Screen worlds: behind every screen of the game stands one of fifteen world types, each served
// by one world manager (a CWorldMan). CWorldManagers owns the managers, switches the current
// world type when the game state changes, and ticks the current world once per update. Every
// manager works on the one CWorldContent the program made.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/ManagerInterface.h"
#include "app/RaceSetup.h"
#include "app/ScreenWorlds.h"

class CWorldContent;

class CWorldMan : public CManagerInterface {
public:
    explicit CWorldMan(CWorldContent& content) : m_content(content) {}

    int StartManager() override {
        m_bStarted = true;
        return 0;
    }
    int StopManager() override {
        m_bStarted = false;
        return 0;
    }
    virtual void SetTheme(int theme);
    virtual void Update(uint32_t dtMs);
    virtual void Activate() {}
    virtual void Deactivate();
    virtual bool CanActivate() { return true; }
    virtual void PreUpdate() {}
    virtual void Tick(uint32_t dtMs);
    // The race world's start of a race (or of its lap of honour); no other world has one.
    virtual void StartRace(const CRaceSetup& /*setup*/, bool /*lapOfHonour*/) {}

    CWorldContent& Content() { return m_content; }

private:
    CWorldContent& m_content;
};

// The manager classes, one per manager (the race world serves types 1 and 3).
enum class EWorldClass {
    Race,
    Construct,
    Workshop,
    Map,
    MainScreen,
    MainScreen2,
    PreRace,
    DriverInfo,
    TrackSelector,
    MultiPlayer,
    Options,
    Controller,
    VideoPlay,
    Gen,
    Count
};

// What the world switch needs of the layers around it; every default does nothing.
class CWorldSwitchHost {
public:
    virtual ~CWorldSwitchHost() = default;
    virtual void ClearMessages() {}
    virtual int GetGameState() { return -1; }
    virtual void GetRaceSetup(CRaceSetup* /*out*/) {}
    virtual void SetWorldTheme(int /*theme*/) {}
    virtual uint32_t DrawSeed() { return 0; }
    virtual void Seed(uint32_t /*seed*/) {}
    virtual void StopInputPlayback() {}
    virtual void StartInputRecording() {}
    // The lap-of-honour panel rewrites the set-up for the lap of honour.
    virtual void PrepareLapOfHonour(CRaceSetup& /*setup*/) {}
};

class CWorldManagers {
public:
    static constexpr int kWorldTypes = WORLD_TYPE_COUNT;
    // The world types the switch treats apart: the race, the track editor and the lap of honour.
    static constexpr int kRaceType = WORLD_TYPE_RACE, kConstructType = WORLD_TYPE_CONSTRUCT,
                         kLapOfHonourType = WORLD_TYPE_LAP_OF_HONOUR;
    using Maker = std::function<std::unique_ptr<CWorldMan>(EWorldClass, CWorldContent&)>;

    CWorldManagers(CWorldContent& content, CWorldSwitchHost& host) : m_content(content), m_host(host) {}
    ~CWorldManagers() { DestroyWorldManagers(); }
    CWorldManagers(const CWorldManagers&) = delete;
    CWorldManagers& operator=(const CWorldManagers&) = delete;

    // Makes every manager (a maker's null makes a plain world), then starts them; a start that
    // fails destroys them all again.
    bool CreateWorldManagers(const Maker& make);
    void DestroyWorldManagers();

    static EWorldClass ClassOfType(int type);
    CWorldMan* GetManager(EWorldClass c) const { return m_managers[std::size_t(c)].get(); }
    CWorldMan* GetCurrentWorld() const;
    int GetCurrentWorldType() const { return m_currentType; }
    bool SetWorldType(int type);
    void TickCurrentWorld(uint32_t dtMs);

    uint32_t GetRaceSeed() const { return m_raceSeed; }
    const CRaceSetup& GetStoredRaceSetup() const { return m_raceSetup; }

private:
    CWorldContent& m_content;
    CWorldSwitchHost& m_host;
    std::array<std::unique_ptr<CWorldMan>, std::size_t(EWorldClass::Count)> m_managers;
    int m_currentType = -1;
    uint32_t m_raceSeed = 0;
    CRaceSetup m_raceSetup{};
};
