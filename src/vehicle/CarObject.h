#pragma once
// The car: an active world object on five wheel contact points, driven once per update by the
// controls record of its driver. What is drawn is a small hierarchy of children: the body pivot,
// which carries the body and four wheel hubs, each hub carrying a tyre; the timed car effects
// (spin, rumble, lean, two wheels, invisibility, bob, handling change) move only the pivot, so
// the physical car is not affected. A car without a driver runs on the neutral record and plays
// no sounds.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/UpdateTime.h"
#include "vehicle/CarDriver.h"
#include "world/ActiveWorldObject.h"

class CCarAsset;
class CCarPickupHelper;
class CZankSprite;

// What a car gathers while it races: its timers, the skid, the state of its effects and stunts,
// the body's roll and pitch, the buttons and controls it read. A restart in place value-initialises
// it as one (CCarObject::RestartAt), so a field added here starts every race afresh by itself;
// the car's set-up from its asset, its meshes and sprites stay outside. The car holds it as a
// member, so that no field of the car can hide one of it.
struct SCarRaceState {
    static constexpr int kEffectSlots = 8;

    float bodyPitch = 0.0f;
    float bodyRoll = 0.0f;
    float leanAngle = 0.0f;
    float tiltAngle = 0.0f;
    float enginePitch = 0.0f;
    float yawAccumulator = 0.0f;
    float steeringAccumulator = 0.0f;
    int32_t markerTimer = -1;
    // The player marker, shown at the first update when the creation or restart could not.
    bool markerPending = false;
    int32_t immobiliseTimer = -1;
    bool skidding = false;
    bool skidFresh = false;
    int32_t skidStopTimer = 0;
    int32_t skidMarkTime = 0;
    int32_t headingAlignTimer = 0;
    // The direction the heading turns towards after a hit, taken once a reference update (see
    // AlignHeadingAfterHit), and the reference updates since the hit.
    CVector headingAlignDirection;
    CReferenceUpdates headingAlignClock;
    int32_t startTimer = 0;
    int32_t respawnTimer = -1;
    bool buttons[4] = {};  // pressed 0, pressed 1, held 0, held 1
    // The smoke of braking and skidding, the skid marks and the rumble's shakes come whole, once
    // a reference update (app/UpdateTime.h): the reference updates that begin in this update,
    // how far into it the first begins, and the count of them since the start (one an update at
    // the reference length).
    CReferenceUpdates effectClock;
    uint32_t effectUpdates = 0;
    uint32_t effectFirstMs = 0;
    uint32_t frameCounter = 0;
    // At updates shorter than a reference update the drive goes by the car's speed where each
    // reference update of driving begins (the first when the drive takes hold). See ApplyThrottle.
    struct SDriveSample {
        CReferenceUpdates clock;  // the reference updates since the drive took hold
        float speed = 0.0f;       // the speed the present one began with
        float rate = 0.0f;        // the change of speed a millisecond over the last update
        float lastSpeed = -1.0f;  // the speed the last update began with (-1: none yet)
    } driveSample;
    uint32_t stoppedTime = 0;
    uint32_t aliveTime = 0;
    // The effects: spin, rumble, bob and the handling's factors, by effect slot.
    CVector spinAxis;
    float spinStrength = 0.0f;
    bool spinDecay = false;
    int32_t bobPeriod = 0;
    float bobHeight = 0.0f;
    float rumbleAmplitude = 0.0f;
    float factors[7] = {};
    bool effectRunning[kEffectSlots] = {};
    int32_t effectElapsed[kEffectSlots] = {};
    int32_t effectDuration[kEffectSlots] = {};
    int stuntState = CDrivenCar::STUNT_NONE;
    // The driving situation's timers (taunts and landing sounds).
    int32_t throttleHeld = 0;
    int32_t brakeHeld = 0;
    int32_t airTime = 0;
    // The record read this update (what the effects and the wheels look at).
    SDriverControls controls;
    bool spinnerShown = false;  // the spinner pickup's mesh on the car
};

class CCarObject : public CActiveWorldObject, public CDrivenCar {
public:
    static constexpr int kEffectSlots = SCarRaceState::kEffectSlots;
    enum EEffect {
        EFFECT_SPIN = 0,
        EFFECT_RUMBLE = 1,
        EFFECT_LEAN = 2,
        EFFECT_TWO_WHEELS = 3,
        EFFECT_INVISIBILITY = 4,
        EFFECT_BOB = 5,
        EFFECT_HANDLING = 6,
    };
    static constexpr int kTyreTypes = 3;
    static constexpr int kSkins = 13;
    // Child keys of the visual hierarchy.
    static constexpr int32_t kKeyTyre = 0, kKeyHub1 = 5, kKeyBody = 9, kKeyPivot = 10, kKeyImmobilise = 11,
                             kKeySpinner = 12;
    static constexpr int kPivotAsset = 39, kImmobiliseAsset = 60266, kSpinnerAsset = 60269;

    explicit CCarObject(int assetId);
    ~CCarObject() override;

    // World object and active object slots.
    void Create() override;
    void Release() override;
    int GetTypeId() const override;
    CVector GetVisualForward() const override;
    CVector GetVisualUp() const override;
    CVector GetVisualPosition() const override;
    void Update(uint32_t dtMs) override;
    void RecordCollision(const CVector& direction, float magnitude, int32_t kind,
                         CWorldObject* other) override;
    bool SetTextureSet(int set, int assetId) override;
    int GetAltAssetId(int index) const override;
    float GetFriction() const override;
    float GetWheelGrip() const override;
    bool IsWheelGripRaised() const override;
    void StepContactPoints(uint32_t dtMs) override;
    void FinishStep(uint32_t dtMs) override;
    std::unique_ptr<CContactPoint> CreateContactPoint(const SContactPointDesc& desc) override;
    // A race restarted in place: the car as it stood on the grid at the race's start. It drops
    // its pickups, every effect ends (the handling's scaled parameters come back), no stunt holds
    // it, nothing of its driving so far is kept (timers, skid, controls, body roll and pitch,
    // steering) and it waits out the start timer again; its player marker shows again.
    void RestartAt(const CVector& position, const CVector& forward) override;
    // The car's own slots.
    virtual void AnimateWheels(uint32_t dtMs);
    virtual void PoseWheelsAndBody(uint32_t dtMs);
    virtual void SoundHorn(const SDriverControls& controls);
    virtual void SetHandlingLevel(int level) { m_handlingLevel = level; }
    virtual void StartSkid();
    virtual void StopSkid();
    // The held pickup (types 0 to 10): a car takes one when its driver may collect pickups and
    // it holds none of that type; its pickup state uses it on the action button's new press.
    bool CanCollectPickup() const override;
    void CollectPickup(int type) override;

    // What a driver reads of its car.
    CVector GetCarPosition() const override { return GetPosition(); }
    CVector GetCarVelocity() const override { return GetVelocity(); }
    CVector GetCarForward() const override { return GetForward(); }
    bool IsCarOnGround() const override { return IsOnGround(); }
    bool IsCarMovingForward() const override { return IsMovingForward(); }
    int GetStuntState() const override { return m_racing.stuntState; }
    void Respawn(int delayMs) override;
    void PostTaunt(int event) override;
    void SetButtonPressed(int i) override;
    void ForgetDriver(const CCarDriver* driver) override;

    // Driver and controls.
    void SetDriver(CCarDriver* driver);
    CCarDriver* GetDriver() const { return m_driver; }
    // The driver's slot; -1 without a driver.
    int GetDriverSlot() const override { return m_driver ? m_driver->GetSlot() : -1; }
    // The driver's record this update; the neutral one without a driver.
    SDriverControls GetControls() const;
    bool IsButtonPressed(int i) const { return i >= 0 && i < 4 && m_racing.buttons[i]; }
    int GetHeldPickupType() const override;
    // The pickup in use, -1 none.
    int GetActivePickupType() const;
    // Ends the pickup in use and, when asked, forgets the held one too.
    void CancelPickup(bool alsoHeld);
    // The pickup cooldown in ms: no pickup can be started until it runs out; -1 when none runs.
    void SetPickupTimer(int32_t ms);
    int32_t GetPickupTimer() const;
    // Null before Create and after Release.
    CCarPickupHelper* GetPickupHelper() const { return m_pickups.get(); }

    // Asset parameters.
    CCarAsset* GetCarAsset() const { return m_asset; }
    float GetAcceleration() const;
    float GetBraking() const;
    float GetTopSpeed() const;
    float GetSlideThreshold() const;
    float GetGripRating() const;
    float GetSpeedRating() const;
    int GetTyreType() const;

    // Look: tyres and skins.
    // False for a type outside 0..2 or the current one.
    bool SetTyreType(int type);
    // -2 the asset's default skin, -1 no change; another index in a race.
    void ApplySkin(int skin);
    // Workshop: false for an index outside 0..12 or the current one.
    bool SetSkin(int skin);
    bool ReloadAsset(int assetId);
    bool ReplaceTyreTexture(int oldTexture, int newTexture);
    int GetTyreTexture() const;
    int GetSkin() const { return m_skin; }
    void SpawnSideParticles(int system, float lifetimeMs);

    // State.
    void SetGridOffset(const CVector& offset) { m_gridOffset = offset; }
    const CVector& GetGridOffset() const { return m_gridOffset; }
    bool IsStopped() const { return GetVelocity().Length() < 0.1f; }
    float GetSignedSpeed() const;
    float GetDeceleration() const;
    float GetYawChange() const;
    CWorldObject* GetBodyPivot() const { return m_pivot; }
    CWorldObject* GetBody() const { return m_body; }
    CWorldObject* GetHub(int i) const { return i >= 0 && i < 4 ? m_hubs[i] : nullptr; }
    CWorldObject* GetTyre(int i) const { return i >= 0 && i < 4 ? m_tyres[i] : nullptr; }
    int32_t GetStartTimer() const { return m_racing.startTimer; }
    int32_t GetRespawnTimer() const { return m_racing.respawnTimer; }
    uint32_t GetAliveTime() const { return m_racing.aliveTime; }
    uint32_t GetStoppedTime() const { return m_racing.stoppedTime; }
    float GetSteeringAccumulator() const { return m_racing.steeringAccumulator; }
    float GetYawAccumulator() const { return m_racing.yawAccumulator; }
    bool IsSkidding() const { return m_racing.skidding; }
    float GetBodyRoll() const { return m_racing.bodyRoll; }
    float GetBodyPitch() const { return m_racing.bodyPitch; }
    float GetEnginePitchValue() const { return m_racing.enginePitch; }

    // Effects and stunt state.
    bool SetStuntState(int state);
    void ClearStuntState();
    bool IsNotInLoop() const { return m_racing.stuntState != STUNT_LOOP; }
    void ResetBodyPivot();
    void StartSpin(float strength, int32_t durationMs, const CVector& axis, bool decay);
    void StartRumble(float amplitude, int32_t durationMs);
    void StartTurnTable(int32_t durationMs);
    void StartOnTwoWheels(int32_t durationMs);
    void StartInvisibility(int32_t durationMs, bool wheelsToo);
    void StartCrazy(int32_t durationMs, int32_t periodMs, float height, bool withSprite);
    void StartParamsEffect(const float factors[7], int32_t durationMs);
    bool IsEffectRunning(int slot) const {
        return slot >= 0 && slot < kEffectSlots && m_racing.effectRunning[slot];
    }
    int32_t GetEffectElapsed(int slot) const {
        return IsEffectRunning(slot) ? m_racing.effectElapsed[slot] : 0;
    }
    bool IsSpinActive() const { return m_racing.effectRunning[EFFECT_SPIN]; }
    float GetSpinStrength() const { return m_racing.spinStrength; }
    bool IsCrazyActive() const { return m_racing.effectRunning[EFFECT_BOB]; }
    bool IsInvisibilityActive() const { return m_racing.effectRunning[EFFECT_INVISIBILITY]; }
    void EndEffect(int slot);
    void EndAllEffects();
    void UpdateEffects(uint32_t dtMs);
    void ShowPlayerMarker(int32_t ms);
    bool HasPlayerMarker() const { return m_marker != nullptr; }
    void Immobilise(int32_t ms);
    // Something outside the car (the glue) sets its speed: the drive takes it as the speed a
    // reference update of driving begins with, as a 33 ms update always does.
    void CutSpeed(const CVector& velocity);
    void ShowImmobiliseMesh(bool on);
    void ShowSpinnerMesh(bool on);
    int32_t GetImmobiliseTimer() const { return m_racing.immobiliseTimer; }

    // The driving step's parts.
    void UpdateTimers(uint32_t dtMs);
    void ApplyThrottle(int throttle, uint32_t dtMs);
    void ApplyBrake(int brake);
    void ApplySteering(int steering, int throttle, uint32_t dtMs);
    void AlignHeadingAfterHit(uint32_t dtMs);
    void UpdateSkid(int throttle, int steering, uint32_t dtMs);
    void UpdateDrivingEffects(uint32_t dtMs);
    void PostDrivingTaunts(const SDriverControls& controls, uint32_t dtMs);
    float GetEnginePitch(int throttle, uint32_t dtMs);

    static int LiveCount();

private:
    friend class CCarPickupHelper;  // plays the pickups' car sounds
    void BuildBodyPivot();
    void BuildBody();
    void BuildEffectMeshes();
    void BuildWheels();
    void PlayEventSound(int soundId);
    void SpawnParticles(int system, const CVector& position);
    // The front wheel's contact point (3) as a wheel; null when it is not one.
    CWheelContactPoint* Wheel(int index) const;
    void SetMeshVisible(CWorldObject* object, bool on);
    bool IsFreeFormTest() const;

    // The car's set-up (from its asset, its driver, its grid place) and its look (meshes,
    // sprites, textures): a restart keeps them. What it gathers while racing is m_racing.
    SCarRaceState m_racing;
    float m_rollFactor = 0.0f;
    float m_pitchFactor = 0.0f;
    float m_pitchRate = 0.0f;
    float m_droopLimit = 0.0f;
    float m_hubLiftFactor = 0.0f;
    CCarDriver* m_driver = nullptr;
    int m_handlingLevel = 1;
    CCarAsset* m_asset = nullptr;
    std::unique_ptr<CCarAsset> m_ownAsset;  // the race's copy; the asset manager's otherwise
    std::vector<int> m_tyreTextures;
    std::vector<int> m_skinTextures;
    CWorldObject* m_hubs[4] = {};
    CWorldObject* m_tyres[4] = {};
    CWorldObject* m_body = nullptr;
    CWorldObject* m_pivot = nullptr;
    CZankSprite* m_marker = nullptr;
    CWorldObject* m_immobiliseMesh = nullptr;
    CWorldObject* m_spinnerMesh = nullptr;
    float m_driveForce = 0.0f;
    float m_brakeForce = 0.0f;
    CZankSprite* m_bobSprite = nullptr;
    CVector m_gridOffset;
    int m_skin = -1;
    std::unique_ptr<CCarPickupHelper> m_pickups;
};
