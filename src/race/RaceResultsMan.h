#pragma once
// The standings of a race while it runs: for each car the laps counted from the route nodes its
// driver reaches, a progress score (distance along the route), the ranking by score, the
// finishing of cars that have driven the race's laps and, once every human player has finished,
// a 5000 ms end countdown after which the race world hears that the race is decided. The race
// world owns it and answers what it asks of the cars and drivers (CRaceResultsHost); the route
// supplies lengths and distances; the race display's player panels are told through
// RaceFrontEnd().
#include <cstdint>
#include <string>
#include <vector>

#include "app/ManagerInterface.h"
#include "race/RaceEntrants.h"
#include "render/Vector.h"

class CRouteNodeMan;

// What the results need of the race world, and of its cars and their drivers by the world's car
// slots (Cars(): by default no car).
class CRaceResultsHost {
public:
    virtual ~CRaceResultsHost() = default;
    virtual CRaceCars& Cars() {
        static CRaceCars none;
        return none;
    }
    // A lap line crossing: lap 0 begins at the first, lap n is done at the n-th after it.
    virtual void OnLap(int slot, int lap) {
        (void)slot;
        (void)lap;
    }
    virtual void OnCarFinished(int slot, int place) {
        (void)slot;
        (void)place;
    }
    virtual bool IsRaceRunning() { return false; }
    virtual void OnPlayerFinished() {}
    virtual void PlayUISound(int id) { (void)id; }
    virtual std::string LoadText(int id) {
        (void)id;
        return {};
    }
    // "/DEBUGINFO": every car gets a player panel.
    virtual bool ShowsEveryPanel() { return false; }
    virtual void ClearLapOfHonourText() {}
};

class CRaceResultsMan : public CManagerInterface {
public:
    static constexpr int kEndCountdownMs = 5000;
    static constexpr int kFinalLapSound = 50031;
    static constexpr int kFirstFinishSound = 50024;

    struct SStartRecord {
        CVector startPosition;
        int32_t routeOpen = 0;  // 1 open
        int32_t laps = 0;       // -1 unlimited
        int32_t carCount = 0;
        int32_t humanCount = 0;
    };
    struct SRecord {
        int32_t slot = 0;
        int32_t position = 0;
        int32_t shownPosition = 0;
        int32_t laps = -1;
        int32_t currentNode = 1;
        int32_t score = 0;
        bool human = false;
        bool finished = false;
        std::string name;
        int32_t nodeCount = 0;
        int32_t nodesPassed = 0;
    };
    struct SStanding {
        int textId;
        bool human;
        int slot;
        int place;
    };
    struct SWinner {
        int character = 13;
        int kind = -1;
        int carId = -1;
        int skin = -1;
        int tyreType = -1;
        int slot = -1;
    };

    CRaceResultsMan(const CRouteNodeMan& route, CRaceResultsHost& host) : m_route(&route), m_host(host) {}
    // The route of the races to come (the race world's may change between races).
    void SetRoute(const CRouteNodeMan& route) { m_route = &route; }

    int StartManager() override {
        m_bStarted = true;
        return 0;
    }
    int StopManager() override {
        m_bStarted = false;
        return 0;
    }

    // Grid positions come from the host's SetRacePosition before the start: startPositions[i]
    // is the place of car slot i (1-based); empty means slot order.
    void StartRace(const SStartRecord& start, const std::vector<int>& startPositions = {});
    void Update(int dtMs);
    void GetStandings(std::vector<SStanding>& out);
    SWinner GetWinner() const { return m_winner; }
    bool IsEndCountdownActive() const { return m_endCountdown < 4400; }
    bool IsRaceOver() const { return m_raceOver; }
    int GetLaps() const { return m_start.laps; }
    // Null for a slot without a record.
    SRecord* FindRecord(int slot);
    const std::vector<SRecord>& Records() const { return m_records; }

    // Exposed for the tests of lap counting and scores.
    void CountNode(SRecord& r, int node);
    void UpdateScore(SRecord& r);
    void UpdatePositions();

private:
    void Finish(SRecord& r);

    const CRouteNodeMan* m_route;
    CRaceResultsHost& m_host;
    std::vector<SRecord> m_records;
    SStartRecord m_start;
    bool m_raceOver = false;
    int m_finished = 0;
    int m_humansFinished = 0;
    bool m_standingsTaken = false;
    int m_humanRecords = 0;
    bool m_finalLapPlayed = false;
    int m_endCountdown = kEndCountdownMs;
    bool m_endCountdownRunning = false;
    SWinner m_winner;
};
