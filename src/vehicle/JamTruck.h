#pragma once
// The jam truck: a car the jam-truck spawner releases onto a running race. It trundles along the
// route with a bouncing, swaying body and puffs smoke every few seconds; its first hit (or 244 s
// without one) tips it onto its side, where it dumps its theme's splat with a sound, lies still
// for 2.4 s and is removed. It never collects pickups. The world's factory makes it for type 22
// (an active object in a car slot); the race world gives it its driver.
#include <cstdint>

#include "vehicle/CarObject.h"

class CJamTruck : public CCarObject {
public:
    static constexpr int kFactoryType = CWorldObject::kJamTruckFactoryType;
    static constexpr int kAssetId = 60015;
    enum EState { STATE_FINISHED = -1, STATE_DRIVING = 0, STATE_TIPPING = 1, STATE_LYING = 2 };
    static constexpr uint32_t kDrivingMs = 244000, kTippingMs = 400, kLyingMs = 2400;
    static constexpr uint32_t kCreateDelayMs = 2000, kDumpDelayMs = 10000;
    static constexpr int32_t kSplatLifetimeMs = 10000;
    static constexpr int kSmokeSystem = 9001;
    // The textures of the truck's body that a theme replaces.
    static constexpr int kPaintTexture = 60515, kLoadTexture = 60555;

    // What a theme makes of the truck: its textures and its load.
    struct SThemeLook {
        int paint, load, splat, dumpSound;
    };
    // Themes outside 0..3 get the ice look (the textures the truck is made with).
    static SThemeLook GetThemeLook(int theme);

    explicit CJamTruck(int assetId);
    ~CJamTruck() override;

    void Create() override;
    void Update(uint32_t dtMs) override;
    // While driving, any hit tips the truck over; nothing is recorded, no taunt posted.
    void RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                         CWorldObject* other) override;
    bool CanCollectPickup() const override { return false; }

    int GetState() const { return m_state; }
    uint32_t GetStateTime() const { return m_stateTime; }
    uint32_t GetSmokeClock() const { return m_smokeClock; }
    uint32_t GetNextSmoke() const { return m_nextSmoke; }

private:
    void AdvanceState();
    void DumpLoad();
    void Pose();

    int32_t m_state = STATE_FINISHED;
    uint32_t m_stateTime = 0;
    uint32_t m_smokeClock = 1000;
    uint32_t m_nextSmoke = 3000;
    bool m_reportedSpawn = false;
};
