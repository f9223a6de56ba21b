#pragma once
// Script events at run time. Every world object owns one event controller: attached to the
// script of the object's type when the object is set up, it turns each parsed event into a
// live CEvent holding the triggers and effects its items name, and runs them on every update
// of the object. Events can also be added from a script file with a lifetime (by effects and
// ground splats); they start at the controller's next update and end by themselves.
#include <memory>
#include <vector>

#include "script/Effects.h"
#include "script/ScriptParser.h"
#include "script/Triggers.h"
#include "world/ObjectScripts.h"

class CScriptCache;
class CScriptWorld;
class CWorldObject;

class CEvent {
public:
    CEvent();
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Create(const CScriptParser::CParsedEvent& parsed, CWorldObject& owner, CScriptWorld& world,
                int durationMs, unsigned period);
    // The object of the item's code, initialised and kept when its Init says so; false only for a
    // code that makes nothing of its kind (a code without a class is skipped as a success).
    bool CreateTrigger(const CScriptParser::CParsedItem& item);
    bool CreateEffect(const CScriptParser::CParsedItem& item);
    void Update(unsigned dtMs);
    bool AllTriggersSatisfied();
    void Fire();
    void Reset();
    bool IsExpired() const { return m_expired; }
    bool IsCreated() const { return m_created; }
    const std::vector<std::unique_ptr<CTrigger>>& GetTriggers() const { return m_triggers; }
    const std::vector<std::unique_ptr<CEffect>>& GetEffects() const { return m_effects; }

    static int LiveCount();

private:
    bool m_created = false;
    std::vector<std::unique_ptr<CTrigger>> m_triggers;
    std::vector<std::unique_ptr<CEffect>> m_effects;
    CWorldObject* m_owner = nullptr;
    CScriptWorld* m_world = nullptr;
    unsigned m_period = 1;
    unsigned m_updateCounter = 0;
    unsigned m_elapsed = 0;
    int m_duration = 0;
    bool m_expired = false;
};

class CEventController : public CObjectScripts {
public:
    // The most events one controller runs (its own and added ones together). A script that adds
    // itself to its owner on every update would otherwise double its events each time.
    static constexpr int kMaxEvents = 64;
    // Objects whose type never runs events, whatever script it has.
    static bool IsExcludedAsset(int assetId);

    // Without a cache (no asset manager) an attached object gets no events.
    CEventController(CScriptCache* cache, CScriptWorld& world);
    ~CEventController() override;

    bool Attach(CWorldObject& object) override;
    void Update(unsigned dtMs) override;
    bool AddScriptEvents(int scriptFileId, int lifetimeMs) override;
    void Clear() override;

    bool IsEnabled() const { return m_enabled; }
    int GetEventCount() const { return m_eventCount; }
    const std::vector<std::unique_ptr<CEvent>>& GetEvents() const { return m_events; }
    std::size_t GetPendingCount() const { return m_pending.size(); }

    static int LiveCount();

private:
    CScriptCache* m_cache;
    CScriptWorld& m_world;
    std::vector<std::unique_ptr<CEvent>> m_events;
    std::vector<std::unique_ptr<CEvent>> m_pending;
    CWorldObject* m_owner = nullptr;
    bool m_enabled = false;
    int m_eventCount = 0;
};

// What the program installs as the world's script host while the script cache exists: every
// world object's controller reads that cache and acts on that world.
class CScriptRuntime : public CScriptHost {
public:
    CScriptRuntime(CScriptCache* cache, CScriptWorld& world) : m_cache(cache), m_world(world) {}
    std::unique_ptr<CObjectScripts> CreateEventController() override {
        return std::make_unique<CEventController>(m_cache, m_world);
    }

private:
    CScriptCache* m_cache;
    CScriptWorld& m_world;
};
