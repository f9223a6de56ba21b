#pragma once
// A car's pickups: the one it holds and the one it is using, which are independent (a car can
// hold one while another runs). The action button's new press starts the held one; its effect
// runs for its duration (10 s, the jammer 5 s) and then ends. The splat droppers (types 2, 3, 4
// and 10) do all they do when they start and end in the same frame. While a cooldown runs (the
// ground splats set it) or the car is in a loop, nothing can be started and the held pickup stays.
//
// Types: 0 spinner, 1 boost, 2/3/4/10 splat droppers, 5 none, 6 jammer, 7 random (resolved when it
// is collected, so it is never held or used as 7), 9 spin with changed tyres.
#include <cstdint>
#include <memory>
#include "world/PickupType.h"

#include "render/ParticleSystem.h"

class CBoundingBox;
class CBoundingSphere;
class CCarObject;

class CCarPickupHelper {
public:
    // One numbering for the spawned pickups, a car's held and active pickup and the script effect
    // that hands a car one; 8 is never given.
    static constexpr int kMinType = kPickupSpinner, kMaxType = kPickupMudDropper;
    static constexpr int32_t kDurationMs = 10000, kJammerDurationMs = 5000;
    static constexpr int kSpinTexture = 60483;

    explicit CCarPickupHelper(CCarObject& car);
    virtual ~CCarPickupHelper();
    CCarPickupHelper(const CCarPickupHelper&) = delete;
    CCarPickupHelper& operator=(const CCarPickupHelper&) = delete;

    // The collected type becomes the held one; a random pickup is resolved here.
    void SetPickup(int type);
    // The action button's new press: starts the held pickup when there is one.
    void UseHeld();
    void Update(uint32_t dtMs);
    void StopActive();
    // Ends the active pickup and, when asked, forgets the held one.
    void Cancel(bool dropHeld);
    void SetCooldown(int32_t ms) { m_cooldown = ms; }
    void ClearCooldown() { m_cooldown = -1; }
    int32_t GetCooldown() const { return m_cooldown; }
    bool CanCollect() const { return true; }

    int GetHeldType() const { return m_held; }
    int GetActiveType() const { return m_active; }
    uint32_t GetActiveTime() const { return m_activeTime; }
    static int32_t GetDuration(int type) { return type == kPickupJammer ? kJammerDurationMs : kDurationMs; }
    static bool IsSplatType(int type) {
        return type == kPickupOilDropper || type == kPickupGlueDropper || type == kPickupIceDropper ||
               type == kPickupMudDropper;
    }
    // The spin pickup's tyres: the texture the car had, -1 when none is saved.
    int GetSavedTexture() const { return m_savedTexture; }
    bool IsShowingPickupTexture() const { return m_showingPickupTexture; }
    bool IsPulseOn() const { return m_pulseOn; }
    const CBoundingSphere& GetEffectSphere() const { return *m_sphere; }
    const CBoundingBox& GetEffectBox() const { return *m_box; }

private:
    void Activate();
    void Start();
    void Step(uint32_t dtMs);
    void End();
    void StepSpinner();
    void StepBoost();
    void StepJammer(uint32_t dtMs);
    void StepSpin(uint32_t dtMs);
    void DropSplat();
    void ExpireParticles();

    int m_active = kPickupNone;
    int m_held = kPickupNone;
    CCarObject& m_car;
    std::unique_ptr<CBoundingSphere> m_sphere;
    std::unique_ptr<CBoundingBox> m_box;
    // The jammer's system: the particle module owns it and may have ended it.
    CParticleHandle m_particles;
    uint32_t m_activeTime = 0;
    uint32_t m_pulseClock = 0;
    bool m_pulseOn = false;
    int m_savedTexture = -1;
    bool m_showingPickupTexture = false;
    uint32_t m_blinkClock = 0, m_blinkStep = 0;
    int32_t m_cooldown = -1;
};
