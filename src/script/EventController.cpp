#include "script/EventController.h"

#include "app/ErrorMan.h"
#include "script/CarEffects.h"
#include "script/ScriptCache.h"
#include "world/WorldObject.h"

namespace {

int g_liveEvents = 0;
int g_liveControllers = 0;

// The channel of script reports (it records nothing in this game).
constexpr int kScriptLog = 17;

std::unique_ptr<CTrigger> MakeTrigger(int code, bool& refused) {
    refused = false;
    switch (code) {
    case scriptcode::kAlwaysTrigger: return std::make_unique<CAlwaysTrigger>();
    case scriptcode::kPulsedTimerTrigger: return std::make_unique<CPulseTimedTrigger>();
    case scriptcode::kToggleTimerTrigger: return std::make_unique<CToggleTimedTrigger>();
    case scriptcode::kProximityTrigger: return std::make_unique<CProximityTrigger>();
    case scriptcode::kNoTrigger: return nullptr;
    case scriptcode::kVelocityTrigger: return std::make_unique<CVelocityTrigger>();
    case scriptcode::kActionButtonTrigger: return std::make_unique<CActionButtonTrigger>();
    default: refused = true; return nullptr;  // "PerformanceTrigger" has no class
    }
}

std::unique_ptr<CEffect> MakeEffect(int code, bool& refused) {
    refused = false;
    switch (code) {
    case scriptcode::kForceEffect: return std::make_unique<CForceEffect>();
    case scriptcode::kSoundEffect: return std::make_unique<CSoundEffect>();
    case scriptcode::kSpawnEffect: return std::make_unique<CSpawnEffect>();
    case scriptcode::kNoEffectA:
    case scriptcode::kNoEffectB: return nullptr;
    case scriptcode::kEventCreateEffect: return std::make_unique<CEventCreateEffect>();
    case scriptcode::kCarParamsEffect: return std::make_unique<CCarParamsEffect>();
    case scriptcode::kDestroyObjectEffect: return std::make_unique<CDestroyObjectEffect>();
    case scriptcode::kParticlesEffect: return std::make_unique<CParticleEffect>();
    case scriptcode::kCarSpinEffect: return std::make_unique<CCarSpinEffect>();
    case scriptcode::kCarRumbleEffect: return std::make_unique<CCarRumbleEffect>();
    case scriptcode::kCarPickupEffect: return std::make_unique<CCarPickupEffect>();
    case scriptcode::kCarOnTwoWheelsEffect: return std::make_unique<CCarOnTwoWheelsEffect>();
    case scriptcode::kCarCrazyEffect: return std::make_unique<CCarCrazyEffect>();
    case scriptcode::kCarBounceOffEffect: return std::make_unique<CCarBounceOffEffect>();
    default: refused = true; return nullptr;
    }
}

}  // namespace

// ---- event --------------------------------------------------------------------------------

CEvent::CEvent() { ++g_liveEvents; }

CEvent::~CEvent() {
    Reset();
    --g_liveEvents;
}

int CEvent::LiveCount() { return g_liveEvents; }

void CEvent::Create(const CScriptParser::CParsedEvent& parsed, CWorldObject& owner, CScriptWorld& world,
                    int durationMs, unsigned period) {
    m_owner = &owner;
    m_world = &world;
    m_duration = durationMs;
    m_period = period;
    for (const CScriptParser::CParsedItem& item : parsed.triggers) CreateTrigger(item);
    for (const CScriptParser::CParsedItem& item : parsed.effects) CreateEffect(item);
    m_created = true;
}

bool CEvent::CreateTrigger(const CScriptParser::CParsedItem& item) {
    bool refused = false;
    std::unique_ptr<CTrigger> trigger = MakeTrigger(item.code, refused);
    if (refused) return false;
    if (trigger && trigger->Init(item.params, *m_owner, *m_world)) m_triggers.push_back(std::move(trigger));
    return true;
}

bool CEvent::CreateEffect(const CScriptParser::CParsedItem& item) {
    bool refused = false;
    std::unique_ptr<CEffect> effect = MakeEffect(item.code, refused);
    if (refused) return false;
    if (effect && effect->Init(item.params, *m_owner, *m_world)) m_effects.push_back(std::move(effect));
    return true;
}

void CEvent::Update(unsigned dtMs) {
    if (m_duration > 0) {
        m_elapsed += dtMs;
        // Still runs this update once more.
        if (m_elapsed > unsigned(m_duration)) m_expired = true;
    }
    for (auto& trigger : m_triggers) trigger->Update(dtMs);
    for (auto& effect : m_effects) effect->Update(int(dtMs));
    if (++m_updateCounter < m_period) return;
    m_updateCounter = 0;
    if (AllTriggersSatisfied()) Fire();
}

bool CEvent::AllTriggersSatisfied() {
    if (m_triggers.empty()) return false;
    // In order, stopping at the first that does not hold: a pulse or a button use asked before
    // is consumed all the same, so the order of the triggers in a script matters.
    for (auto& trigger : m_triggers)
        if (!trigger->IsSatisfied()) return false;
    return true;
}

void CEvent::Fire() {
    std::vector<CWorldObject*> subjects;
    std::vector<CWorldObject*> objects;
    for (auto& trigger : m_triggers) {
        trigger->GetTriggerObjects(objects);
        subjects.insert(subjects.end(), objects.begin(), objects.end());
    }
    for (auto& effect : m_effects) effect->Execute(subjects);
}

void CEvent::Reset() {
    m_triggers.clear();
    for (auto& effect : m_effects) effect->Stop();
    m_effects.clear();
    m_created = false;
}

// ---- controller ---------------------------------------------------------------------------

bool CEventController::IsExcludedAsset(int assetId) {
    return assetId == 15224 || assetId == 16224 || assetId == 17224 || assetId == 18224;
}

CEventController::CEventController(CScriptCache* cache, CScriptWorld& world)
    : m_cache(cache), m_world(world) {
    ++g_liveControllers;
}

CEventController::~CEventController() {
    Clear();
    --g_liveControllers;
}

int CEventController::LiveCount() { return g_liveControllers; }

bool CEventController::Attach(CWorldObject& object) {
    m_owner = &object;
    if (IsExcludedAsset(object.GetAssetId())) return true;
    if (!m_cache) return false;
    const CScriptCache::Events* events = m_cache->GetScript(object.GetAssetId());
    bool result = false;
    if (events && !events->empty()) {
        for (const CScriptParser::CParsedEvent& parsed : *events) {
            if (int(m_events.size()) >= kMaxEvents) break;
            auto event = std::make_unique<CEvent>();
            event->Create(parsed, object, m_world, 0, 1);
            m_events.push_back(std::move(event));
        }
        m_eventCount = int(m_events.size());
        result = true;
    }
    m_enabled = true;
    return result;
}

bool CEventController::AddScriptEvents(int scriptFileId, int lifetimeMs) {
    if (!m_cache || !m_owner) return false;
    const CScriptCache::Events* events = m_cache->GetScriptByFileId(scriptFileId);
    if (!events) return false;
    for (const CScriptParser::CParsedEvent& parsed : *events) {
        if (m_eventCount >= kMaxEvents) {
            CErrorMan::Log(nullptr, kScriptLog, "Too many script events on one object: added events dropped");
            break;
        }
        auto event = std::make_unique<CEvent>();
        event->Create(parsed, *m_owner, m_world, lifetimeMs, 1);
        m_pending.push_back(std::move(event));
        ++m_eventCount;
    }
    return true;
}

void CEventController::Update(unsigned dtMs) {
    if (!m_enabled) return;
    for (auto& event : m_pending) m_events.push_back(std::move(event));
    m_pending.clear();
    // By index: an effect may add events to this controller while it runs (they wait in the
    // pending list), and the list of running events does not change under the loop.
    for (std::size_t i = 0; i < m_events.size(); ++i) m_events[i]->Update(dtMs);
    // Expired events go in one pass, in order.
    const std::size_t before = m_events.size();
    std::erase_if(m_events, [](const std::unique_ptr<CEvent>& e) {
        if (!e->IsExpired()) return false;
        e->Reset();
        return true;
    });
    m_eventCount -= int(before - m_events.size());
}

void CEventController::Clear() {
    for (auto& event : m_events) event->Reset();
    for (auto& event : m_pending) event->Reset();
    m_events.clear();
    m_pending.clear();
    m_eventCount = 0;
    m_enabled = false;
}
