/*
 * Collects numbered race events in a fixed array and turns at most one of them per Update into a
 * taunt on the monitor. PostEvent uses MapEvent only as a filter and stores the event number, so
 * the kind is worked out again whenever it is needed. Update first settles a held taunt, then lets
 * PlayRandomEvent choose, and finally empties the array. The array and m_count are shared by all
 * of these steps, while m_showingPriority outlives them to rank the taunt on show.
 */
#include "media/TauntEventQueue.h"

#include <cmath>

#include "base/GameRandom.h"
#include "media/TauntHost.h"
#include "media/TauntMonitor.h"

namespace {

struct SMapping {
    int kind;
    int priority;
};

// Events 0 to 28; -1 never shown. Events 29 to 33 choose their kind at random.
constexpr SMapping kEvents[29] = {
    {-1, -1}, {-1, -1}, {-1, -1}, {3, 7},   {4, 6},   {5, 6},   {6, 7},   {7, 8},   {8, 7},   {9, 8},
    {10, 11}, {11, 11}, {12, 12}, {13, 12}, {-1, -1}, {15, 12}, {16, 11}, {-1, -1}, {-1, -1}, {19, 4},
    {20, 13}, {21, 14}, {22, 11}, {23, 12}, {24, 9},  {25, 12}, {26, 11}, {27, 8},  {-1, -1},
};

// Only these four characters have clips for every kind; the others only for kinds 23 to 26.
bool HasEveryKind(int character) { return character >= 9 && character <= 12; }

}  // namespace

// The monitor is kept by reference and must outlive every Update. The queue starts disabled and
// drops all events until Enable is called.
CTauntEventQueue::CTauntEventQueue(ITauntDisplay& monitor) : m_monitor(monitor) {}

CTauntEventQueue::~CTauntEventQueue() { Clear(); }

void CTauntEventQueue::Enable() {
    m_bEnabled = true;
    Clear();
}

void CTauntEventQueue::Disable() {
    m_bEnabled = false;
    Clear();
}

// Leaves m_showingPriority alone, because the taunt it ranks may still be playing.
void CTauntEventQueue::Clear() {
    for (SEvent& e : m_events) e = SEvent{};
    m_count = 0;
}

// Closes the gaps in place and keeps the order; kept never passes i, so no entry is overwritten
// before it is read. The freed tail is blanked so that no pointer to the car stays behind.
void CTauntEventQueue::ForgetCar(const CCarObject* car) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_events[i].car != car) m_events[kept++] = m_events[i];
    for (uint32_t i = kept; i < m_count; ++i) m_events[i] = SEvent{};
    m_count = kept;
}

// Kinds that stay up for as long as events keep reporting them; Update ends the hold.
bool CTauntEventQueue::IsHoldKind(int kind) {
    return kind == TAUNT_TURN_LEFT || kind == TAUNT_TURN_RIGHT || kind == TAUNT_JUMP ||
           kind == TAUNT_REVERSE || kind == TAUNT_INVISIBLE;
}

int CTauntEventQueue::MapEvent(int character, int event, int& priority) {
    int kind = -1;
    priority = -1;
    if (event >= 0 && event <= 28) {
        kind = kEvents[event].kind;
        priority = kEvents[event].priority;
    } else if (event == 29) {
        // One chance in eight for each look to the side, six in eight for normal driving.
        const int r = GameRand() % 8;
        kind = r == 0 ? TAUNT_LOOK_LEFT : r == 1 ? TAUNT_LOOK_RIGHT : TAUNT_NORMAL_DRIVING;
        priority = 5;
    } else if (event == 30) {
        const int r = GameRand() % 8;
        kind = r == 0 ? TAUNT_BORED1 : r == 1 ? TAUNT_BORED2 : TAUNT_WAITING;
        priority = 4;
    } else if (event == 31) {
        // Repeated entries act as weights: TAUNT_YAHOO and TAUNT_HAPPY come up two times in seven
        // each, the others once.
        constexpr int kKinds[7] = {TAUNT_LOOK_LEFT, TAUNT_LOOK_RIGHT, TAUNT_NORMAL_DRIVING, TAUNT_YAHOO,
                                   TAUNT_YAHOO,     TAUNT_HAPPY,      TAUNT_HAPPY};
        kind = kKinds[GameRand() % 7];
        priority = 14;
    } else if (event == 32) {
        constexpr int kKinds[4] = {TAUNT_LOOK_LEFT, TAUNT_LOOK_RIGHT, TAUNT_NORMAL_DRIVING, TAUNT_ANGRY};
        kind = kKinds[GameRand() % 4];
        priority = 14;
    } else if (event == 33) {
        kind = GameRand() % 6 < 3 ? TAUNT_SPECIAL : TAUNT_HAPPY_TAUNT;
        priority = 12;
    }
    // Kind and priority are cleared together, since callers test either one. For character 3,
    // event 8 is dropped, while event 24 keeps its kind 24 and priority 9. A character of -1 is
    // treated the same way.
    if (kind >= 0 && !HasEveryKind(character) && (kind < TAUNT_HAPPY_TAUNT || kind > TAUNT_SPECIAL)) {
        kind = -1;
        priority = -1;
    }
    return kind;
}

void CTauntEventQueue::PostEvent(const CCarObject* car, int event) {
    // Numbers outside the table are dropped rather than read past it.
    if (m_count >= kCapacity || !m_bEnabled || !car || event < 0 || event >= kEventCount) return;
    CTauntHost& host = TauntHost();
    const int slot = host.GetDriverSlot(car);
    if (slot < 0 || slot >= 4) return;
    int priority = -1;
    // Only the priority matters here; a kind drawn for events 29 to 33 is thrown away and drawn
    // anew later.
    MapEvent(host.GetDriverCharacter(car), event, priority);
    if (priority == -1) return;
    m_events[m_count++] = SEvent{car, event};
}

void CTauntEventQueue::PostImpact(const CCarObject* car, bool force) {
    if (force || TauntHost().IsHumanDriver(car)) PostEvent(car, 9);
}

void CTauntEventQueue::Update() {
    if (!TauntHost().IsMultiplayerRace()) {
        // This has to run before PlayRandomEvent, which cuts the list down to one priority and
        // could remove the event that keeps the hold alive. As the queue is emptied each time, the
        // event must be posted again for every frame of the hold.
        if (m_monitor.IsPlaying() && m_monitor.IsHolding()) {
            // The hold ends when no stored event still reports the kind on show.
            bool reported = false;
            for (uint32_t i = 0; i < m_count && !reported; ++i) {
                int priority = -1;
                reported = MapEvent(TauntHost().GetDriverCharacter(m_events[i].car), m_events[i].event,
                                    priority) == m_monitor.GetCurrentKind();
            }
            if (!reported) m_monitor.ClearPlaying();
        }
        PlayRandomEvent();
    }
    Clear();
}

void CTauntEventQueue::PlayRandomEvent() {
    CTauntHost& host = TauntHost();
    // Without the first player's car there is nothing to be near.
    const CCarObject* reference = host.GetFirstPlayerCar();
    STauntPoint origin;
    if (!reference || !host.GetCarPosition(reference, origin) || m_count == 0) return;

    // Stays -1 when no event is near. PostEvent stores nothing of that priority, so the filter
    // below then normally empties the list and no taunt is chosen.
    int best = -1;
    for (uint32_t i = 0; i < m_count; ++i) {
        int priority = -1;
        MapEvent(host.GetDriverCharacter(m_events[i].car), m_events[i].event, priority);
        STauntPoint p;
        if (priority <= best || !host.GetCarPosition(m_events[i].car, p)) continue;
        const float dx = p.x - origin.x, dy = p.y - origin.y, dz = p.z - origin.z;
        // Both sides are cut to whole units: 29.9 becomes 29 and counts as near, exactly 30 does
        // not.
        if (static_cast<int>(std::sqrt(dx * dx + dy * dy + dz * dz)) < static_cast<int>(kRadius))
            best = priority;
    }
    // Keep, in order, every event of the best priority (near or not).
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        int priority = -1;
        MapEvent(host.GetDriverCharacter(m_events[i].car), m_events[i].event, priority);
        if (priority == best) m_events[kept++] = m_events[i];
    }
    for (uint32_t i = kept; i < m_count; ++i) m_events[i] = SEvent{};
    m_count = kept;
    if (m_count == 0) return;

    // The cast keeps the remainder from being negative, and the empty list was ruled out above, so
    // the index is valid.
    const SEvent& chosen = m_events[static_cast<uint32_t>(GameRand()) % m_count];
    const int character = host.GetDriverCharacter(chosen.car);
    int priority = -1;
    const int kind = MapEvent(character, chosen.event, priority);
    if (kind < 0) return;
    // An equal priority does not interrupt: over a showing taunt of 11, event 10 (priority 11) is
    // ignored but event 12 (priority 12) replaces it. With nothing playing, the old priority has
    // no say.
    if (!m_monitor.IsPlaying() || priority > m_showingPriority) {
        m_monitor.PlayTaunt(kind, character, false, IsHoldKind(kind));
        m_showingPriority = static_cast<uint8_t>(priority);
    }
}
