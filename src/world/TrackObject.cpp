/*
 * Gives a grid piece its data, its facing and its lights. Create needs the world already set and
 * reads the footprint, extent, cost and sound from the asset data; OnPlaced belongs after position
 * and forward are final, because the lights are worked out from them. The rotation is not stored
 * as a number: it is read back from the forward vector, and the offset, mask and extent helpers
 * build on it. The destructor hands the lights back and relights the pieces around.
 */
#include "world/TrackObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "assets/PieceTables.h"
#include "platform/d3d.h"
#include "render/ZankMesh.h"
#include "world/Placement.h"
#include "world/RaceHost.h"
#include "world/WorldContent.h"
#include "world/WorldServices.h"

namespace {
constexpr int kFootprintData = 90;
constexpr int kPlacementHeightData = 91;
constexpr int kExtentData = 56;
constexpr int kAmbientSoundData = 386;
constexpr int kHelpTextData = 393;
constexpr int kEditorValuesAsset = 40027;
constexpr int kCostData = 406;
constexpr int kLightPositionData = 353;
constexpr int kLightColourData = 354;
constexpr int kLightRadiusData = 355;
}  // namespace

CTrackObject::CTrackObject(int assetId) : CWorldObject(assetId, -1, nullptr, -1) {}

// The lights go before the relighting, so the neighbours are lit without them. With no world the
// handles are just cleared.
CTrackObject::~CTrackObject() {
    CWorldContent* world = GetWorld();
    bool removed = false;
    for (int& handle : m_lights) {
        if (handle == -1) continue;
        if (world) world->Services().RemoveLight(handle);
        handle = -1;
        removed = true;
    }
    if (removed && world) world->RelightObjectsNear(GetPosition(), m_lightReach);
}

void CTrackObject::Update(uint32_t dtMs) {
    CWorldObject::Update(dtMs);
    CWorldContent* world = GetWorld();
    if (m_ambientSoundId == -1 || !world) return;
    CWorldServices& s = world->Services();
    const float hearing = s.GetSoundHearingDistance();
    for (CWorldObject* o : world->GetActiveObjectList()) {
        if (!o || !o->IsCar()) continue;
        // The sound controller plays a world sound once, and for the first player only.
        if ((o->GetPosition() - GetPosition()).Length() < hearing)
            s.PlayWorldObjectSound(m_ambientSoundId, GetPosition(), true, o->GetDriverSlot());
    }
}

bool CTrackObject::IsAlwaysLit() const {
    const int index = GetPieceIndex();
    return index == 72 || index == 93;
}

void CTrackObject::CreateLights() {
    CWorldContent* world = GetWorld();
    if (!world) return;
    CWorldServices& s = world->Services();
    m_lightReach = 0.0f;
    bool added = false;
    for (int i = 0; i < kLightSlots; ++i) {
        float radius = 0.0f, at[3], colour[3];
        if (!s.GetDataFloat(GetAssetId(), kLightRadiusData, radius, i) ||
            !s.GetDataVector(GetAssetId(), kLightPositionData, at, i) ||
            !s.GetDataVector(GetAssetId(), kLightColourData, colour, i))
            continue;
        const float range = radius * 2.5f;
        // Written as a negated test so that NaN is refused as well as zero and negative ranges.
        if (!(range > 0.0f) || !std::isfinite(range)) continue;
        const CVector local(at[0], at[1], at[2]);
        if (!std::isfinite(local.Length())) continue;
        // Reach runs from the piece's origin to the far edge of its furthest light: an offset of
        // 12 with radius 20 gives 12 + 50 = 62. It is kept even when the race test below makes no
        // light.
        m_lightReach = std::max(m_lightReach, local.Length() + range);
        QUVector place{at[0] + GetPosition().x, at[1] + GetPosition().y, at[2] + GetPosition().z};
        if (auto* mesh = dynamic_cast<CZankMesh*>(GetMesh())) mesh->TransformPoint(&place, local.ToQU());
        if (!RaceHost().IsRaceActive() && !IsAlwaysLit()) continue;
        pf::Light light;
        light.type = pf::D3DLIGHT_POINT;
        light.diffuse.r = colour[0] / 255.0f;
        light.diffuse.g = colour[1] / 255.0f;
        light.diffuse.b = colour[2] / 255.0f;
        light.diffuse.a = 0.0f;
        light.position = {place.x, place.y, place.z};
        light.range = range;
        light.attenuation0 = 1.0f;
        // Giving back the slot's earlier light lets CreateLights run again without piling lights
        // up.
        if (m_lights[i] != -1) s.RemoveLight(m_lights[i]);
        m_lights[i] = s.AddLight(light);
        added = added || m_lights[i] != -1;
    }
    if (added) world->RelightObjectsNear(GetPosition(), m_lightReach);
}

int CTrackObject::GetTypeId() const {
    const int id = GetAssetId();
    // A piece's mesh is the asset 200 below it.
    return id >= 15000 && id <= 19999 ? id - 200 : CWorldObject::GetTypeId();
}

// Takes the thousands of the range and 200 off an id: 17293 gives 93. Ids from 15001 to 15199 give
// negative numbers, so Create tests for >= 0 before using the index.
int CTrackObject::GetPieceIndex(int id) {
    if (id > 15000 && id < 16000) return id - 15200;
    if (id > 16000 && id < 17000) return id - 16200;
    if (id > 17000 && id < 18000) return id - 17200;
    if (id > 18000 && id < 19000) return id - 18200;
    return -1;
}

// "(0,0)(1.9,-1) (2,0)" gives (0, 0) and (1, -1): the space before the third pair is no opening
// bracket and ends the parse, and the pairs read so far are kept.
std::vector<CTrackObject::Offset> CTrackObject::ParseFootprint(const std::string& text) {
    std::vector<Offset> out;
    const char* p = text.c_str();
    for (;;) {
        if (*p != '(') break;
        char* end = nullptr;
        const double dx = std::strtod(p + 1, &end);
        if (end == p + 1 || *end != ',') break;
        const char* q = end + 1;
        const double dz = std::strtod(q, &end);
        if (end == q || *end != ')') break;
        // Offsets reach a few cells at most; anything else is no footprint of a grid piece.
        if (!(std::fabs(dx) < 64.0) || !(std::fabs(dz) < 64.0)) break;
        // The range test above has also stopped NaN and infinity, which have no defined conversion
        // to int.
        out.emplace_back(int(dx), int(dz));
        p = end + 1;
    }
    if (out.empty()) out.emplace_back(0, 0);
    return out;
}

// (2, 1) becomes (1, -2), (-2, -1) and (-1, 2) for rotations 1 to 3. Another value, such as the -1
// of a piece with no facing, collapses the offset to (0, 0).
CTrackObject::Offset CTrackObject::RotateCellOffset(int dx, int dz, int rotation) {
    switch (rotation) {
    case 0: return {dx, dz};
    case 1: return {dz, -dx};
    case 2: return {-dx, -dz};
    case 3: return {-dz, dx};
    default: return {0, 0};
    }
}

// Rotates the low four bits left, with the top ones wrapping round: mask 9 (1001) turned once is 3
// (0011). An unknown rotation returns the mask unturned, unlike RotateCellOffset.
int CTrackObject::RotateEdgeMask(int m, int rotation) {
    switch (rotation) {
    case 1: return ((m << 1) & 15) | ((m >> 3) & 1);
    case 2: return ((m << 2) & 15) | ((m >> 2) & 3);
    case 3: return ((m << 3) & 15) | ((m >> 1) & 7);
    default: return m & 15;
    }
}

void CTrackObject::SetRotation(int rotation) {
    static const CVector kFacing[4] = {{0, 0, -1}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    SetForward(rotation >= 0 && rotation <= 3 ? kFacing[rotation] : CVector());
}

// Only the signs count, with negative z tested first: a forward of (-0.5, 0, -0.5) reads as 0. A
// vector with x and z both zero gives -1.
int CTrackObject::GetRotation() const {
    const CVector f = GetForward();
    if (f.z < 0.0f) return 0;
    if (f.x < 0.0f) return 1;
    if (f.z > 0.0f) return 2;
    if (f.x > 0.0f) return 3;
    return -1;
}

CVector CTrackObject::GetWorldExtent() const {
    const int r = GetRotation();
    if (r == 1 || r == 3) return CVector(m_extent.z, m_extent.y, m_extent.x);
    return m_extent;
}

void CTrackObject::Create() {
    CWorldObject::Create();
    CWorldServices* s = GetWorld() ? &GetWorld()->Services() : nullptr;
    if (!s) return;
    m_footprint = ParseFootprint(s->GetDataString(GetAssetId(), kFootprintData));
    float height = -1.0f;
    if (s->GetDataFloat(GetAssetId(), kPlacementHeightData, height) && height != -1.0f) {
        m_placementHeight = height;
        m_hasPlacementHeight = true;
    }
    float v[3] = {};
    s->GetDataVector(GetAssetId(), kExtentData, v);
    m_extent.Set(v[0], v[1], v[2]);
    int32_t sound = -1, help = -1;
    if (s->GetDataInt(GetAssetId(), kAmbientSoundData, sound)) m_ambientSoundId = sound;
    if (s->GetDataInt(GetAssetId(), kHelpTextData, help)) m_helpTextId = help;
    float cost = 0.0f;
    // The cost comes from one shared asset by piece index, so pieces 15242 and 16242 both read
    // entry 42. Negative and NaN costs become 0.
    if (GetPieceIndex() >= 0 && s->GetDataFloat(kEditorValuesAsset, kCostData, cost, GetPieceIndex()))
        m_cost = cost > 0.0f ? cost : 0.0f;
    // No sample is ever asked for that the resource table cannot find.
    if (m_ambientSoundId != -1 && !s->HasAssetPath(m_ambientSoundId)) m_ambientSoundId = -1;
    // These two pieces take a fixed sound whatever their data held, so this must come after the
    // data is read.
    if (GetAssetId() == 15242) m_ambientSoundId = 55006;
    if (GetAssetId() == 15241) m_ambientSoundId = 55011;
    // Runs last so that the two ids are silenced however they were set; -1 makes Update skip the
    // sound.
    if (m_ambientSoundId == 55012 || m_ambientSoundId == 55009) m_ambientSoundId = -1;
}

// The cell coordinates are unused: the lights are placed from the object's own position.
bool CTrackObject::OnPlaced(int /*x*/, int /*z*/) {
    CWorldContent* world = GetWorld();
    if (world && GetAssetId() == CPieceTables::GetStartPieceId(world->Services().GetWorldTheme()))
        RemoveOtherStartPieces(*world, *this);
    CreateLights();
    return true;
}

bool CTrackObject::GetPaletteSlot(int& group, int& index) const {
    return GetPaletteSlot(GetAssetId(), m_hasPlacementHeight, group, index);
}

// Searches the special, track and object lists in that order and takes the first match. A
// placement height settles it before the id is looked at, so such a piece shares slot 11 with
// theme base + 292.
bool CTrackObject::GetPaletteSlot(int id, bool hasPlacementHeight, int& group, int& index) {
    if (hasPlacementHeight) {
        group = CPieceTables::kTrackGroup;
        index = kRaisedPieceSlot;
        return true;
    }
    static const int kSpecial[15] = {240, 241, 242, 243, 244, 245, 247, 246,
                                     248, 249, 250, 251, 252, 277, 255};
    static const int kTrack[30] = {-1,  201, 202, 203, 204, -1,  206, 211, 208, 209, 212, 292, 220, 218, 221,
                                   224, 223, 219, 229, 217, 225, 226, 227, 228, 222, 207, 216, 293, 233, 235};
    // Indexed by the theme constant, not by the place in the search order. These ids fill track
    // slot 5 and the start piece fills slot 0, the two places where kTrack holds -1.
    static const int kLegacy[4] = {1114, 2123, 4121, 3103};
    // Rows in the order jungle, ice, desert, city.
    for (int t : {theme::kJungle, theme::kIce, theme::kDesert, theme::kCity}) {
        const int base = CPieceTables::GetThemeBase(t);
        for (int i = 0; i < 15; ++i)
            if (id == base + kSpecial[i]) {
                group = CPieceTables::kSpecialGroup;
                index = i;
                return true;
            }
    }
    for (int t : {theme::kJungle, theme::kIce, theme::kDesert, theme::kCity}) {
        const int base = CPieceTables::GetThemeBase(t);
        for (int i = 0; i < 30; ++i) {
            const int entry = i == 0   ? CPieceTables::GetStartPieceId(t)
                              : i == 5 ? kLegacy[t]
                                       : base + kTrack[i];
            if (id == entry) {
                group = CPieceTables::kTrackGroup;
                index = i;
                return true;
            }
        }
    }
    for (int t = 0; t < theme::kCount; ++t)
        for (int j = 0; j < 15; ++j)
            if (id == CPieceTables::GetPaletteGroupEntry(CPieceTables::kObjectGroup, t, j)) {
                group = CPieceTables::kObjectGroup;
                index = j;
                return true;
            }
    group = CPieceTables::kNoGroup;
    index = -1;
    return false;
}
