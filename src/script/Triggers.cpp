/*
 * Turns parsed script parameters into clamped values and decides whether each trigger's condition
 * holds. Init must run first: it stores owner and world through the base class, reads the
 * parameters, and returns false when the owner or the values do not suit the trigger. The timers
 * gather time in Update and test it there or in IsSatisfied. A proximity trigger keeps what
 * IsSatisfied found for GetTriggerObjects, so those two belong in that order.
 */
#include "script/Triggers.h"

#include <algorithm>
#include <cmath>

#include "render/BoundingVolume.h"
#include "render/Random.h"
#include "script/ScriptWorld.h"
#include "world/WorldObject.h"

namespace {

int g_liveTriggers = 0;

using namespace scriptcode;  // the item codes the readers name

// Null when the code has no keyword, the tables are not built, or the parameter has no range; the
// readers then leave the value unclamped.
const CScriptParser::CDataRange* RangeOf(int code, int index) {
    const CScriptParser::CKeyword* keyword = CScriptParser::FindKeyword(code);
    if (!keyword) return nullptr;
    for (const CScriptParser::CParamDesc& d : keyword->params)
        if (d.index == index) return d.range.get();
    return nullptr;
}

}  // namespace

namespace scriptparam {

// A value of another kind reads as 0 and is still clamped, so with a range of 1 to 10 it comes out
// as 1.
int32_t Int(int code, int index, const CDataParam& value) {
    CIntDataParam v(0);
    if (value.GetKind() == CDataParam::Kind::Int)
        v = CIntDataParam(static_cast<const CIntDataParam&>(value).GetValue());
    if (const CScriptParser::CDataRange* range = RangeOf(code, index)) range->Check(v);
    return v.GetValue();
}

float Scalar(int code, int index, const CDataParam& value) {
    CScalarDataParam v(0.0f);
    if (value.GetKind() == CDataParam::Kind::Scalar)
        v = CScalarDataParam(static_cast<const CScalarDataParam&>(value).GetValue());
    else if (value.GetKind() == CDataParam::Kind::Int)
        v = CScalarDataParam(float(static_cast<const CIntDataParam&>(value).GetValue()));
    if (const CScriptParser::CDataRange* range = RangeOf(code, index)) range->Check(v);
    // Without tables there is no range; a NaN still never leaves here.
    return std::isnan(v.GetValue()) ? 0.0f : v.GetValue();
}

CVector Vector(const CDataParam& value) {
    if (value.GetKind() != CDataParam::Kind::Vector) return CVector();
    CVector v = static_cast<const CVectorDataParam&>(value).GetValue();
    // Vectors carry no range; a value that is no finite number reads as 0.
    for (float* c : {&v.x, &v.y, &v.z})
        if (!std::isfinite(*c)) *c = 0.0f;
    return v;
}

std::vector<uint32_t> Ids(const CDataParam& value) {
    if (value.GetKind() != CDataParam::Kind::AssetList) return {};
    return static_cast<const CAssetListDataParam&>(value).GetValues();
}

}  // namespace scriptparam

// ---- base ---------------------------------------------------------------------------------

CTrigger::CTrigger() { ++g_liveTriggers; }
CTrigger::~CTrigger() { --g_liveTriggers; }
int CTrigger::LiveCount() { return g_liveTriggers; }

// Subclasses call this first, so m_initialised is true even when their own Init then returns
// false. Owner and world are kept as plain pointers and must outlive the trigger.
bool CTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) {
    (void)params;
    m_owner = &owner;
    m_world = &world;
    m_initialised = true;
    return true;
}

void CTrigger::GetTriggerObjects(std::vector<CWorldObject*>& out) { out.assign(1, m_owner); }

// ---- action button ------------------------------------------------------------------------

bool CActionButtonTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                                CScriptWorld& world) {
    CTrigger::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_limit = scriptparam::Int(kActionButtonTrigger, 0, v);
    });
    return world.GetCar(owner) != nullptr;
}

bool CActionButtonTrigger::IsSatisfied() {
    CScriptCar* car = m_world->GetCar(*m_owner);
    if (!car) return false;
    // A limit of 0 or less means unlimited uses. A press refused by these checks costs no use and
    // does not restart the wait.
    if (m_limit > 0 && m_uses >= m_limit) return false;
    if (!car->IsButtonPressed(0)) return false;
    // The wait also applies to the first use, since m_sinceLast starts at 0: a press at 500 ms is
    // refused, one at 501 ms counts.
    if (m_sinceLast <= m_rearmMs) return false;
    ++m_uses;
    m_sinceLast = 0;
    return true;
}

// ---- pulsed timer -------------------------------------------------------------------------

bool CPulseTimedTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                              CScriptWorld& world) {
    CTrigger::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_spread = scriptparam::Int(kPulsedTimerTrigger, 0, v);
        if (index == 1) m_period = scriptparam::Int(kPulsedTimerTrigger, 1, v);
        if (index == 2) {
            // The offset is compared with the period read so far. After a period of 2000, an
            // offset of 1500 becomes the starting time; written before it, the offset meets the
            // default of 1000 and becomes 0.
            const int offset = scriptparam::Int(kPulsedTimerTrigger, 2, v);
            m_elapsed = m_period < offset ? 0 : offset;
        }
    });
    if (m_spread < 0 || m_period < 0) return false;
    // The first wait is a random part of the spread: 1000 with a draw of 0.25 gives 250 ms.
    m_interval = std::max(0, int(float(m_spread) * RandomUnit()));
    return true;
}

void CPulseTimedTrigger::Update(unsigned dtMs) {
    if (m_period < 0) return;
    m_elapsed += int(dtMs);
    // Subtracting keeps the overshoot: at an interval of 1000, 990 plus a 20 ms step leaves 10 for
    // the next pulse. Pulses that go unasked merge into one, as m_pending is a flag.
    if (m_elapsed > m_interval) {
        m_elapsed -= m_interval;
        m_pending = true;
    }
}

bool CPulseTimedTrigger::IsSatisfied() {
    if (!m_pending) return false;
    m_pending = false;
    // The random first interval stays in force until a pulse is consumed here; after that the
    // period applies.
    m_interval = m_period;
    return true;
}

// ---- toggle timer -------------------------------------------------------------------------

bool CToggleTimedTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                               CScriptWorld& world) {
    CTrigger::Init(params, owner, world);
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_onTime = unsigned(scriptparam::Int(kToggleTimerTrigger, 0, v));
        if (index == 1) m_offTime = unsigned(scriptparam::Int(kToggleTimerTrigger, 1, v));
    });
    return true;
}

// Begins in the off phase and drops the overshoot at a switch: with 16 ms steps, an off time of
// 200 ends at 208. Resetting to 0 also stops the second test from undoing the first in the same
// call, as 0 exceeds no unsigned time.
void CToggleTimedTrigger::Update(unsigned dtMs) {
    m_elapsed += dtMs;
    if (m_on && m_elapsed > m_onTime) {
        m_on = false;
        m_elapsed = 0;
    }
    if (!m_on && m_elapsed > m_offTime) {
        m_on = true;
        m_elapsed = 0;
    }
}

// ---- velocity -----------------------------------------------------------------------------

bool CVelocityTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                            CScriptWorld& world) {
    CTrigger::Init(params, owner, world);
    if (!world.IsActive(owner)) return false;
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        if (index == 0) m_min = scriptparam::Scalar(kVelocityTrigger, 0, v);
        if (index == 1) m_max = scriptparam::Scalar(kVelocityTrigger, 1, v);
    });
    // Equal limits are accepted, but IsSatisfied excludes both ends, so such a trigger does not
    // fire.
    return m_min <= m_max;
}

bool CVelocityTrigger::IsSatisfied() {
    const float speed = m_world->GetVelocity(*m_owner).Length();
    return m_min < speed && speed < m_max;
}

// ---- proximity ----------------------------------------------------------------------------

CProximityTrigger::CProximityTrigger() = default;
CProximityTrigger::~CProximityTrigger() = default;

bool CProximityTrigger::Init(const CScriptParser::ParamList& params, CWorldObject& owner,
                             CScriptWorld& world) {
    CTrigger::Init(params, owner, world);
    int type = CBoundingVolumeDesc::kBox;  // left out
    // Sizes a script leaves out take the keyword's default.
    float radius = 20.0f, xSize = 20.0f, ySize = 20.0f, zSize = 20.0f;
    scriptparam::ForEach(params, [&](int index, const CDataParam& v) {
        switch (index) {
        case 0: type = scriptparam::Int(kProximityTrigger, 0, v); break;
        case 1: radius = scriptparam::Scalar(kProximityTrigger, 1, v); break;
        case 2: xSize = scriptparam::Scalar(kProximityTrigger, 2, v); break;
        case 3: ySize = scriptparam::Scalar(kProximityTrigger, 3, v); break;
        case 4: zSize = scriptparam::Scalar(kProximityTrigger, 4, v); break;
        case 5: m_centreOffset = scriptparam::Vector(v); break;
        case 6: m_self = scriptparam::Int(kProximityTrigger, 6, v) != 0; break;
        case 7: m_excluded = scriptparam::Ids(v); break;
        default: break;
        }
    });
    if (type == CBoundingVolumeDesc::kSphere) {
        // A sphere sits on the owner: the centre offset is kept but not applied.
        CBoundingSphereDesc desc;
        desc.position = owner.GetPosition();
        desc.Radius() = radius;
        m_volume = std::make_unique<CBoundingSphere>();
        return m_volume->Build(desc);
    }
    // A box takes no exclusions; its first size is the one along the owner's forward.
    m_excluded.clear();
    CBoundingBoxDesc desc;
    desc.position = owner.GetPosition();
    desc.size[0] = zSize;
    desc.size[1] = ySize;
    desc.size[2] = xSize;
    m_volume = std::make_unique<CBoundingBox>();
    m_volume->Build(desc);
    m_volume->SetOrientation(CVector(-1.0f, 0.0f, 0.0f), CVector(0.0f, 1.0f, 0.0f));
    m_volume->SetCentreOffset(m_centreOffset);
    return true;
}

// The volume is moved and turned with the owner before the query. Emptying m_found first means a
// call that finds nothing leaves no old pointers for GetTriggerObjects.
bool CProximityTrigger::IsSatisfied() {
    m_found.clear();
    if (!m_volume) return false;
    m_volume->SetPosition(m_owner->GetPosition());
    m_volume->SetOrientation(m_owner->GetForward(), CVector(0.0f, 1.0f, 0.0f));
    m_world->GetObjectsInVolume(*m_owner, *m_volume, m_found);
    return !m_found.empty();
}

// The exclusions filter this list, not IsSatisfied: if the one object inside has an excluded id
// and m_self is off, the trigger holds but passes on an empty list.
void CProximityTrigger::GetTriggerObjects(std::vector<CWorldObject*>& out) {
    if (m_self) {
        out.assign(1, m_owner);
        return;
    }
    out.clear();
    for (CWorldObject* o : m_found) {
        const uint32_t id = uint32_t(o->GetAssetId());
        if (std::find(m_excluded.begin(), m_excluded.end(), id) == m_excluded.end()) out.push_back(o);
    }
}

// ---- random timer -------------------------------------------------------------------------

bool CRandomTimedTrigger::IsSatisfied() {
    // m_wait starts at 0, so the first call after some time has passed fires. The next wait is a
    // random part of m_maxWait: 4000 with a draw of 0.5 gives 2000 ms.
    if (m_elapsed <= m_wait) return false;
    m_wait = unsigned(RandomUnit() * float(m_maxWait));
    m_elapsed = 0;
    return true;
}
