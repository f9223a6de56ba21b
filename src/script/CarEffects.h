#pragma once
// Script effects on cars: handling factors, spin, rumble, pickups, two wheels or turntable,
// crazy driving or invisibility, and bouncing off. They only start the car's own timed effects;
// the car keeps their state and ends them. Some act on the script's owner, which must then be a
// car; the others on the cars among the subjects other than the owner.
#include <vector>

#include "script/Effects.h"
#include "world/PickupType.h"

class CCarParamsEffect : public CEffect {
public:
    // The smallest size of a factor: a car's handling multiplied by less is lost for good, as
    // the car undoes a factor by dividing by it.
    static constexpr float kSmallestFactor = 1e-3f;

    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;
    const float* GetFactors() const { return m_factors; }

private:
    float m_factors[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // left out: unchanged
    int m_lifetime = 0;
};

class CCarSpinEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    CVector m_axis;  // (0, 0, 0): no axis, no spin
    int m_time = 0;
    float m_angle = 0.0f;
};

class CCarRumbleEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    float m_intensity = 0.0f;
    float m_time = 1000.0f;
};

class CCarPickupEffect : public CEffect {
public:
    // Pickup types a car knows; anything else hands over nothing.
    static constexpr int kLastPickupType = kPickupMudDropper;

    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_time = 1000;
    int m_type = -1;  // left out: no pickup
};

class CCarOnTwoWheelsEffect : public CEffect {
public:
    // The script's first parameter: which trick the car does.
    static constexpr int kTurnTable = 0, kOnTwoWheels = 1;

    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_type = kTurnTable;
    int m_time = 1000;
};

class CCarCrazyEffect : public CEffect {
public:
    // "Type"; any other value does nothing.
    enum ECrazyType : int {
        kInvisibleOrCrazy = 0,  // by an even draw, a hidden body, else crazy steering and handling
        kInvisible = 1,
        kCrazySteering = 2,
    };
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;

private:
    int m_type = kInvisibleOrCrazy;
    int m_time = 10000;
};

class CCarBounceOffEffect : public CEffect {
public:
    bool Init(const CScriptParser::ParamList& params, CWorldObject& owner, CScriptWorld& world) override;
    void Execute(const std::vector<CWorldObject*>& subjects) override;
    void Update(int dtMs) override;

private:
    // Speed over top speed; 0 for a car without a top speed.
    float Ratio(CWorldObject& car, const CVector& velocity) const;

    std::vector<CWorldObject*> m_bounced;
    float m_factor = 1.0f;
};
