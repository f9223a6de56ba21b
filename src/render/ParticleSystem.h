#pragma once
// Particle systems: sparks, smoke, splashes, dust and fire. A system starts by the asset id of
// its definition (9001 to 9071) at a position, optionally attached to a world object, and lives
// for a lifetime; while it lives it emits bursts of particles from a moving spawn box, and every
// particle flies, falls, changes colour and size, and dies. The particles of a system are the
// squares of one decal list hung in scene root 0's decal chain. The engine manager advances
// every system once per frame; the effects level can switch them off.
//
// Time is counted in particle units, kUnitsPerReferenceUpdate of them in a reference update
// (app/UpdateTime.h) and as many per second at any update length: lifetimes are in these units,
// a particle's life runs out 3 a unit and it flies 0.1 x its speed a unit. What the systems do
// once an update is scaled to the update's share of a reference update (the pull of gravity on a
// particle's direction, the drift of the spawn box), or done once for each reference update that
// begins (the look at the emission timer, with its burst), so that a system looks the same and
// emits as many particles per second at any update length.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/UpdateTime.h"
#include "render/Vector.h"

class CDecalList;
class CEffectOwner;
class CTexture;

// A definition as read from the data values 250 to 274 of its asset.
struct SParticleDefinition {
    int id = 0;
    int count = 0;                   // 266: capacity of a system
    float interval[2] = {0, 0};      // 267
    int burst[2] = {0, 0};           // 274
    int repeat[2] = {0, 0};          // 268: maximum 0 turns repeating off
    int textureId = 0;               // 269
    float lifetime = 0;              // 271: default lifetime of a system
    float window[2] = {0, 0};        // 270: equal values mean always
    int kind = 0;                    // 273: 1 "snow", 2 "ringexplode"
    bool opaque = false;             // 272 "opaque"
    bool additive = false;           // 272 "saturate"
    CVector directionA, directionB;  // 251, 252
    CVector boxSize;                 // 250
    CVector wobbleAmplitude[2];      // 253: at the end, at the start
    CVector wobblePhase;             // 254: half turns
    CVector wobbleFrequency;         // 255: turns over the lifetime
    CVector drift[2];                // 256: per update at the end, at the start
    float size[2] = {0, 0};          // 257: at birth, at death
    float colour[3][4] = {};         // 258-260: birth min, birth max, death min, death max
    float speedMin[2] = {0, 0};      // 261: at birth, at death
    float speedMax[2] = {0, 0};      // 262
    CVector jitter;                  // 263
    float gravity = 0;               // 264
    float life[2] = {0, 0};          // 265: particle lifetime min, max
};

// Names one running system for a caller that keeps it across frames. The module deletes a system
// when it ends, and a later system may be made at the same address: a handle is never taken for
// that later system, where a kept pointer would be.
class CParticleHandle {
public:
    CParticleHandle() = default;
    bool operator==(const CParticleHandle&) const = default;

private:
    friend class CParticleSystem;
    explicit CParticleHandle(uint64_t serial) : m_serial(serial) {}
    uint64_t m_serial = 0;  // 0: no system
};

class CParticleSystem {
public:
    // Ids that still start while particles are switched off.
    static constexpr int kAlwaysOn[5] = {9019, 9021, 9022, 9041, 9042};
    // Largest capacity and burst a definition may ask for; larger values are held here with a
    // warning (a damaged definition must not allocate without bound).
    static constexpr int kMaxCount = 4096;
    // The units of a reference update: its frame rate (1000/33) gave the time scale 0.99, the
    // step 24 (time scale x 25, truncated) and the 16 units of it a system used (x 0.7,
    // truncated).
    static constexpr float kUnitsPerReferenceUpdate = 16.0f;

    struct SParticle {
        int decal = 0;  // index into the system's decal list
        CVector direction;
        float birthColour[3] = {0, 0, 0};
        float deathColour[3] = {0, 0, 0};
        float birthSize = 0, deathSize = 0;
        float birthSpeed = 0, deathSpeed = 0;
        float life = 0, totalLife = 0;
        float gravity = 0;
    };

    virtual ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Null when particles are switched off (but for the always-on ids), the definition is
    // missing or invalid, or its capacity is 0. A lifetime of 0 or less uses the definition's.
    static CParticleSystem* Spawn(int id, const CVector& position, CEffectOwner* owner, float lifetime);
    // Advances every system by an update of dtMs.
    static void UpdateAll(uint32_t dtMs);
    static void DestroyAll();
    static bool DestroyAllOfOwner(const CEffectOwner* owner);
    static bool IsActive(const CParticleSystem* system);
    // The running system a handle names; null once it has ended (or for an empty handle).
    static CParticleSystem* Find(CParticleHandle handle);
    static bool IsActive(CParticleHandle handle) { return Find(handle) != nullptr; }
    CParticleHandle GetHandle() const { return CParticleHandle(m_serial); }
    static void FreeDefinitions();
    static void SetParticlesEnabled(bool on);
    static bool GetParticlesEnabled();
    static const SParticleDefinition* GetDefinition(int id);
    // Reads a definition without caching it; false when it is not valid. Damaged values are
    // clamped with a warning.
    static bool LoadDefinition(int id, SParticleDefinition& out);
    static int GetSystemCount();
    // The running systems in creation order (null past the end).
    static CParticleSystem* GetSystem(int index);

    void Expire() { m_remaining = 0.0f; }
    float GetRemainingLifetime() const { return m_remaining; }
    int GetActiveCount() const { return m_active; }
    int GetCapacity() const { return m_capacity; }
    int GetRingSlot() const { return m_ring; }
    const SParticle& GetParticle(int i) const { return m_particles[size_t(i)]; }
    CDecalList* GetDecalList() const { return m_decals.get(); }
    const CVector& GetDirection() const { return m_direction; }
    CTexture* GetTexture() const { return m_texture; }

private:
    CParticleSystem(const SParticleDefinition& def, const CVector& position, CEffectOwner* owner,
                    float lifetime);
    void Update(uint32_t dtMs);
    void UpdateParticle(SParticle& p, float b, float share);
    void MoveSpawnBox(float share);
    void Emit();
    void Birth(SParticle& p);
    void Place(SParticle& p);

    const SParticleDefinition& m_def;
    std::unique_ptr<CDecalList> m_decals;
    std::vector<SParticle> m_particles;
    int m_active = 0;
    int m_capacity = 0;
    int m_ring = 0;
    float m_remaining = 0, m_initial = 0;
    float m_timer = 0;
    CReferenceUpdates m_bursts;  // when the emission timer is looked at
    CVector m_direction;
    CVector m_accumulator;
    CVector m_boxA, m_boxB;
    bool m_repeating = false;
    int m_repeatsLeft = 0;
    SParticle m_template;
    CVector m_templatePosition;
    CEffectOwner* m_owner = nullptr;
    CVector m_position;
    CTexture* m_texture = nullptr;
    bool m_valid = false;
    bool m_inScene = false;
    uint64_t m_serial = 0;
};
