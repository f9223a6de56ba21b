#pragma once
// The action half of a script event. An event makes one effect per effect item, updates it
// every update and, each time its triggers all hold, executes it with the subject objects the
// triggers handed over. This file holds the base and the effects on world objects in general:
// force, sound, spawn, event creation, destruction and particles; CarEffects.h the car ones.
#include <cstdint>
#include <vector>

#include "script/ScriptParser.h"

class CScriptWorld;
class CWorldObject;

class CEffect {
public:
    CEffect();
    virtual ~CEffect();
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // The base part stores the owner, the world and the apply-to-owner flag; each class reads its
    // parameters (the last of an index written twice wins, clamped into the keyword's range).
    // False: the event drops the effect.
    virtual bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world);
    // Just before the effect is destroyed with its event.
    virtual void Stop() {}
    virtual void Execute(const std::vector<CWorldObject*>& subjects) = 0;
    virtual void Update(int dtMs) { (void)dtMs; }

    CWorldObject* GetOwner() const { return m_owner; }
    static int LiveCount();

protected:
    void InitBase(CWorldObject& owner, CScriptWorld& world, bool applyToOwner);

    CWorldObject* m_owner = nullptr;
    CScriptWorld* m_world = nullptr;
    bool m_applyToOwner = true;
    bool m_initialised = false;
};

class CForceEffect : public CEffect {
public:
    // "ForceType": how the force is aimed; any other value gives none.
    enum EForceType : int {
        kNoForce = -1,
        kAlongDirection = 0,  // the owner's direction, on every subject but the owner
        kSwinging = 1,        // the same times the sine of the phase, the owner too
        kAwayFromOwner = 2,   // from the owner to each subject but the owner
        kOwnerForward = 3,    // along the owner's forward axis, on the owner alone
    };
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;
    void Update(int dtMs) override;
    float GetPhase() const { return m_phase; }
    // The force the effect gives the subject; (0, 0, 0) for none.
    CVector ForceOn(CWorldObject& subject) const;

private:
    CVector m_direction;
    float m_magnitude = 0.0f;
    float m_periodMs = 0.0f;  // 0: no swing (no "ForceFreq")
    int m_type = kNoForce;
    float m_phase = 0.0f;
};

// The sound-script definition a sound effect fills in; nothing plays it.
struct CSoundScript {
    int currentSample = 0;
    int playMode = 8;
    int tickDelay = 0;
    int volume = 100;
    int volume2 = 100;
    int pitch = 100;
    int priority = 50;
    std::vector<int> samples;
    float fixed = 16.0f;
    float distance = 100.0f;
    void SetPlayFlags(int flags);
    void AddFlags(int bits) { playMode |= bits; }
};

class CSoundEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    // Plays nothing: loading the listed sounds when the event is made is all it does.
    void Execute(const std::vector<CWorldObject*>& subjects) override { (void)subjects; }
    const CSoundScript& GetDefinition() const { return m_definition; }

private:
    CSoundScript m_definition;
    int m_positionType = -1;
};

class CSpawnEffect : public CEffect {
public:
    // The most objects one spawn effect keeps alive at a time; a script that spawns faster than
    // its objects die stops spawning there instead of filling the world.
    static constexpr std::size_t kMaxLiveObjects = 32;
    // The most objects of any kind a spawn adds to, counting the whole world.
    static constexpr std::size_t kMaxWorldObjects = 4096;

    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;
    void Update(int dtMs) override { m_countdown -= dtMs; }
    int GetCountdown() const { return m_countdown; }

private:
    CVector SpawnPosition() const;

    std::vector<uint32_t> m_objects;
    CVector m_position;
    CVector m_velocity;
    bool m_randomPos[3] = {false, false, false};
    bool m_randomVel[3] = {false, false, false};
    bool m_randomOrientation = false;
    CVector m_orientation{0.0f, 1.0f, 0.0f};
    // Left out by a script: the keyword's defaults.
    int m_lifetime = 10000;
    int m_lifetimeSpread = 1000;
    int m_delay = 1000;
    int m_countdown = 0;
    int m_delaySpread = 15000;
    int m_onTrackOnly = 0;
    std::vector<CWorldObject*> m_spawned;
};

class CEventCreateEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_lifetime = 0;
    int m_fileId = 1000;  // left out: the keyword's default
};

class CDestroyObjectEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_applyToSelf = 1;
};

class CParticleEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_systemId = 0;
    CVector m_offset;
    int m_lifetime = -1;
    bool m_attached = true;
};
