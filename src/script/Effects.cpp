#include "script/Effects.h"

#include <algorithm>
#include <cmath>

#include "render/MathHelpers.h"
#include "render/Random.h"
#include "script/ScriptWorld.h"
#include "script/Triggers.h"
#include "world/ObjectScripts.h"
#include "world/WorldObject.h"

namespace {

int g_liveEffects = 0;

using namespace scriptcode;  // the item codes the readers name

constexpr float kTwoPi = 6.283185308f;

bool IsFinite(const CVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A vector given in the frame that faces +x with y up, carried into the frame of the owner's
// forward axis with y up: its x then points along the owner's forward.
CVector InOwnerFrame(const CVector& v, const CWorldObject& owner) {
    CVector p = v;
    ChangeFrameOfPoints(&p, 1, CVector(1.0f, 0.0f, 0.0f), CVector(0.0f, 1.0f, 0.0f), owner.GetForward(),
                        CVector(0.0f, 1.0f, 0.0f));
    return p;
}

// The vector at the length, or none when it has no direction.
CVector WithLength(CVector v, float length) {
    if (!(v.Length() > 0.0f) || !IsFinite(v)) return CVector();
    v.SetLength(length);
    return IsFinite(v) ? v : CVector();
}

}  // namespace

// ---- base ---------------------------------------------------------------------------------

CEffect::CEffect() { ++g_liveEffects; }
CEffect::~CEffect() { --g_liveEffects; }
int CEffect::LiveCount() { return g_liveEffects; }

void CEffect::InitBase(CWorldObject& owner, CScriptWorld& world, bool applyToOwner) {
    m_owner = &owner;
    m_world = &world;
    m_applyToOwner = applyToOwner;
    m_initialised = true;
}

bool CEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    (void)params;
    InitBase(owner, world, true);
    return true;
}

// ---- force --------------------------------------------------------------------------------

bool CForceEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    // Always on the subjects.
    InitBase(owner, world, false);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        switch (index) {
        case 0: m_type = scriptparam::Int(kForceEffect, 0, v); break;
        case 1: m_direction = scriptparam::Vector(v); break;
        case 2: m_magnitude = scriptparam::Scalar(kForceEffect, 2, v); break;
        case 3: {
            // Cycles per second; 0 leaves the phase where it is (no swing at all).
            const float frequency = scriptparam::Scalar(kForceEffect, 3, v);
            m_periodMs = frequency > 0.0f ? 1000.0f / frequency : 0.0f;
            break;
        }
        default: break;
        }
    });
    return true;
}

void CForceEffect::Update(int dtMs) {
    if (!(m_periodMs > 0.0f)) return;
    m_phase += float(dtMs) * kTwoPi / m_periodMs;
    // Whole turns go at once, however high the frequency, so the phase never drifts away.
    m_phase = std::fmod(m_phase, kTwoPi);
    if (m_phase < 0.0f) m_phase += kTwoPi;
}

CVector CForceEffect::ForceOn(CWorldObject& subject) const {
    const bool isOwner = &subject == m_owner;
    CVector force;
    switch (m_type) {
    case kAlongDirection:
        if (!isOwner) force = InOwnerFrame(m_direction, *m_owner) * m_magnitude;
        break;
    case kSwinging: force = InOwnerFrame(m_direction, *m_owner) * (m_magnitude * std::sin(m_phase)); break;
    case kAwayFromOwner:
        if (!isOwner) force = WithLength(subject.GetPosition() - m_owner->GetPosition(), m_magnitude);
        break;
    case kOwnerForward:
        if (isOwner) force = WithLength(m_owner->GetForward(), m_magnitude);
        break;
    default: break;
    }
    return IsFinite(force) ? force : CVector();
}

void CForceEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    for (CWorldObject* subject : subjects) {
        if (!subject || !m_world->IsActive(*subject)) continue;
        m_world->ApplyForce(*subject, ForceOn(*subject));
    }
}

// ---- sound --------------------------------------------------------------------------------

void CSoundScript::SetPlayFlags(int flags) {
    static const int kModes[] = {8, 8, 2, 9, 3, 4, 13, 7};
    playMode = flags >= 1 && flags <= 7 ? kModes[flags] : 8;
}

bool CSoundEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        switch (index) {
        case 0: m_definition.SetPlayFlags(scriptparam::Int(kSoundEffect, 0, v)); break;
        case 1: m_definition.tickDelay = scriptparam::Int(kSoundEffect, 1, v); break;
        case 2: m_definition.volume = m_definition.volume2 = scriptparam::Int(kSoundEffect, 2, v); break;
        case 3: m_definition.pitch = scriptparam::Int(kSoundEffect, 3, v); break;
        case 5:
            for (uint32_t id : scriptparam::Ids(v)) {
                world.LoadSound(int(id));
                m_definition.samples.push_back(int(id));
            }
            break;
        case 6: m_positionType = scriptparam::Int(kSoundEffect, 6, v); break;
        case 7:
            if (scriptparam::Int(kSoundEffect, 7, v) != 0) m_definition.AddFlags(16);
            break;
        case 8: m_definition.priority = scriptparam::Int(kSoundEffect, 8, v); break;
        case 9: m_definition.distance = float(scriptparam::Int(kSoundEffect, 9, v)); break;
        case 10: m_definition.volume2 = scriptparam::Int(kSoundEffect, 10, v); break;
        default: break;
        }
    });
    return true;
}

// ---- spawn --------------------------------------------------------------------------------

bool CSpawnEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        switch (index) {
        case 0: m_objects = scriptparam::Ids(v); break;
        case 1: m_position = scriptparam::Vector(v); break;
        case 2: m_velocity = scriptparam::Vector(v); break;
        case 3:
        case 4:
        case 5: m_randomPos[index - 3] = scriptparam::Int(kSpawnEffect, index, v) != 0; break;
        case 6:
        case 7:
        case 8: m_randomVel[index - 6] = scriptparam::Int(kSpawnEffect, index, v) != 0; break;
        case 9: m_lifetime = scriptparam::Int(kSpawnEffect, 9, v); break;
        case 10: m_lifetimeSpread = scriptparam::Int(kSpawnEffect, 10, v); break;
        case 11: m_delay = scriptparam::Int(kSpawnEffect, 11, v); break;
        case 12: m_randomOrientation = scriptparam::Int(kSpawnEffect, 12, v) != 0; break;
        case 13: {
            // A zero orientation has no direction: the object keeps standing upright.
            CVector o = scriptparam::Vector(v);
            m_orientation = o.NormaliseIfNonZero() ? o : CVector(0.0f, 1.0f, 0.0f);
            break;
        }
        case 14: m_delaySpread = scriptparam::Int(kSpawnEffect, 14, v); break;
        case 15: m_onTrackOnly = scriptparam::Int(kSpawnEffect, 15, v); break;
        default: break;
        }
    });
    return true;
}

CVector CSpawnEffect::SpawnPosition() const {
    const CVector base = m_owner->GetPosition();
    CVector p = InOwnerFrame(m_position, *m_owner) + base;
    if (!IsFinite(p)) p = base;
    if (m_randomPos[0]) p.x = RandomFloat(-1.0f, 1.0f) * m_position.x + base.x;
    if (m_randomPos[1]) p.y = RandomFloat(-1.0f, 1.0f) * m_position.y + base.y;
    if (m_randomPos[2]) p.z = RandomFloat(-1.0f, 1.0f) * m_position.z + base.z;
    return p;
}

void CSpawnEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    (void)subjects;
    if (m_countdown > 0) return;
    m_countdown = m_delay + int(float(m_delaySpread) * RandomFloat(0.0f, 1.0f));
    // Objects of this effect that the world has removed since no longer count.
    std::erase_if(m_spawned, [this](CWorldObject* o) { return !m_world->IsAlive(o) || o->IsDestroyed(); });
    for (uint32_t id : m_objects) {
        if (m_spawned.size() >= kMaxLiveObjects || m_world->CountObjects() >= kMaxWorldObjects) return;
        CVector position = SpawnPosition();
        CVector velocity = m_velocity;
        if (m_randomVel[0]) velocity.x *= RandomFloat(-1.0f, 1.0f);
        if (m_randomVel[1]) velocity.y *= RandomFloat(-1.0f, 1.0f);
        if (m_randomVel[2]) velocity.z *= RandomFloat(-1.0f, 1.0f);
        CVector orientation = m_orientation;
        if (m_randomOrientation) {
            // Drawn x first, then z, in statements of their own: in one call's arguments the
            // compiler picks the order, and a build of another compiler turned spawns otherwise.
            const float x = RandomFloat(-1.0f, 1.0f);
            const float z = RandomFloat(-1.0f, 1.0f);
            CVector random(x, 0.0f, z);
            if (random.NormaliseIfNonZero()) orientation = random;
        }
        // Formed in 32 unsigned bits: a lifetime of -1 with no spread stays -1 (never ends).
        const uint32_t randomPart = uint32_t(int(RandomUnit() * float(m_lifetimeSpread)));
        const int lifetime = int(uint32_t(m_lifetime) + randomPart);
        CWorldObject* object = m_world->CreateObjectAt(int(id), position, lifetime);
        if (!object) continue;
        const bool active = m_world->IsActive(*object);
        float ground = 0.0f;
        if (active && m_world->GetTerrainHeight(position.x, position.z, ground) && ground > position.y)
            position.y = ground;
        object->SetPosition(position);
        object->SetForward(orientation);
        object->EnableAnimation(true);
        if (active) m_world->SetVelocity(*object, velocity);
        m_spawned.push_back(object);
    }
}

// ---- event creation -----------------------------------------------------------------------

bool CEventCreateEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                              CScriptWorld& world) {
    InitBase(owner, world, false);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_fileId = scriptparam::Int(kEventCreateEffect, 0, v);
        if (index == 1) m_lifetime = scriptparam::Int(kEventCreateEffect, 1, v);
    });
    return true;
}

void CEventCreateEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    for (CWorldObject* subject : subjects) {
        if (!subject) continue;
        if (CObjectScripts* controller = m_world->GetEventController(*subject))
            controller->AddScriptEvents(m_fileId, m_lifetime);
    }
}

// ---- destruction --------------------------------------------------------------------------

bool CDestroyObjectEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                                CScriptWorld& world) {
    CEffect::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_applyToSelf = scriptparam::Int(kDestroyObjectEffect, 0, v);
    });
    return true;
}

void CDestroyObjectEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    if (m_applyToSelf != 0) {
        m_owner->SetDestroyed();
        return;
    }
    for (CWorldObject* subject : subjects) {
        if (!subject || subject == m_owner) continue;
        if (CScriptCar* car = m_world->GetCar(*subject)) car->Respawn(-1);
    }
}

// ---- particles ----------------------------------------------------------------------------

bool CParticleEffect::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    InitBase(owner, world, false);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        switch (index) {
        case 0: m_systemId = scriptparam::Int(kParticlesEffect, 0, v); break;
        case 1: m_offset = scriptparam::Vector(v); break;
        case 2: m_lifetime = scriptparam::Int(kParticlesEffect, 2, v); break;
        case 3: m_attached = scriptparam::Int(kParticlesEffect, 3, v) != 0; break;
        default: break;
        }
    });
    return m_systemId != 0;
}

void CParticleEffect::Execute(const std::vector<CWorldObject*>& subjects) {
    for (CWorldObject* subject : subjects) {
        if (!subject) continue;
        if (m_attached)
            m_world->SpawnParticles(m_systemId, m_offset, float(m_lifetime), m_owner);
        else
            m_world->SpawnParticles(m_systemId, subject->GetPosition() + m_offset, float(m_lifetime),
                                    nullptr);
    }
}
