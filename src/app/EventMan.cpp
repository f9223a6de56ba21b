/*
 * Passes messages from posters to readers by two separate routes: a list searched by id from its
 * oldest end, and one slot per id that a newer message overwrites. m_waiting holds the number of
 * listed messages of each id, so whatever adds to or removes from the list must adjust it too. Ids
 * are checked before they index an array.
 */
#include "app/EventMan.h"

#include "app/App.h"

#include <cstring>

namespace {

// Coordinates and key codes travel as unsigned 32-bit numbers and come back as signed ones, so
// a negative coordinate survives the trip.
double AsUnsigned(int v) { return static_cast<double>(static_cast<uint32_t>(v)); }

}  // namespace

CEventMan::CEventMan() {
    std::memset(m_waiting, 0, sizeof(m_waiting));
    std::memset(m_latchedSet, 0, sizeof(m_latchedSet));
}

CEventMan::~CEventMan() { StopManager(); }

int CEventMan::StartManager() {
    std::memset(m_waiting, 0, sizeof(m_waiting));
    std::memset(m_latchedSet, 0, sizeof(m_latchedSet));
    if (!g_pApp || !g_pApp->GetErrorMan()) return 1;
    m_bStarted = true;
    return 0;
}

int CEventMan::StopManager() {
    ClearAll();
    m_bStarted = false;
    return 0;
}

void CEventMan::Post(int id) {
    if (!ValidId(id)) return;
    PostMessage(CMessage(id, 0.0));
}

void CEventMan::PostMessage(const CMessage& message) {
    if (!ValidId(message.GetType())) return;
    m_queue.push_back(message);
    ++m_waiting[message.GetType()];
}

bool CEventMan::GetMessage(int id, CMessage* out, bool remove) {
    // The count spares a walk through the whole list when nothing of this id waits.
    if (!ValidId(id) || m_waiting[id] == 0) return false;
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->GetType() != id) continue;
        // Copied before the erase below destroys the message. Without remove, the next call finds
        // the same message again; with remove and a null out, it is simply dropped.
        if (out) out->Copy(*it);
        if (remove) {
            --m_waiting[id];
            m_queue.erase(it);
        }
        return true;
    }
    return false;
}

unsigned CEventMan::GetWaitingCount(int id) const { return ValidId(id) ? m_waiting[id] : 0; }

bool CEventMan::TakeLatched(int id, CMessage* out) {
    if (!ValidId(id) || !m_latchedSet[id]) return false;
    // Only the flag is cleared; the old message stays in its slot, unreachable until SetLatched
    // fills it again.
    m_latchedSet[id] = false;
    if (out) out->Copy(m_latched[id]);
    return true;
}

void CEventMan::SetLatched(const CMessage& message) {
    int id = message.GetType();
    if (!ValidId(id)) return;
    m_latched[id].Copy(message);
    m_latchedSet[id] = true;
}

void CEventMan::SetCursorImage(int bitmapId) {
    SetLatched(CMessage(ZANKMSG_SET_POINTER_IMAGE, static_cast<double>(bitmapId)));
}

void CEventMan::SetKeyPressed(int virtualKey) {
    SetLatched(CMessage(ZANKMSG_KEY_DOWN, AsUnsigned(virtualKey)));
}

// A coordinate of -5 travels as 4294967291, which a double holds exactly.
void CEventMan::SetLatched2(int x, int y, int id) { SetLatched(CMessage(id, AsUnsigned(x), AsUnsigned(y))); }

void CEventMan::SetLatched3(int x, int y, int button, int id) {
    SetLatched(CMessage(id, AsUnsigned(x), AsUnsigned(y), static_cast<double>(button)));
}

// List and counts are emptied together, or GetWaitingCount would report messages that are gone.
void CEventMan::ClearAll() {
    m_queue.clear();
    std::memset(m_waiting, 0, sizeof(m_waiting));
    std::memset(m_latchedSet, 0, sizeof(m_latchedSet));
}
