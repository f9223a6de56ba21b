#pragma once
// Race events near the first player's car become driver taunts. Cars, world objects and drivers
// post numbered events (0 to 33) as they happen; once per race frame the queue keeps the most
// important events within 30 units of the first player's car, picks one at random, turns it into
// a taunt kind and hands it to the monitor, unless a more important taunt is already showing.
// Nothing but the priority on show survives from one frame to the next.
#include <cstdint>

class CCarObject;
class ITauntDisplay;

class CTauntEventQueue {
public:
    static constexpr int kCapacity = 40;
    static constexpr int kEventCount = 34;
    static constexpr float kRadius = 30.0f;

    explicit CTauntEventQueue(ITauntDisplay& monitor);
    ~CTauntEventQueue();
    CTauntEventQueue(const CTauntEventQueue&) = delete;
    CTauntEventQueue& operator=(const CTauntEventQueue&) = delete;

    void Enable();
    void Disable();
    void Clear();
    // Drops the events of a car that is about to be deleted: the next update must not look at it.
    void ForgetCar(const CCarObject* car);
    bool IsEnabled() const { return m_bEnabled; }

    // Stored unless the queue is full or disabled, the car's driver sits in slot 4 or above (or
    // has none), or the event shows nothing for that driver's character.
    void PostEvent(const CCarObject* car, int event);
    // Event 9 (Impact) for a human player's car, or for any car with force.
    void PostImpact(const CCarObject* car, bool force);
    // Once per race frame: shows the chosen taunt, then empties the queue.
    void Update();

    // The taunt kind of an event for the car's character, and its priority (-1: never shown).
    // Events 29 to 33 draw a random kind on every call.
    static int MapEvent(int character, int event, int& priority);
    static bool IsHoldKind(int kind);

    int GetCount() const { return static_cast<int>(m_count); }
    const CCarObject* GetCar(int index) const { return m_events[index].car; }
    int GetEvent(int index) const { return m_events[index].event; }
    uint8_t GetShowingPriority() const { return m_showingPriority; }

private:
    struct SEvent {
        const CCarObject* car = nullptr;
        int event = -1;
    };
    void PlayRandomEvent();

    ITauntDisplay& m_monitor;
    SEvent m_events[kCapacity];
    uint32_t m_count = 0;
    uint8_t m_showingPriority = 0;
    bool m_bEnabled = false;
};
