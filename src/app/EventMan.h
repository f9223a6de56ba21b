// The game's message bus. Commands wait in one queue in posting order (several of one id may
// wait); input is latched: one slot per id keeps the latest message until a reader takes it.
// Every switch of screen world empties both, so nothing survives a change of screen.
#pragma once

#include "app/ManagerInterface.h"
#include "app/Message.h"

#include <list>

class CEventMan : public CManagerInterface {
public:
    CEventMan();
    ~CEventMan() override;

    // Fails (1) while the application or its error manager does not exist yet.
    int StartManager() override;
    int StopManager() override;
    void Update() {}

    // Queued delivery. Ids outside 0..199 are ignored.
    void Post(int id);
    void PostMessage(const CMessage& message);
    // The oldest waiting message of the id, into out when given; with remove it leaves the queue.
    bool GetMessage(int id, CMessage* out, bool remove);
    // Messages of the id waiting in the queue.
    unsigned GetWaitingCount(int id) const;

    // Latched delivery.
    bool TakeLatched(int id, CMessage* out);
    void SetLatched(const CMessage& message);
    void SetCursorImage(int bitmapId);
    void SetKeyPressed(int virtualKey);
    void SetLatched2(int x, int y, int id);
    void SetLatched3(int x, int y, int button, int id);

    void ClearAll();

private:
    static bool ValidId(int id) { return id >= 0 && id < CMessage::kMaxId; }

    std::list<CMessage> m_queue;
    // Wider than a byte: 256 waiting messages of one id must not read as none.
    unsigned m_waiting[CMessage::kMaxId];
    CMessage m_latched[CMessage::kMaxId];
    bool m_latchedSet[CMessage::kMaxId];
};
