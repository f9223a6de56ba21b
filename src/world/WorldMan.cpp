/*
 * Makes, starts, switches, ticks and ends the managers behind the screen worlds. A world type
 * number is mapped to a manager class, and the current manager is looked up from m_currentType
 * each time, so that number alone decides which world is ticked. A switch deactivates the old
 * manager, records the new type and then starts the incoming one. The race and the lap of honour
 * share a stored seed and race setup.
 */
#include "world/WorldMan.h"

#include "app/GameStateMan.h"
#include "render/ShadowMan.h"
#include "world/WorldContent.h"

void CWorldMan::Update(uint32_t dtMs) { m_content.Update(dtMs); }

void CWorldMan::SetTheme(int theme) { m_content.SetTheme(theme); }

void CWorldMan::Deactivate() { m_content.ClearWorld(); }

void CWorldMan::Tick(uint32_t dtMs) {
    PreUpdate();
    // The qualified call runs this class's Update even when a derived class has its own.
    CWorldMan::Update(dtMs);
}

// Types 1 and 3 share the race manager. Count stands for a type outside the table, including the
// -1 that means no world.
EWorldClass CWorldManagers::ClassOfType(int type) {
    static const EWorldClass kByType[kWorldTypes] = {
        EWorldClass::Workshop,      EWorldClass::Race,        EWorldClass::Construct,  EWorldClass::Race,
        EWorldClass::MainScreen,    EWorldClass::MainScreen2, EWorldClass::PreRace,    EWorldClass::Map,
        EWorldClass::TrackSelector, EWorldClass::MultiPlayer, EWorldClass::DriverInfo, EWorldClass::Options,
        EWorldClass::Controller,    EWorldClass::VideoPlay,   EWorldClass::Gen};
    return type >= 0 && type < kWorldTypes ? kByType[type] : EWorldClass::Count;
}

bool CWorldManagers::CreateWorldManagers(const Maker& make) {
    using C = EWorldClass;
    static const C kMakeOrder[] = {C::Race,          C::Construct,   C::Workshop, C::Map,
                                   C::MainScreen,    C::MainScreen2, C::PreRace,  C::DriverInfo,
                                   C::TrackSelector, C::MultiPlayer, C::Options,  C::Controller,
                                   C::VideoPlay,     C::Gen};
    static const C kInitOrder[] = {C::Construct,   C::Race,    C::Workshop,   C::MainScreen,
                                   C::MainScreen2, C::Map,     C::PreRace,    C::TrackSelector,
                                   C::MultiPlayer, C::Options, C::Controller, C::DriverInfo,
                                   C::VideoPlay,   C::Gen};
    for (C c : kMakeOrder) {
        // Without a maker, or when it returns null, a plain CWorldMan fills the slot, so the start
        // loop finds a manager for each class.
        std::unique_ptr<CWorldMan> m = make ? make(c, m_content) : nullptr;
        m_managers[std::size_t(c)] = m ? std::move(m) : std::make_unique<CWorldMan>(m_content);
    }
    for (C c : kInitOrder) {
        // Anything but 0 is a failure and ends all managers, including those not started yet;
        // their Deactivate and StopManager must cope with that.
        if (m_managers[std::size_t(c)]->StartManager() != 0) {
            DestroyWorldManagers();
            return false;
        }
    }
    return true;
}

void CWorldManagers::DestroyWorldManagers() {
    // The current manager is deactivated here and again in the loop, so Deactivate must bear being
    // called twice.
    if (CWorldMan* current = GetCurrentWorld()) current->Deactivate();
    m_currentType = -1;
    using C = EWorldClass;
    static const C kOrder[] = {
        C::Construct,  C::Workshop,    C::Race, C::TrackSelector, C::MultiPlayer, C::Options,   C::Controller,
        C::MainScreen, C::MainScreen2, C::Map,  C::PreRace,       C::DriverInfo,  C::VideoPlay, C::Gen};
    for (C c : kOrder) {
        std::unique_ptr<CWorldMan>& m = m_managers[std::size_t(c)];
        if (!m) continue;
        m->Deactivate();
        m->StopManager();
        m.reset();
    }
}

CWorldMan* CWorldManagers::GetCurrentWorld() const {
    const EWorldClass c = ClassOfType(m_currentType);
    return c == EWorldClass::Count ? nullptr : m_managers[std::size_t(c)].get();
}

bool CWorldManagers::SetWorldType(int type) {
    if (type == m_currentType) return true;
    // No message of the old screen survives a switch, even one that is then refused.
    m_host.ClearMessages();
    if (type < 0 || type >= kWorldTypes) return false;
    CWorldMan* incoming = m_managers[std::size_t(ClassOfType(type))].get();
    if (!incoming) return false;
    if (type == kRaceType) {
        m_raceSeed = m_host.DrawSeed();
        // Coming from a lap of honour, the setup of the last race is used again.
        if (m_host.GetGameState() != STATE_LAP_OF_HONOUR) m_host.GetRaceSetup(&m_raceSetup);
        m_host.SetWorldTheme(m_raceSetup.worldTheme);
        if (CWorldMan* current = GetCurrentWorld()) current->Deactivate();
        m_currentType = kRaceType;
        // Seeded right before the start, with the number kept for the lap of honour to use again.
        m_host.Seed(m_raceSeed);
        incoming->StartRace(m_raceSetup, false);
        m_host.StartInputRecording();
        return true;
    }
    if (type == kLapOfHonourType) {
        // The lap is prepared on a copy, so m_raceSetup stays as the race had it.
        CRaceSetup copy = m_raceSetup;
        m_host.Seed(m_raceSeed);
        m_host.PrepareLapOfHonour(copy);
        m_host.SetWorldTheme(m_raceSetup.worldTheme);
        if (CWorldMan* current = GetCurrentWorld()) current->Deactivate();
        m_currentType = kLapOfHonourType;
        incoming->StartRace(copy, true);
        return true;
    }
    // Asked before the old world is deactivated: a refusal leaves that one running. The race and
    // the lap of honour above do not ask.
    if (!incoming->CanActivate()) return false;
    if (type == kConstructType && m_currentType == kLapOfHonourType) m_host.StopInputPlayback();
    if (CWorldMan* current = GetCurrentWorld()) current->Deactivate();
    // Set before Activate, so GetCurrentWorld already returns the incoming manager while it
    // starts.
    m_currentType = type;
    incoming->Activate();
    return true;
}

void CWorldManagers::TickCurrentWorld(uint32_t dtMs) {
    if (CWorldMan* current = GetCurrentWorld()) current->Tick(dtMs);
    // Shadows follow what the tick moved, whichever world it was.
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}
