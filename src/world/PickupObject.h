#pragma once
// A floating, spinning token beside a spawner piece: it lives 3000 ms, bobs its token (child 1)
// between 3 and 5 units above itself and turns it about half a turn a second. It follows its
// spawner: when the spawner piece is gone the pickup goes too. A car that drives through it
// takes its type, unless it holds that type already.
#include <memory>

#include "world/WorldObject.h"

class CBoundingSphere;

class CPickupObject : public CWorldObject {
public:
    static constexpr int kTokenKey = 1;
    static constexpr int kTokenData = 224;
    static constexpr float kCollectRadius = 6.0f;
    static constexpr int kAppearSound = 51070;

    CPickupObject(int assetId, int32_t lifetimeMs);
    ~CPickupObject() override;

    void Create() override;
    void Release() override;
    void Update(uint32_t dtMs) override;

    // The spawner piece; the spawning manager clears it before the piece is deleted.
    void SetOwner(CWorldObject* owner) { m_owner = owner; }
    CWorldObject* GetOwner() const { return m_owner; }
    void SetType(int type) { m_type = type; }
    int GetType() const { return m_type; }
    CBoundingSphere* GetCollectSphere() const { return m_collect.get(); }

private:
    CWorldObject* m_owner = nullptr;
    int32_t m_bobPeriodMs = 3000;
    uint32_t m_clock = 0;
    float m_bobAmplitude = 1.0f;
    float m_hoverHeight = 5.5f;
    std::unique_ptr<CBoundingSphere> m_collect;
    int m_type = -1;
};
