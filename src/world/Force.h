#pragma once
// The unit in which everything that pushes an active object reaches its contact points, and the
// transferer that lets objects that ran into each other push each other while they stay close.
#include <cstdint>

#include "render/Vector.h"

class CActiveWorldObject;
class CCollisionRecorder;
class CWorldObject;

class CForce {
public:
    // 0 a car's drive and brake (and the shares of a force applied at one point); 1 gravity,
    // ground reaction, slope and transferred forces; 2 friction and wheel grip, which a wheel
    // off the ground ignores.
    enum : int32_t { kDrive = 0, kBody = 1, kFriction = 2 };

    CForce() = default;
    CForce(const CVector& vector, int32_t kind) : m_vector(vector), m_kind(kind) {}
    virtual ~CForce() = default;
    void Set(const CVector& vector, int32_t kind) {
        m_vector = vector;
        m_kind = kind;
    }
    int32_t GetKind() const { return m_kind; }
    const CVector& GetVector() const { return m_vector; }

private:
    CVector m_vector;
    int32_t m_kind = kBody;
};

class CForceTransferer {
public:
    static constexpr int kSlots = 5;

    virtual ~CForceTransferer() { CForceTransferer::Reset(); }
    virtual bool Start(CActiveWorldObject* owner, CCollisionRecorder* recorder, float distanceLimit);
    virtual void Reset();
    // Drops objects gone out of range, lists those the last step's object hits name, and hands
    // their forces on to the owner.
    virtual void Update();

    bool IsInRange(const CActiveWorldObject* object) const;
    void AddObject(CActiveWorldObject* object);
    void PruneObjects();
    void TransferForces();
    // The world deletes an object: no slot may keep it.
    void Forget(const CWorldObject* object);

    bool IsStarted() const { return m_started; }
    CActiveWorldObject* GetObject(int slot) const {
        return slot >= 0 && slot < kSlots ? m_objects[slot] : nullptr;
    }
    bool IsListed(const CWorldObject* object) const;

private:
    bool m_started = false;
    float m_distanceLimit = 0.0f;
    CActiveWorldObject* m_owner = nullptr;
    CCollisionRecorder* m_recorder = nullptr;
    CActiveWorldObject* m_objects[kSlots] = {};
};
