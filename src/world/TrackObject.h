#pragma once
// A track piece: a world object on the grid with a footprint of cells, a rotation in quarter
// turns, an extent, a cost, lights and an ambient sound. Rotation r faces -z, -x, +z, +x for
// r = 0..3 and turns cell offsets and edge masks by r quarter turns.
#include <utility>
#include <vector>

#include "world/WorldObject.h"

class CTrackObject : public CWorldObject {
public:
    using Offset = std::pair<int, int>;  // (dx, dz)

    static constexpr int kLightSlots = 5;

    explicit CTrackObject(int assetId);
    ~CTrackObject() override;

    void Create() override;
    int GetTypeId() const override;
    // The world object's update, then the ambient sound once the first player's car is near.
    void Update(uint32_t dtMs) override;
    virtual void StuntHook() {}

    static int GetPieceIndex(int assetId);
    int GetPieceIndex() const { return GetPieceIndex(GetAssetId()); }
    // "(dx,dz)(dx,dz)..." of data 90; numbers are truncated, parsing stops at the first pair
    // that is not well formed. Empty or nothing read: the one cell (0, 0).
    static std::vector<Offset> ParseFootprint(const std::string& text);
    void GetFootprint(std::vector<Offset>& out) const { out = m_footprint; }
    const std::vector<Offset>& Footprint() const { return m_footprint; }
    void SetFootprint(std::vector<Offset> footprint) { m_footprint = std::move(footprint); }

    Offset RotateCellOffset(int dx, int dz) const { return RotateCellOffset(dx, dz, GetRotation()); }
    static Offset RotateCellOffset(int dx, int dz, int rotation);
    int RotateEdgeMask(int mask) const { return RotateEdgeMask(mask, GetRotation()); }
    static int RotateEdgeMask(int mask, int rotation);
    void SetRotation(int rotation);
    int GetRotation() const;

    // The palette slot (group 0) of every piece with a placement height, whatever its id.
    static constexpr int kRaisedPieceSlot = 11;
    bool HasPlacementHeight() const { return m_hasPlacementHeight; }
    float GetPlacementHeight() const { return m_placementHeight; }
    float GetCost() const { return m_cost; }
    CVector GetExtent() const { return m_extent; }
    CVector GetWorldExtent() const;
    int GetHelpTextId() const { return m_helpTextId; }
    int GetAmbientSoundId() const { return m_ambientSoundId; }
    bool GetRouteMark() const { return m_routeMark; }
    void SetRouteMark(bool on) { m_routeMark = on; }

    // The piece's slot for the route: group 0 track list (index 0 to 29), 1 special list (0 to
    // 14), 2 the editor's asset list; false (group 3, index -1) when it is none of them.
    bool GetPaletteSlot(int& group, int& index) const;
    static bool GetPaletteSlot(int assetId, bool hasPlacementHeight, int& group, int& index);

    // After the piece went onto the grid: a start piece of the theme removes every other one,
    // then the piece makes its lights.
    bool OnPlaced(int x, int z);

    // Up to five point lights (data 353 position, 354 colour, 355 radius), made in a race, or
    // always for the lamp pieces; the pieces around are relit.
    void CreateLights();
    bool IsAlwaysLit() const;
    int GetLightHandle(int slot) const { return slot >= 0 && slot < kLightSlots ? m_lights[slot] : -1; }
    float GetLightReach() const { return m_lightReach; }

private:
    float m_placementHeight = -1.0f;
    bool m_hasPlacementHeight = false;
    std::vector<Offset> m_footprint{{0, 0}};
    float m_cost = 0.0f;
    CVector m_extent;
    int m_ambientSoundId = -1;
    int m_helpTextId = -1;
    bool m_routeMark = false;
    int m_lights[kLightSlots] = {-1, -1, -1, -1, -1};
    float m_lightReach = 0.0f;
};
