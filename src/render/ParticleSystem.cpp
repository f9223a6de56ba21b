/*
 * Runs the particle systems: reads and caches their definitions from the asset data, starts
 * systems from them and steps them by the frame's milliseconds. Spawn builds a system over its
 * cached definition and appends it to the module's list, which owns it. UpdateAll calls Update on
 * each, which moves the living particles, shifts the spawn box and then emits, and deletes a
 * system whose time has run out. Emit picks a slot, Birth rolls the particle's values and Place
 * writes its decal. Systems hold a reference to their definition, so definitions must outlive
 * them.
 */
#include "render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>

#include "assets/ObjectData.h"
#include "base/BrevanReport.h"
#include "engine/DecalList.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "render/EffectOwner.h"
#include "render/EngineMan.h"
#include "render/MathHelpers.h"
#include "render/Random.h"

// The base owner stands unturned at the origin, so points and directions pass through it
// unchanged.
void CEffectOwner::GetWorldMatrix(QUMatrix* out) const {
    QUMatrix m;
    SetIdentityMatrix(m);
    *out = m;
}

namespace {

// The module's state: running systems in creation order, cached definitions, the switch.
struct SParticleModule {
    std::vector<CParticleSystem*> running;
    // A list, because systems keep references to its elements: adding a definition must not move
    // the others.
    std::list<SParticleDefinition> definitions;
    bool enabled = true;
    uint64_t lastSerial = 0;  // of the last system made; handles name systems by it
};

SParticleModule& Module() {
    static SParticleModule module;
    return module;
}

void Warn(int id, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "Particle definition %d: %s", id, what);
    BrevanReportWarning(text);
}

// Non-finite values of a damaged definition become 0.
float Finite(int id, float v) {
    if (std::isfinite(v)) return v;
    Warn(id, "value that is not a number read as 0");
    return 0.0f;
}
// Each component is judged alone, so one bad value leaves the other two as read.
CVector Finite(int id, const CVector& v) {
    return CVector(Finite(id, v.x), Finite(id, v.y), Finite(id, v.z));
}

// A colour channel (0 to 1) as a byte; values outside are held at the ends so that they do not
// spill into the neighbouring channel.
uint32_t ChannelByte(float v) {
    const float b = v * 255.0f;
    // Written as a negation so that a value that is not a number also gives 0 and does not reach
    // the cast.
    if (!(b > 0.0f)) return 0;
    if (b >= 255.0f) return 255;
    // The fraction is cut off: 0.5 becomes 127.5 and then 127.
    return uint32_t(b);
}

// The top byte is fixed at 255. Colour(1, 0.5, 0) gives 0xFFFF7F00.
uint32_t Colour(float r, float g, float b) {
    return 0xFF000000u | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

CVector RandomBetween(const CVector& a, const CVector& b) {
    // x, y, then z, each in a statement of its own: as three arguments of one call the order
    // is the compiler's, and builds of two compilers placed the particles apart.
    const float x = RandomFloat(a.x, b.x);
    const float y = RandomFloat(a.y, b.y);
    const float z = RandomFloat(a.z, b.z);
    return CVector(x, y, z);
}

// Stops at the first missing value, so after false the output may be partly filled.
bool ReadFloats(int id, int dataId, float* out, int n) {
    IObjectData& data = ObjectData();
    for (int i = 0; i < n; ++i)
        if (!data.GetDataFloat(id, dataId, out[i], i)) return false;
    return true;
}
bool ReadInts(int id, int dataId, int* out, int n) {
    IObjectData& data = ObjectData();
    for (int i = 0; i < n; ++i) {
        int32_t v = 0;
        if (!data.GetDataInt(id, dataId, v, i)) return false;
        out[i] = v;
    }
    return true;
}
bool ReadVector(int id, int dataId, CVector& out, int index = 0) {
    float v[3];
    if (!ObjectData().GetDataVector(id, dataId, v, index)) return false;
    out.Set(v[0], v[1], v[2]);
    return true;
}

}  // namespace

// Starts from a blank definition, so nothing of an earlier one stays in d. A missing value or a
// texture id of 0 makes it fail, and d may then be half read. The limits are applied only once
// everything has been read.
bool CParticleSystem::LoadDefinition(int id, SParticleDefinition& d) {
    d = SParticleDefinition();
    d.id = id;
    char text[256];
    bool ok = ReadInts(id, 266, &d.count, 1) && ReadFloats(id, 267, d.interval, 2) &&
              ReadInts(id, 274, d.burst, 2) && ReadInts(id, 268, d.repeat, 2) &&
              ReadInts(id, 269, &d.textureId, 1) && ReadFloats(id, 271, &d.lifetime, 1) &&
              ReadFloats(id, 270, d.window, 2);
    if (ok && ObjectData().GetDataString(id, 273, text, sizeof text)) {
        text[sizeof text - 1] = 0;
        // "snow" is looked for first and wins if the text holds both words.
        d.kind = std::strstr(text, "snow") ? 1 : (std::strstr(text, "ringexplode") ? 2 : 0);
    } else {
        ok = false;
    }
    if (ok && ObjectData().GetDataString(id, 272, text, sizeof text)) {
        text[sizeof text - 1] = 0;
        d.opaque = std::strstr(text, "opaque") != nullptr;
        d.additive = std::strstr(text, "saturate") != nullptr;
    } else {
        ok = false;
    }
    ok = ok && ReadVector(id, 251, d.directionA) && ReadVector(id, 252, d.directionB) &&
         ReadVector(id, 250, d.boxSize) && ReadVector(id, 253, d.wobbleAmplitude[0], 0) &&
         ReadVector(id, 253, d.wobbleAmplitude[1], 1) && ReadVector(id, 254, d.wobblePhase) &&
         ReadVector(id, 255, d.wobbleFrequency) && ReadVector(id, 256, d.drift[0], 0) &&
         ReadVector(id, 256, d.drift[1], 1) && ReadFloats(id, 257, d.size, 2) &&
         ReadFloats(id, 258, d.colour[0], 4) && ReadFloats(id, 259, d.colour[1], 4) &&
         ReadFloats(id, 260, d.colour[2], 4) && ReadFloats(id, 261, d.speedMin, 2) &&
         ReadFloats(id, 262, d.speedMax, 2) && ReadVector(id, 263, d.jitter) &&
         ReadFloats(id, 264, &d.gravity, 1) && ReadFloats(id, 265, d.life, 2);
    if (!ok || d.textureId == 0) return false;

    // Damaged values: held within what the game can run, each said once.
    if (d.count < 0) {
        Warn(id, "negative particle count read as 0");
        d.count = 0;
    } else if (d.count > kMaxCount) {
        Warn(id, "particle count held at the largest allowed");
        d.count = kMaxCount;
    }
    for (int& n : d.burst)
        if (n < 0 || n > kMaxCount) {
            Warn(id, "burst size held between 0 and the largest count");
            n = std::clamp(n, 0, kMaxCount);
        }
    // Keeps the range in order for RandomInt: a burst of {5, 2} becomes {5, 5}.
    if (d.burst[1] < d.burst[0]) d.burst[1] = d.burst[0];
    for (int& n : d.repeat) n = std::clamp(n, -kMaxCount, kMaxCount);
    // A lifetime turned to 0 here is workable: MoveSpawnBox tests for it before dividing.
    for (float* f :
         {&d.interval[0], &d.interval[1], &d.lifetime, &d.window[0], &d.window[1], &d.size[0], &d.size[1],
          &d.speedMin[0], &d.speedMin[1], &d.speedMax[0], &d.speedMax[1], &d.gravity, &d.life[0], &d.life[1]})
        *f = Finite(id, *f);
    for (auto& channel : d.colour)
        for (float& f : channel) f = Finite(id, f);
    for (CVector* v : {&d.directionA, &d.directionB, &d.boxSize, &d.wobbleAmplitude[0], &d.wobbleAmplitude[1],
                       &d.wobblePhase, &d.wobbleFrequency, &d.drift[0], &d.drift[1], &d.jitter})
        *v = Finite(id, *v);
    return true;
}

// Loads on the first request and then answers from the cache; the pointer holds until
// FreeDefinitions. A failed load is not remembered, so the next request reads the asset again.
const SParticleDefinition* CParticleSystem::GetDefinition(int id) {
    SParticleModule& m = Module();
    for (const SParticleDefinition& d : m.definitions)
        if (d.id == id) return &d;
    SParticleDefinition d;
    if (!LoadDefinition(id, d)) return nullptr;
    m.definitions.push_back(d);
    return &m.definitions.back();
}

void CParticleSystem::FreeDefinitions() {
    // Running systems read their definition every update: they go first.
    DestroyAll();
    Module().definitions.clear();
}

// Only Spawn acts on the switch; systems already running go on to their end.
void CParticleSystem::SetParticlesEnabled(bool on) { Module().enabled = on; }

bool CParticleSystem::GetParticlesEnabled() { return Module().enabled; }

int CParticleSystem::GetSystemCount() { return int(Module().running.size()); }

// An index is good only for the moment: when an earlier system ends, the later ones move down by
// one.
CParticleSystem* CParticleSystem::GetSystem(int index) {
    const auto& r = Module().running;
    return index >= 0 && std::size_t(index) < r.size() ? r[std::size_t(index)] : nullptr;
}

CParticleSystem* CParticleSystem::Spawn(int id, const CVector& position, CEffectOwner* owner,
                                        float lifetime) {
    if (!Module().enabled && std::find(std::begin(kAlwaysOn), std::end(kAlwaysOn), id) == std::end(kAlwaysOn))
        return nullptr;
    const SParticleDefinition* def = GetDefinition(id);
    // Emit needs at least one slot; with a capacity of 0 it would index an empty particle list.
    if (!def || def->count == 0) return nullptr;
    // The module's list owns the system from here. The destructor does not take it off that list,
    // so a caller ends a system with Expire and does not delete it.
    auto* system = new CParticleSystem(*def, position, owner, lifetime);
    Module().running.push_back(system);
    return system;
}

CParticleSystem::CParticleSystem(const SParticleDefinition& def, const CVector& position, CEffectOwner* owner,
                                 float lifetime)
    : m_def(def), m_owner(owner), m_position(position) {
    // The box runs from m_boxA, still zero, to m_boxB, so it begins with one corner at the spawn
    // position.
    m_boxB = def.boxSize;
    m_repeating = def.repeat[1] != 0;
    // Rolled once for the whole system; Birth scatters each particle around it.
    m_direction = RandomBetween(def.directionA, def.directionB);
    m_direction.NormaliseIfNonZero();
    m_capacity = def.count;
    m_decals = std::make_unique<CDecalList>();
    m_decals->SetMode(CDecalList::ScaleWithDistance);
    m_decals->SetCapacity(m_capacity);
    m_decals->SetCount(0);
    if (CEngineMan* engine = CEngineMan::Instance())
        if (CScene* scene = engine->GetScene()) {
            // The scene is handed a plain pointer while m_decals keeps ownership; m_inScene tells
            // the destructor to take it out again.
            scene->AddDecalList(m_decals.get(), 0);
            m_inScene = true;
        }
    m_particles.resize(size_t(m_capacity));
    // Slot i draws with decal i for the system's whole life. Emit relies on this pairing when it
    // copies a template.
    for (int i = 0; i < m_capacity; ++i) m_particles[size_t(i)].decal = i;
    m_texture = ObjectData().GetEngineTexture(def.textureId);
    if (m_texture) {
        if (!def.opaque) m_texture->flags |= kTexAlphaBlend;
        if (def.additive) m_texture->flags |= kTexAdditive;
    }
    // m_initial keeps the starting value so that Update can tell how much time has passed.
    m_remaining = m_initial = lifetime > 0.0f ? lifetime : def.lifetime;
    m_valid = true;
    // Counted up before use, so the first serial is 1 and 0 stays free for the empty handle.
    m_serial = ++Module().lastSerial;
}

// The scene must let go of the decal list before m_decals frees it, which happens right after this
// body. Without an engine or a scene there is nothing to take it out of.
CParticleSystem::~CParticleSystem() {
    if (m_inScene)
        if (CEngineMan* engine = CEngineMan::Instance())
            if (CScene* scene = engine->GetScene()) scene->RemoveDecalList(m_decals.get(), 0);
}

// Compares addresses without reading through the pointer.
bool CParticleSystem::IsActive(const CParticleSystem* system) {
    const auto& r = Module().running;
    return system && std::find(r.begin(), r.end(), system) != r.end();
}

CParticleSystem* CParticleSystem::Find(CParticleHandle handle) {
    if (handle.m_serial == 0) return nullptr;
    for (CParticleSystem* s : Module().running)
        if (s->m_serial == handle.m_serial) return s;
    return nullptr;
}

void CParticleSystem::UpdateAll(uint32_t dtMs) {
    auto& r = Module().running;
    for (size_t i = 0; i < r.size();) {
        CParticleSystem* s = r[i];
        s->Update(dtMs);
        // Catches systems that ran out in this update and those ended by Expire, whose Update
        // returned at once. The index stays put after an erase because the next system has moved
        // into this place.
        if (!(s->m_remaining > 0.0f)) {
            r.erase(r.begin() + long(i));
            delete s;
        } else {
            ++i;
        }
    }
}

void CParticleSystem::DestroyAll() {
    auto& r = Module().running;
    while (!r.empty()) {
        CParticleSystem* s = r.back();
        // Taken off the list before the delete, so the list does not hold a deleted system while
        // the destructor runs.
        r.pop_back();
        delete s;
    }
}

// A null owner matches the systems started without one. Returns whether any system was deleted.
bool CParticleSystem::DestroyAllOfOwner(const CEffectOwner* owner) {
    auto& r = Module().running;
    bool any = false;
    for (auto it = r.begin(); it != r.end();) {
        if ((*it)->m_owner == owner) {
            delete *it;
            it = r.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    return any;
}

void CParticleSystem::Update(uint32_t dtMs) {
    // The owner is read through its pointer at each update, so its systems must be gone before its
    // memory is freed. Setting -1 makes UpdateAll delete the system in this same pass.
    if (m_owner && m_owner->IsDestroyed()) m_remaining = -1.0f;
    if (!(m_remaining > 0.0f)) return;
    const float share = PerReferenceUpdate(dtMs);
    // Units that pass in this update: a share of 0.5 gives 8, so a system with a lifetime of 32
    // lasts four such updates.
    const float b = kUnitsPerReferenceUpdate * share;
    // Particles move before the emission below, so a new one is first seen at its birth place.
    for (int i = 0; i < m_active; ++i) UpdateParticle(m_particles[size_t(i)], b, share);
    MoveSpawnBox(share);
    // The emission timer runs down by a reference update's units at each look; the first look
    // comes at once, so a new system emits in its first update when its window allows.
    const float elapsed = m_initial - m_remaining;
    // Both ends lie outside the window. With {0, 32} and 16 units an update, elapsed is 0, 16, 32,
    // and only the second update may emit.
    const bool inWindow =
        m_def.window[0] == m_def.window[1] || (elapsed > m_def.window[0] && elapsed < m_def.window[1]);
    for (uint32_t look = m_bursts.Advance(dtMs); look > 0; --look) {
        // Each look takes 0.64 before the test and 16 after it. With an interval of 40, the look
        // that emits leaves 24; the next looks test 23.36, 6.72 and -9.92, so a burst comes at
        // every third look.
        m_timer -= 0.04f * kUnitsPerReferenceUpdate;
        // Drawn at each look, burst or not, so the use of the shared random generator does not
        // depend on the timer. A burst of 0 leaves the timer unset and the next look tries again.
        const int n = RandomInt(m_def.burst[0], m_def.burst[1]);
        if (!(m_timer > 0.0f) && inWindow)
            for (int i = 0; i < n; ++i) Emit();
        m_timer -= kUnitsPerReferenceUpdate;
    }
    m_remaining -= b;
}

void CParticleSystem::UpdateParticle(SParticle& p, float b, float share) {
    if (!(p.life > 0.0f)) return;
    QUDecal& decal = m_decals->GetDecals()[p.decal];
    // A life of 96 loses 48 in a full reference update and ends in the second.
    p.life -= 3.0f * b;
    if (!(p.life > 0.0f)) {
        // The slot and its decal stay in the list at size 0 until Emit reuses them.
        decal.size = 0.0f;
        return;
    }
    // The part of the life already spent: with 48 left of 96, m is 0.5 and the values below lie
    // halfway between birth and death.
    const float m = (p.totalLife - p.life) / p.totalLife;
    const float o = 1.0f - m;
    const float speed = o * p.birthSpeed + m * p.deathSpeed;
    const CVector velocity = p.direction * speed;
    // The velocity was taken above, so the pull shows from the next update. The direction is not
    // made unit length again, so the fall keeps growing.
    p.direction.y -= p.gravity * share;
    // At speed 10 and 16 units, a unit direction moves the particle by 10 x 1.6 = 16.
    const float k = 0.1f * b;
    decal.x += velocity.x * k;
    decal.y += velocity.y * k;
    decal.z += velocity.z * k;
    decal.colour =
        Colour(o * p.birthColour[0] + m * p.deathColour[0], o * p.birthColour[1] + m * p.deathColour[1],
               o * p.birthColour[2] + m * p.deathColour[2]);
    decal.size = o * p.birthSize + m * p.deathSize;
}

void CParticleSystem::MoveSpawnBox(float share) {
    // A definition without a default lifetime keeps the box at its start.
    const float t = m_def.lifetime > 0.0f ? (m_def.lifetime - m_remaining) / m_def.lifetime : 0.0f;
    const float u = 1.0f - t;
    // The drift adds up from update to update, while the wobble below is worked out afresh and
    // laid on top.
    m_accumulator += (m_def.drift[0] * t + m_def.drift[1] * u) * share;
    const float pi = 3.14159265358979f;
    const float amp[3][2] = {{m_def.wobbleAmplitude[0].x, m_def.wobbleAmplitude[1].x},
                             {m_def.wobbleAmplitude[0].y, m_def.wobbleAmplitude[1].y},
                             {m_def.wobbleAmplitude[0].z, m_def.wobbleAmplitude[1].z}};
    const float phase[3] = {m_def.wobblePhase.x, m_def.wobblePhase.y, m_def.wobblePhase.z};
    const float freq[3] = {m_def.wobbleFrequency.x, m_def.wobbleFrequency.y, m_def.wobbleFrequency.z};
    float wobble[3];
    // As u falls to 0 the frequency term vanishes and only the phase remains: a phase of 0.5 then
    // gives sin(pi / 2) = 1, the full amplitude.
    for (int k = 0; k < 3; ++k)
        wobble[k] = (t * amp[k][0] + u * amp[k][1]) * std::sin(pi * phase[k] + 2.0f * pi * u * freq[k]);
    const CVector a = m_accumulator + CVector(wobble[0], wobble[1], wobble[2]);
    // The far corner moves by the same step as the near one, so the box keeps its size. m_boxA
    // must still hold the old corner here.
    m_boxB += a - m_boxA;
    m_boxA = a;
}

// Fills unused slots first, then goes round the ring and overwrites the oldest particle, alive or
// not. A capacity of 3 gives slots 0, 1, 2, 0, 1.
void CParticleSystem::Emit() {
    int slot;
    if (m_active < m_capacity) {
        slot = m_active++;
        m_decals->SetCount(m_active);
    } else {
        slot = m_ring;
    }
    SParticle& p = m_particles[size_t(slot)];
    if (!m_repeating) {
        Birth(p);
        Place(p);
    } else if (m_repeatsLeft > 0) {
        --m_repeatsLeft;
        // The template carries the decal index of the slot it was born in; without putting this
        // one back, two particles would write to one square.
        const int decal = p.decal;
        p = m_template;
        p.decal = decal;
        Place(p);
        QUDecal& d = m_decals->GetDecals()[decal];
        // Place has just rolled a position of its own; it is replaced so that the copies start
        // exactly where the template did.
        d.x = m_templatePosition.x;
        d.y = m_templatePosition.y;
        d.z = m_templatePosition.z;
    } else {
        Birth(p);
        Place(p);
        m_template = p;
        const QUDecal& d = m_decals->GetDecals()[p.decal];
        m_templatePosition.Set(d.x, d.y, d.z);
        // The template itself counts as the first of the group: a roll of 3 gives one birth and
        // two copies.
        m_repeatsLeft = RandomInt(m_def.repeat[0], m_def.repeat[1]) - 1;
    }
    m_ring = slot + 1 >= m_capacity ? 0 : slot + 1;
    // Each particle of a burst sets the timer again, so the last one's roll stands.
    m_timer = RandomFloat(m_def.interval[0], m_def.interval[1]);
}

// Rolls what a particle keeps for its whole life. The draws come from the game's one generator, so
// changing their order here changes the numbers that later callers get.
void CParticleSystem::Birth(SParticle& p) {
    p.totalLife = p.life = RandomFloat(m_def.life[0], m_def.life[1]);
    p.gravity = m_def.gravity;
    // The jitter is a full width: 0.2 on an axis scatters by up to 0.1 to either side.
    const CVector half = m_def.jitter * 0.5f;
    p.direction = RandomBetween(m_direction - half, m_direction + half);
    p.direction.NormaliseIfNonZero();
    if (m_owner) {
        QUMatrix world;
        m_owner->GetWorldMatrix(&world);
        // Without its translation the matrix turns the direction with the owner but does not shift
        // it by the owner's place.
        world.m[12] = world.m[13] = world.m[14] = 0.0f;
        CVector turned;
        TransformVector(p.direction, turned, world);
        p.direction = turned;
    }
    p.birthSize = m_def.size[0];
    p.deathSize = m_def.size[1];
    for (int c = 0; c < 3; ++c) {
        p.birthColour[c] = RandomFloat(m_def.colour[c][0], m_def.colour[c][1]);
        p.deathColour[c] = RandomFloat(m_def.colour[c][2], m_def.colour[c][3]);
    }
    // The arrays are indexed by birth and death, so each roll pairs the same index of the minimum
    // and the maximum.
    p.birthSpeed = RandomFloat(m_def.speedMin[0], m_def.speedMax[0]);
    p.deathSpeed = RandomFloat(m_def.speedMin[1], m_def.speedMax[1]);
    // Added to the birth speed only, so the push of a moving owner fades out as the particle ages.
    if (m_owner && m_owner->IsActiveObject()) p.birthSpeed += 2.0f * m_owner->GetSpeed();
}

void CParticleSystem::Place(SParticle& p) {
    QUDecal& d = m_decals->GetDecals()[p.decal];
    d.colour = Colour(p.birthColour[0], p.birthColour[1], p.birthColour[2]);
    d.texture = m_texture;
    d.size = p.birthSize;
    // With an owner this point is in the owner's coordinates and is carried into the world below.
    // From then on the particle flies in world coordinates and no longer follows the owner.
    CVector pos = RandomBetween(m_boxA, m_boxB) + m_position;
    if (m_owner) {
        QUMatrix world;
        m_owner->GetWorldMatrix(&world);
        QUVector in = pos.ToQU(), out;
        MatTransformPoint(&world, &in, &out);
        pos.SetFromValues(out);
    }
    d.x = pos.x;
    d.y = pos.y;
    d.z = pos.z;
}

// ---- the engine's clean-up and frame step ----------------------------------------------------

void DestroyAllParticleSystems() { CParticleSystem::DestroyAll(); }

void UpdateAllParticleSystems(uint32_t dtMs) { CParticleSystem::UpdateAll(dtMs); }
