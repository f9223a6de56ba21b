#pragma once
// What an object remembers of its recent contacts: the collisions of the step under way and of
// the step before (with how many steps in a row each has lasted), a ring of 20 flags for the
// last 20 steps, a push-out vector and five vectors the physics keeps between its stages.
#include <cstdint>

#include "app/UpdateTime.h"
#include "render/Vector.h"

class CWorldObject;

struct SCollisionEntry {
    CVector direction;
    float magnitude = 0.0f;
    int32_t kind = 0;
    CWorldObject* other = nullptr;  // null when it was already destroyed at recording
};

class CCollisionLog {
public:
    static constexpr uint32_t kEntries = 5;
    virtual ~CCollisionLog() = default;

    void Activate() {
        m_count = 0;
        m_active = true;
    }
    void Deactivate() {
        m_active = false;
        m_count = 0;
    }
    void Add(const CVector& direction, float magnitude, int32_t kind, CWorldObject* other);
    bool GetEntry(uint32_t index, SCollisionEntry& out) const;
    bool FindByKind(int32_t kind, uint32_t& index, SCollisionEntry& out) const;
    bool FindByOther(const CWorldObject* other, uint32_t& index, SCollisionEntry& out) const;
    bool HasKind(int32_t kind) const;
    int32_t GetKindAt(uint32_t index) const;
    void GetIndicesOfKind(int32_t kind, uint32_t indices[kEntries], uint32_t& count) const;
    uint32_t CountOfKind(int32_t kind) const;
    static bool IsSameCollision(const SCollisionEntry& a, const SCollisionEntry& b);

    uint32_t GetCount() const { return m_count; }  // may exceed the five stored
    uint32_t Stored() const { return m_count < kEntries ? m_count : kEntries; }
    bool IsActive() const { return m_active; }
    void CopyFrom(const CCollisionLog& other);
    void EmptyKeepingState() { m_count = 0; }
    void Forget(const CWorldObject* other);  // entries naming it name nobody from now on

private:
    bool m_active = false;
    uint32_t m_count = 0;
    SCollisionEntry m_entries[kEntries];
};

class CCollisionFrequencyLog {
public:
    static constexpr uint32_t kSize = 20;
    virtual ~CCollisionFrequencyLog() = default;
    void Init();
    void Deactivate() {
        m_active = false;
        m_index = 0;
        m_size = 0;
    }
    // The share of a slot's time that had a collision, 0 to 1.
    void Push(float value);
    float GetAverage() const;
    void Clear();

private:
    bool m_active = false;
    uint32_t m_index = 0;
    uint32_t m_size = 0;
    float m_values[kSize] = {};
};

class CCollisionRecorder {
public:
    virtual ~CCollisionRecorder() = default;

    void Reset();
    void Shutdown();
    void AddCollision(const CVector& direction, float magnitude, int32_t kind, CWorldObject* other) {
        m_current.Add(direction, magnitude, kind, other);
    }
    // The step of dtMs ends: the current log becomes the previous one. A collision met again
    // adds the step's length to how long it has lasted.
    void EndStep(uint32_t dtMs = kReferenceUpdateMs);
    void EnableFrequency(bool on);
    float GetCollisionFrequency() const { return m_frequency.GetAverage(); }
    void ClearFrequency() {
        m_frequency.Clear();
        m_slotMs = m_slotHitMs = 0;
    }

    bool FindCurrentByKind(int32_t kind, SCollisionEntry& out) const;
    // Persistence: for how many updates before this one the same collision was met, counted in
    // reference updates (app/UpdateTime.h), so that "four updates against a wall" lasts as long
    // at any update length.
    bool FindPreviousByKind(int32_t kind, SCollisionEntry& out, uint32_t& persistence) const;
    uint32_t CountPreviousOfKind(int32_t kind) const { return m_previous.CountOfKind(kind); }
    bool GetMaxPersistence(int32_t kind, uint32_t& out) const;
    // The last hit with another moving object, while a step of dtMs starting now still lies
    // within a reference update of the end of the step that met it: `share` is how much of this
    // step does (1 for the step right after it). A rule that holds for the update after a hit
    // holds for as long at any update length.
    bool FindRecentActiveHit(uint32_t dtMs, SCollisionEntry& out, float& share) const;
    bool GetPreviousEntry(uint32_t index, SCollisionEntry& out) const {
        return m_previous.GetEntry(index, out);
    }
    void GetPreviousIndicesOfKind(int32_t kind, uint32_t indices[CCollisionLog::kEntries],
                                  uint32_t& count) const {
        m_previous.GetIndicesOfKind(kind, indices, count);
    }
    // The world calls this for every object it deletes, so that no log keeps pointing at it.
    void Forget(const CWorldObject* other) {
        m_current.Forget(other);
        m_previous.Forget(other);
        if (m_recentActive.other == other) m_recentActive.other = nullptr;
    }
    void SetPushOut(const CVector& v) { m_pushOut = v; }
    bool GetPushOut(CVector& out) const;
    void SetContactVectors(const CVector v[5]);
    void GetContactVectors(CVector out[5]) const;

    const CCollisionLog& Current() const { return m_current; }
    const CCollisionLog& Previous() const { return m_previous; }
    uint32_t GetPersistence(uint32_t index) const {
        return index < 5 ? m_persistence[index] / kReferenceUpdateMs : 0;
    }

private:
    void RollLogs(uint32_t dtMs);

    bool m_active = false;
    CCollisionLog m_current;
    CCollisionLog m_previous;
    bool m_frequencyEnabled = false;
    CCollisionFrequencyLog m_frequency;
    // Each slot of the frequency log spans a reference update of time, an update's time split
    // between the slots it reaches into, so that the 20 slots cover as long at any frame time
    // (by steps, 4 ms frames saw a car that leant on another for 80 ms as stuck and put it back).
    // The open slot's time so far, and how much of it had a collision.
    uint32_t m_slotMs = 0;
    uint32_t m_slotHitMs = 0;
    CVector m_pushOut;
    uint32_t m_persistence[5] = {};  // in ms
    // The last step's first hit with another moving object, and the time since that step ended.
    SCollisionEntry m_recentActive;
    uint32_t m_sinceActiveMs = kReferenceUpdateMs;
    CVector m_contact[5];
};
