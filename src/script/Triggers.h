#pragma once
// The condition half of a script event. An event makes one trigger per trigger item, updates it
// every update, asks it whether it holds (asking a pulse or a button use consumes it) and, when
// all of its triggers hold, collects from each the objects its effects act on.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/ScriptParser.h"

class CBoundingVolume;
class CScriptWorld;
class CWorldObject;

class CTrigger {
public:
    CTrigger();
    virtual ~CTrigger();
    CTrigger(const CTrigger&) = delete;
    CTrigger& operator=(const CTrigger&) = delete;

    // The base part stores the owner and the world; each class reads its parameters (the last
    // of an index written twice wins, clamped into the keyword's range). False: dropped.
    virtual bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world);
    virtual bool IsSatisfied() = 0;
    virtual void Update(unsigned dtMs) { (void)dtMs; }
    // The objects the effects act on: the owner.
    virtual void GetTriggerObjects(std::vector<CWorldObject*>& out);

    CWorldObject* GetOwner() const { return m_owner; }
    bool IsInitialised() const { return m_initialised; }
    static int LiveCount();

protected:
    CWorldObject* m_owner = nullptr;
    CScriptWorld* m_world = nullptr;
    std::vector<uint32_t> m_objectIds;  // used by no trigger
    bool m_initialised = false;
};

class CAlwaysTrigger : public CTrigger {
public:
    bool IsSatisfied() override { return true; }
};

class CActionButtonTrigger : public CTrigger {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    bool IsSatisfied() override;
    void Update(unsigned dtMs) override { m_sinceLast += dtMs; }

private:
    int m_limit = 0;
    int m_uses = 0;
    unsigned m_rearmMs = 500;
    unsigned m_sinceLast = 0;
};

class CPulseTimedTrigger : public CTrigger {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    bool IsSatisfied() override;
    void Update(unsigned dtMs) override;

private:
    int m_elapsed = 0;
    int m_period = 1000;  // "TimeLimit" left out: the keyword's default
    int m_spread = 1000;  // "TimeVar" left out: likewise
    int m_interval = 0;
    bool m_pending = false;
};

class CToggleTimedTrigger : public CTrigger {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    bool IsSatisfied() override { return m_on; }
    void Update(unsigned dtMs) override;

private:
    unsigned m_elapsed = 0;
    unsigned m_onTime = 0;
    unsigned m_offTime = 0;
    bool m_on = false;
};

class CVelocityTrigger : public CTrigger {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    bool IsSatisfied() override;

private:
    float m_min = 0.0f;
    float m_max = 0.0f;
};

class CProximityTrigger : public CTrigger {
public:
    CProximityTrigger();
    ~CProximityTrigger() override;
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    bool IsSatisfied() override;
    void GetTriggerObjects(std::vector<CWorldObject*>& out) override;
    const CBoundingVolume* GetVolume() const { return m_volume.get(); }

private:
    std::unique_ptr<CBoundingVolume> m_volume;
    std::vector<CWorldObject*> m_found;
    CVector m_centreOffset;
    bool m_self = true;
    std::vector<uint32_t> m_excluded;
};

// A timer that fires after a random wait; no keyword makes one, so it has no reading of its own.
class CRandomTimedTrigger : public CTrigger {
public:
    bool IsSatisfied() override;
    void Update(unsigned dtMs) override { m_elapsed += dtMs; }

protected:
    unsigned m_elapsed = 0;
    unsigned m_maxWait = 0;
    unsigned m_wait = 0;
};

// Reading parameters the way every trigger and effect does: each value of a known index, in
// script order, clamped into the keyword's range (a parameter written twice escapes the
// parser's range check, so the reader clamps again).
namespace scriptparam {
// Calls the reader for every (index, value) of the item in order.
template <typename F>
void ForEach(const CScriptParser::ParamList& params, F&& f) {
    for (const auto& [index, value] : params)
        if (value) f(index, *value);
}
int32_t Int(int code, int index, const CDataParam& value);
float Scalar(int code, int index, const CDataParam& value);
CVector Vector(const CDataParam& value);
std::vector<uint32_t> Ids(const CDataParam& value);
}  // namespace scriptparam
