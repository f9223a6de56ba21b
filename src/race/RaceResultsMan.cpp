#include "race/RaceResultsMan.h"

#include <algorithm>
#include <cmath>

#include "app/RaceSetup.h"
#include "race/RaceFrontEnd.h"
#include "world/RouteNodeMan.h"

void CRaceResultsMan::StartRace(const SStartRecord& start, const std::vector<int>& startPositions) {
    m_endCountdown = kEndCountdownMs;
    m_endCountdownRunning = false;
    m_finished = m_humansFinished = 0;
    m_start = start;
    m_raceOver = false;
    m_finalLapPlayed = false;
    m_standingsTaken = false;
    m_records.clear();
    m_humanRecords = 0;
    // No winner until the race is decided: the race world may read it before the standings.
    m_winner = SWinner{};
    RaceFrontEnd().ClearPlayerPanels();
    auto record = [&](int slot) {
        SRecord r;
        r.slot = slot;
        r.position = std::size_t(slot) < startPositions.size() ? startPositions[std::size_t(slot)] : slot + 1;
        r.shownPosition = r.position;
        r.human = m_host.Cars().GetKind(slot) == DRIVER_KIND_HUMAN;
        r.name = m_host.LoadText(7000 + m_host.Cars().GetCharacter(slot));
        r.nodeCount = int32_t(m_route->GetNodeCount());
        r.nodesPassed = r.nodeCount;
        return r;
    };
    if (start.routeOpen) {
        m_records.push_back(record(0));
        RaceFrontEnd().AddPlayerPanel(0, -1, m_host.Cars().GetCarObject(0));
        m_humanRecords = 1;
        return;
    }
    const bool every = m_host.ShowsEveryPanel();
    for (int slot = 0; slot < start.carCount; ++slot) {
        m_records.push_back(record(slot));
        const SRecord& r = m_records.back();
        if (r.human || every)
            RaceFrontEnd().AddPlayerPanel(slot, start.laps, m_host.Cars().GetCarObject(slot));
        if (r.human) ++m_humanRecords;
    }
}

CRaceResultsMan::SRecord* CRaceResultsMan::FindRecord(int slot) {
    for (SRecord& r : m_records)
        if (r.slot == slot) return &r;
    return nullptr;
}

void CRaceResultsMan::CountNode(SRecord& r, int a) {
    if (a == r.currentNode) return;
    const int n = r.nodeCount;
    // The lap is counted where the score's lap begins, on reaching node 0 from the last eighth of
    // the route. On a route of fewer than 16 nodes (a small track of the editor's) an eighth
    // rounded down to one node leaves no node "beyond n - e", and the lap counted only at node 1:
    // from node 0 to node 1 every car's score fell a lap behind and held, so the cars near the
    // line ranked by list order and crossed it in places that were not theirs. At least the last
    // node counts into node 0.
    const int e = std::max(2, n / 8);
    // A driver's progress can also catch up with its nearest node without reaching the nodes
    // between, so the node it last reached may step from node 0 past node 1; how often depends
    // on where the updates fall, and at some update lengths every car stepped over node 1 at the
    // start and raced a lap more than the race has. A step from node 0 into the first eighth
    // counts as well.
    const bool overNodeOne = r.currentNode == 0 && a > 1 && a <= e;
    if (r.nodesPassed > n / 4 && (a == 1 || overNodeOne || (r.currentNode > n - e && a < e))) {
        ++r.laps;
        r.currentNode = 1;
        r.nodesPassed = 0;
        m_host.OnLap(r.slot, r.laps);
    }
    r.currentNode = a;
    ++r.nodesPassed;
}

void CRaceResultsMan::UpdateScore(SRecord& r) {
    const int32_t length = m_route->GetTotalLength();
    if (r.nodeCount <= 0) return;
    int next = r.currentNode + 1;
    if (next >= r.nodeCount) next = 0;
    const CVector car = m_host.Cars().GetVisualPosition(r.slot);
    const CVector node = m_route->GetNode(uint32_t(next)).position;
    const float dx = car.x - node.x, dz = car.z - node.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    int k = std::max(r.laps, 0);
    float candidate;
    if (next != 0) {
        if (r.laps == m_start.laps && r.currentNode == 0) ++k;
        candidate = float(m_route->GetDistanceAlongRoute(next)) + float(k) * float(length) - d;
    } else {
        candidate = float(k + 1) * float(length) - d;
    }
    const int32_t c = int32_t(candidate);
    // A jump of a third of the route or more is a car put back on the track, not progress.
    if (std::abs(c - r.score) < length / 3) r.score = c;
}

void CRaceResultsMan::UpdatePositions() {
    // Stable ranking: each pass gives the next rank to the first record (in list order) whose
    // score is the highest left. Records at -1000 or below would never be ranked; they take the
    // last places so that every place stays between 1 and the number of cars.
    std::vector<int32_t> scores;
    for (const SRecord& r : m_records) scores.push_back(r.score);
    std::vector<bool> ranked(m_records.size(), false);
    int rank = 0;
    for (std::size_t pass = 0; pass < m_records.size(); ++pass) {
        int32_t best = -1000;
        for (std::size_t i = 0; i < m_records.size(); ++i)
            if (!ranked[i]) best = std::max(best, scores[i]);
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            if (ranked[i] || scores[i] < best) continue;
            ranked[i] = true;
            m_records[i].position = ++rank;
            m_host.Cars().SetRacePosition(m_records[i].slot, rank);
            break;
        }
    }
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (!ranked[i]) {
            m_records[i].position = ++rank;
            m_host.Cars().SetRacePosition(m_records[i].slot, rank);
        }
}

void CRaceResultsMan::Finish(SRecord& r) {
    const bool first = m_finished == 0;
    // The place is the order of crossing the line: the ranking by score is an update old, and
    // two cars a few units apart could be ranked either way there, or both take one place once
    // the first had its bonus.
    if (!r.finished) r.position = m_finished + 1;
    m_host.Cars().MarkFinished(r.slot, first);
    if (first) m_host.PlayUISound(kFirstFinishSound);
    ++m_finished;
    if (r.human) ++m_humansFinished;
    if (!r.finished) {
        r.score += (4 - r.position) * 10000;
        r.finished = true;
        m_host.Cars().StopDriver(r.slot);
        m_host.OnCarFinished(r.slot, r.position);
    }
    if (m_humansFinished == m_humanRecords) m_endCountdownRunning = true;
}

void CRaceResultsMan::Update(int dtMs) {
    if (m_start.routeOpen) {
        RaceFrontEnd().UpdatePlayerPanel(0, 1, 1, m_host.Cars().GetCarObject(0));
        return;
    }
    if (m_raceOver) return;
    if (!m_finalLapPlayed)
        for (const SRecord& r : m_records)
            if (r.human && std::max(r.laps, 0) == m_start.laps - 1) {
                m_host.PlayUISound(kFinalLapSound);
                m_finalLapPlayed = true;
                break;
            }
    for (SRecord& r : m_records) {
        UpdateScore(r);
        if (!m_host.Cars().IsInLoop(r.slot)) r.shownPosition = r.position;
    }
    for (SRecord& r : m_records)
        if (!r.finished) CountNode(r, m_host.Cars().GetLastReachedNode(r.slot));
    // Laps count from 0 here: a record still at -1 has not crossed the line once, and an
    // unlimited race (-1) finishes nobody.
    if (m_start.laps >= 0)
        for (SRecord& r : m_records)
            if (!r.finished && std::max(r.laps, 0) >= m_start.laps && r.laps >= 0) Finish(r);
    if (m_host.IsRaceRunning()) UpdatePositions();
    if (!m_standingsTaken) {
        const bool every = m_host.ShowsEveryPanel();
        for (const SRecord& r : m_records)
            if (r.human || every)
                RaceFrontEnd().UpdatePlayerPanel(r.slot, r.shownPosition, std::max(r.laps, 0),
                                                 m_host.Cars().GetCarObject(r.slot));
    }
    if (m_endCountdownRunning) {
        m_endCountdown -= dtMs;
        if (m_endCountdown < 0) {
            m_raceOver = true;
            m_endCountdownRunning = false;
            m_host.ClearLapOfHonourText();
            m_host.OnPlayerFinished();
        }
    }
}

void CRaceResultsMan::GetStandings(std::vector<SStanding>& out) {
    m_standingsTaken = true;
    for (const SRecord& r : m_records) {
        out.push_back({7000 + m_host.Cars().GetCharacter(r.slot), r.human, r.slot, r.position});
        if (r.position == 1) {
            m_winner.character = m_host.Cars().GetCharacter(r.slot);
            m_winner.kind = m_host.Cars().GetKind(r.slot);
            m_winner.carId = m_host.Cars().GetCarId(r.slot);
            m_winner.skin = m_host.Cars().GetSkin(r.slot);
            m_winner.tyreType = m_host.Cars().GetTyreType(r.slot);
            m_winner.slot = r.slot;
        }
    }
}
