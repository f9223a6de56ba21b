#pragma once
// The world factory's object classes by factory type (the asset's object kind mapped by
// CAssetMan::GetWorldObjectType). The classes live in several layers (world objects, track
// pieces and pickups here; cars and the jam truck in vehicle), so the factory does not name
// them: each layer hands the program its types, which registers them when the world managers
// are created and clears them when they are destroyed. A type nobody registered yields no object.
#include <array>

class CWorldObject;

class CWorldObjectType {
public:
    virtual ~CWorldObjectType() = default;
    // A new object from the asset id and the factory's parameter (a lifetime in ms, a pickup type,
    // or unused, by type), before its Create; null when it cannot be made.
    virtual CWorldObject* Make(int assetId, int parameter) { (void)assetId; (void)parameter; return nullptr; }
    // Physically simulated: the factory appends it to the active list.
    virtual bool IsActive() const { return false; }
    // A car: the factory gives it the lowest free car slot.
    virtual bool TakesCarSlot() const { return false; }
};

class CWorldObjectTypes {
public:
    static constexpr int kTypeCount = 24;  // factory types 0 to 23

    // The caller keeps ownership; null (or a type out of range) removes nothing else.
    void Register(int type, CWorldObjectType* objectType)
    {
        if (type >= 0 && type < kTypeCount)
            m_types[type] = objectType;
    }
    // The registered type, or one that makes nothing.
    CWorldObjectType& Find(int type)
    {
        CWorldObjectType* found = type >= 0 && type < kTypeCount ? m_types[type] : nullptr;
        return found ? *found : m_nothing;
    }
    void Clear() { m_types.fill(nullptr); }

private:
    std::array<CWorldObjectType*, kTypeCount> m_types{};
    CWorldObjectType m_nothing;
};

inline CWorldObjectTypes& WorldObjectTypes()
{
    static CWorldObjectTypes types;
    return types;
}
