/*
 * Collisions are gathered in the current log while a step runs, and EndStep then turns them into
 * history. It feeds the frequency ring, notes the latest active hit, updates how long collisions
 * have lasted, copies the current log over the previous one and empties the current. Queries on
 * the previous log and on persistence therefore describe the last finished step. Each persistence
 * slot belongs to the previous log's entry of the same index, so the two must change together.
 */
#include "world/CollisionRecorder.h"

#include <algorithm>
#include <cmath>

#include "world/WorldObject.h"

void CCollisionLog::Add(const CVector& direction, float magnitude, int32_t kind, CWorldObject* other) {
    if (m_count < kEntries) {
        SCollisionEntry& e = m_entries[m_count];
        e.direction = direction;
        e.magnitude = magnitude;
        e.kind = kind;
        // A destroyed object is on its way out: later readers must never reach it.
        e.other = other && !other->IsDestroyed() ? other : nullptr;
    }
    // Counts collisions that found no room too: after seven calls GetCount gives 7 while Stored
    // gives 5, the first five being kept.
    ++m_count;
}

bool CCollisionLog::GetEntry(uint32_t index, SCollisionEntry& out) const {
    if (index >= Stored()) return false;
    out = m_entries[index];
    return true;
}

// The earliest recorded match wins. When there is none, index and out keep what the caller had in
// them.
bool CCollisionLog::FindByKind(int32_t kind, uint32_t& index, SCollisionEntry& out) const {
    for (uint32_t i = 0; i < Stored(); ++i) {
        if (m_entries[i].kind == kind) {
            index = i;
            out = m_entries[i];
            return true;
        }
    }
    return false;
}

// Passing null finds the first entry that names nobody, which includes entries whose object was
// forgotten.
bool CCollisionLog::FindByOther(const CWorldObject* other, uint32_t& index, SCollisionEntry& out) const {
    for (uint32_t i = 0; i < Stored(); ++i) {
        if (m_entries[i].other == other) {
            index = i;
            out = m_entries[i];
            return true;
        }
    }
    return false;
}

bool CCollisionLog::HasKind(int32_t kind) const { return CountOfKind(kind) != 0; }

int32_t CCollisionLog::GetKindAt(uint32_t index) const {
    return index < Stored() ? m_entries[index].kind : -1;
}

void CCollisionLog::GetIndicesOfKind(int32_t kind, uint32_t indices[kEntries], uint32_t& count) const {
    count = 0;
    for (uint32_t i = 0; i < Stored(); ++i)
        if (m_entries[i].kind == kind) indices[count++] = i;
}

uint32_t CCollisionLog::CountOfKind(int32_t kind) const {
    uint32_t n = 0;
    for (uint32_t i = 0; i < Stored(); ++i) n += m_entries[i].kind == kind ? 1 : 0;
    return n;
}

// Directions match when their component differences add up to less than 0.1: (1, 0, 0) and (0.96,
// 0.04, 0) differ by 0.08 and match, while (0.94, 0.06, 0) differs by 0.12 and does not. Magnitude
// plays no part.
bool CCollisionLog::IsSameCollision(const SCollisionEntry& a, const SCollisionEntry& b) {
    const float d = std::fabs(a.direction.x - b.direction.x) + std::fabs(a.direction.y - b.direction.y) +
                    std::fabs(a.direction.z - b.direction.z);
    return d < 0.1f && a.kind == b.kind && a.other == b.other;
}

// An empty source leaves the old entries in place, but with a count of 0 no lookup reaches them.
// The active flag is not copied.
void CCollisionLog::CopyFrom(const CCollisionLog& other) {
    m_count = other.m_count;
    if (m_count != 0)
        for (uint32_t i = 0; i < kEntries; ++i) m_entries[i] = other.m_entries[i];
}

// Goes through all five slots, not just the stored ones, as slots beyond the count can still hold
// old pointers.
void CCollisionLog::Forget(const CWorldObject* other) {
    for (SCollisionEntry& e : m_entries)
        if (e.other == other) e.other = nullptr;
}

void CCollisionFrequencyLog::Init() {
    m_active = true;
    m_size = kSize;
    m_index = 0;
    Clear();
}

void CCollisionFrequencyLog::Push(float value) {
    // Deactivate sets the size to 0, and nothing is recorded until Init restores it.
    if (m_size == 0) return;
    m_values[m_index] = value;
    if (++m_index >= m_size) m_index = 0;
}

float CCollisionFrequencyLog::GetAverage() const {
    if (!m_active || m_size == 0) return 0.0f;
    float hits = 0.0f;
    for (uint32_t i = 0; i < m_size; ++i) hits += m_values[i];
    // Divides by the whole ring even while it is filling: five full slots after Init give 5 / 20 =
    // 0.25.
    return hits / float(m_size);
}

void CCollisionFrequencyLog::Clear() {
    for (float& v : m_values) v = 0.0f;
}

void CCollisionRecorder::Shutdown() {
    m_active = false;
    m_current.Deactivate();
    m_previous.Deactivate();
    m_frequencyEnabled = false;
    m_frequency.Deactivate();
    m_slotMs = m_slotHitMs = 0;
}

void CCollisionRecorder::Reset() {
    // Shutdown also turns the frequency log off, so a caller that wants it must call
    // EnableFrequency again after a reset.
    Shutdown();
    for (CVector& v : m_contact) v.Clear();
    m_current.Activate();
    m_previous.Activate();
    m_frequencyEnabled = false;
    m_active = true;
    for (uint32_t& p : m_persistence) p = 0;
    m_pushOut.Clear();
    m_recentActive = SCollisionEntry{};
    // A full reference update means no recent hit; 0 would make FindRecentActiveHit report the
    // blank entry above.
    m_sinceActiveMs = kReferenceUpdateMs;
}

// Enabling it again while it is on starts over with an empty ring.
void CCollisionRecorder::EnableFrequency(bool on) {
    m_frequency.Deactivate();
    m_slotMs = m_slotHitMs = 0;
    if (on) m_frequency.Init();
    m_frequencyEnabled = on;
}

void CCollisionRecorder::EndStep(uint32_t dtMs) {
    if (m_frequencyEnabled) {
        // The step's time fills the open slot up to a reference update and what is left goes on
        // into the next ones, so that every slot spans 33 ms of the race: dropped at a slot's
        // close, 16 ms updates made slots of 48 ms, and a car leaning on a wall was put back
        // after half as long again as at 33 ms.
        const bool hit = m_current.GetCount() != 0;
        uint32_t left = dtMs;
        // With 20 ms of collision in the open slot, a 50 ms step without one adds 13 ms and pushes
        // 20 / 33, pushes a 0 for the next 33 ms, and leaves 4 ms open. The open slot stays below
        // a reference update, so the subtraction cannot wrap.
        while (m_slotMs + left >= kReferenceUpdateMs) {
            const uint32_t part = kReferenceUpdateMs - m_slotMs;
            m_frequency.Push(float(m_slotHitMs + (hit ? part : 0)) / float(kReferenceUpdateMs));
            m_slotMs = m_slotHitMs = 0;
            left -= part;
        }
        m_slotMs += left;
        if (hit) m_slotHitMs += left;
    }
    uint32_t index = 0;
    // The stored hit is overwritten only when a new one is found, so it survives the steps after
    // it while the time counts up to its cap.
    if (m_current.FindByKind(CWorldObject::kCollisionActive, index, m_recentActive))
        m_sinceActiveMs = 0;
    else
        m_sinceActiveMs = std::min(m_sinceActiveMs + dtMs, kReferenceUpdateMs);
    // The roll must come before the emptying, as it reads the current log.
    RollLogs(dtMs);
    m_current.EmptyKeepingState();
}

void CCollisionRecorder::RollLogs(uint32_t dtMs) {
    const uint32_t n = m_current.Stored();
    const uint32_t m = m_previous.Stored();
    // Works from a copy because a collision may change slots between steps: one moving from slot 0
    // to slot 1 needs the old slot 0, which may already have been overwritten.
    uint32_t old[5];
    for (int i = 0; i < 5; ++i) old[i] = m_persistence[i];
    for (uint32_t i = 0; i < n; ++i) {
        SCollisionEntry cur;
        m_current.GetEntry(i, cur);
        for (uint32_t j = 0; j < m; ++j) {
            SCollisionEntry prev;
            m_previous.GetEntry(j, prev);
            if (CCollisionLog::IsSameCollision(cur, prev)) m_persistence[i] = old[j] + dtMs;
        }
    }
    for (uint32_t i = n; i < 5; ++i) m_persistence[i] = 0;
    m_previous.CopyFrom(m_current);
}

bool CCollisionRecorder::FindCurrentByKind(int32_t kind, SCollisionEntry& out) const {
    uint32_t index;
    return m_current.FindByKind(kind, index, out);
}

bool CCollisionRecorder::FindPreviousByKind(int32_t kind, SCollisionEntry& out, uint32_t& persistence) const {
    uint32_t index;
    if (!m_previous.FindByKind(kind, index, out)) {
        persistence = 0;
        return false;
    }
    // Whole reference updates, rounded down: 80 ms gives 2.
    persistence = m_persistence[index] / kReferenceUpdateMs;
    return true;
}

bool CCollisionRecorder::FindRecentActiveHit(uint32_t dtMs, SCollisionEntry& out, float& share) const {
    share = 0.0f;
    if (m_sinceActiveMs >= kReferenceUpdateMs) return false;
    out = m_recentActive;
    // In 16 ms steps the share is 1 at 0 and 16 ms after the hit, then (33 - 32) / 16, about 0.06,
    // at 32 ms; after that the hit has expired. A step of no length takes 1 to avoid dividing by
    // zero.
    share = dtMs == 0 ? 1.0f : std::min(1.0f, float(kReferenceUpdateMs - m_sinceActiveMs) / float(dtMs));
    return true;
}

// True with out at 0 means such a collision exists but has not yet lasted a whole reference
// update.
bool CCollisionRecorder::GetMaxPersistence(int32_t kind, uint32_t& out) const {
    out = 0;
    bool any = false;
    for (uint32_t i = 0; i < m_previous.Stored(); ++i) {
        if (m_previous.GetKindAt(i) != kind) continue;
        any = true;
        out = std::max(out, m_persistence[i] / kReferenceUpdateMs);
    }
    return any;
}

bool CCollisionRecorder::GetPushOut(CVector& out) const {
    // A default vector stands for no push-out, so there is no separate flag.
    if (m_pushOut == CVector()) {
        out.Clear();
        return false;
    }
    out = m_pushOut;
    return true;
}

void CCollisionRecorder::SetContactVectors(const CVector v[5]) {
    for (int i = 0; i < 5; ++i) m_contact[i] = v[i];
}

void CCollisionRecorder::GetContactVectors(CVector out[5]) const {
    for (int i = 0; i < 5; ++i) out[i] = m_contact[i];
}
