/*
 * Builds records of world objects, active objects, cars and campaigns from the numbered items of
 * an asset's data. A request reads the asset's kind, picks the record class, loads the record once
 * and returns the stored one from then on. Loading is layered: a car first loads as an active
 * object, which first loads as a world object. A missing object item leaves its member as it was,
 * while one bad item refuses a whole campaign. Tables turn car ratings into driving values, which
 * tyres and scale factors change afterwards. A campaign node can fill a race set-up with drivers
 * and a track.
 */
#include "assets/ObjectAssets.h"

#include <cmath>
#include <cstring>

#include "app/RaceSetup.h"
#include "app/ScreenWorlds.h"
#include "assets/AssetHost.h"
#include "assets/AssetMan.h"
#include "assets/FileSaver.h"
#include "assets/ObjectData.h"
#include "assets/TextureCache.h"

namespace {

// Base constructors run too, so one live car adds one to all three counters.
int g_worldObjectAssets = 0;
int g_awoAssets = 0;
int g_carAssets = 0;

// Reads into a local first and copies on success, so a missing item leaves the caller's value,
// usually a member's default, untouched. The other readers below keep the same rule.
void ReadVector(IObjectData& data, int asset, int id, float out[3], int index = 0) {
    float v[3];
    if (data.GetDataVector(asset, id, v, index)) std::memcpy(out, v, sizeof v);
}
// The scale applies to a value that was read; a default that stays in place is not scaled.
void ReadFloat(IObjectData& data, int asset, int id, float& out, float scale = 1.0f, int index = 0) {
    float v = 0;
    if (data.GetDataFloat(asset, id, v, index)) out = v * scale;
}
void ReadInt(IObjectData& data, int asset, int id, int& out, int index = 0) {
    int32_t v = 0;
    if (data.GetDataInt(asset, id, v, index)) out = v;
}
void ReadString(IObjectData& data, int asset, int id, std::string& out) {
    char buffer[1024];
    if (data.GetDataString(asset, id, buffer, sizeof buffer)) {
        // Forces an end on the text whatever the read left there, so at most 1023 characters are
        // kept.
        buffer[sizeof buffer - 1] = 0;
        out = buffer;
    }
}

// Rating tables of the six driving parameters (drive, brake, steering, top speed, grip, slide).
constexpr float kRatingTables[6][7] = {
    {65, 70, 75, 80, 85, 90, 95},        {80, 80, 80, 80, 80, 80, 80},
    {145, 150, 155, 160, 165, 170, 175}, {260, 265, 270, 275, 280, 285, 290},
    {50, 60, 70, 80, 90, 100, 110},      {9.2f, 9.55f, 9.9f, 10.25f, 10.6f, 10.95f, 11.3f},
};
// A driving value is its table entry times the scale of the same row: the first drive entry gives
// 65 * 0.0015 = 0.0975.
constexpr float kRatingScales[6] = {0.0015f, 0.00034f, 0.0006f, 0.0088f, 0.025f, 1.1f};
// Data ids of the ratings, in the order of the tables.
constexpr int kRatingIds[6] = {377, 378, 381, 379, 382, 380};

}  // namespace

// ---- world objects ---------------------------------------------------------------------------

CWorldObjectAsset::CWorldObjectAsset() { ++g_worldObjectAssets; }
CWorldObjectAsset::~CWorldObjectAsset() { --g_worldObjectAssets; }
int CWorldObjectAsset::LiveCount() { return g_worldObjectAssets; }

// Missing items are no failure, so this returns true for any asset. Nothing is reset first:
// loading again keeps old values where the new data has none.
bool CWorldObjectAsset::Load(IObjectData& data, int assetId) {
    m_assetId = assetId;
    ReadInt(data, assetId, 50, m_meshId);
    ReadVector(data, assetId, 51, m_offset);
    ReadVector(data, assetId, 53, m_rotation);
    ReadVector(data, assetId, 52, m_scale);
    ReadString(data, assetId, 62, m_name2);
    ReadString(data, assetId, 61, m_name);
    data.GetScriptText(assetId, m_script);
    for (int i = 0; i < kVolumes; ++i) {
        SVolumeDescriptor& v = m_volumes[i];
        int32_t kind = SVolumeDescriptor::kNone;
        // Slots are independent, so a gap does not end the loop: volumes may stand in slots 0 and
        // 2 with none in slot 1.
        if (!data.GetDataInt(assetId, 240, kind, i) || kind == SVolumeDescriptor::kNone) {
            v.kind = SVolumeDescriptor::kNone;
            continue;
        }
        v.kind = kind;
        ReadVector(data, assetId, 241, v.position, i);
        ReadVector(data, assetId, 242, v.centreOffset, i);
        ReadFloat(data, assetId, 243, v.size[0], 1.0f, i);
        ReadFloat(data, assetId, 244, v.size[1], 1.0f, i);
        ReadFloat(data, assetId, 245, v.size[2], 1.0f, i);
    }
    m_loaded = true;
    return true;
}

// Counts the used slots and is no upper bound for an index: with slots 0 and 2 in use it returns
// 2, though the second volume has index 2.
int CWorldObjectAsset::GetBoundingVolumeCount() const {
    int n = 0;
    for (const SVolumeDescriptor& v : m_volumes)
        if (v.kind != SVolumeDescriptor::kNone) ++n;
    return n;
}

// An index out of range yields a default descriptor instead of a failure.
void CWorldObjectAsset::GetBoundingVolume(int i, SVolumeDescriptor& out) const {
    out = (i >= 0 && i < kVolumes) ? m_volumes[i] : SVolumeDescriptor();
}

// ---- active objects --------------------------------------------------------------------------

CAWOAsset::CAWOAsset() { ++g_awoAssets; }
CAWOAsset::~CAWOAsset() { --g_awoAssets; }
int CAWOAsset::LiveCount() { return g_awoAssets; }

// Converts stored numbers to the units the physics works with: a mass of 150 becomes 1.5 and a
// ground friction of 100 becomes 0.018.
void ReadActivePhysics(IObjectData& data, int assetId, SActivePhysics& v) {
    ReadFloat(data, assetId, 70, v.mass, 0.01f);
    ReadFloat(data, assetId, 71, v.unread71, 0.01f);
    ReadFloat(data, assetId, 72, v.unread72);
    ReadFloat(data, assetId, 73, v.stepHeight);
    ReadFloat(data, assetId, 80, v.groundFriction, 0.00018f);
    ReadFloat(data, assetId, 81, v.value81);
    ReadFloat(data, assetId, 82, v.value82);
    ReadFloat(data, assetId, 84, v.spring);
    // Goes through a local vector so that the factor touches only gravity that was really read:
    // -10 becomes -1.6, while a default stays as it is.
    float g[3];
    if (data.GetDataVector(assetId, 83, g))
        for (int k = 0; k < 3; ++k) v.gravity[k] = g[k] * 0.16f;
    // The contacts are kept in the order of their data ids, 75 to 79; GetContactPointPosition
    // translates its own numbering into this one.
    for (int i = 0; i < 5; ++i) ReadVector(data, assetId, 75 + i, v.contacts[i]);
    ReadInt(data, assetId, 74, v.contactCount);
    ReadInt(data, assetId, 85, v.contactNet);
}

bool CAWOAsset::Load(IObjectData& data, int assetId) {
    CWorldObjectAsset::Load(data, assetId);
    ReadActivePhysics(data, assetId, m_physics);
    return IsLoaded();
}

void CAWOAsset::GetContactPointPosition(float out[3], int i) const {
    // Point 0 is the centre, then the two rear points, then the two front ones.
    static constexpr int kSlot[5] = {0, 3, 4, 1, 2};  // data id - 75
    if (i < 0 || i > 4) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    // Point 1, for example, is slot 3, which was read from data id 78.
    std::memcpy(out, m_physics.contacts[kSlot[i]], sizeof m_physics.contacts[0]);
}

// ---- cars ------------------------------------------------------------------------------------

CCarAsset::CCarAsset() { ++g_carAssets; }
CCarAsset::~CCarAsset() { --g_carAssets; }
int CCarAsset::LiveCount() { return g_carAssets; }

// Asked anew on each call, so one and the same car record gives race wheels on one screen and
// workshop wheels on another.
bool CCarAsset::IsOutsideWorkshop() { return AssetHost().GetScreenWorldType() != WORLD_TYPE_WORKSHOP; }

float CCarAsset::RatingTableValue(int parameter, float rating, int shift) {
    if (parameter < 0 || parameter > 5) return 0.0f;
    // The tyre shift moves the rating itself, which is then truncated toward zero: a rating of
    // -0.5 on soft tyres reads entry 0, as a negative rating does. A rating past the table's end
    // stays on its last entry. NaN counts as 0.
    const float shifted = rating + float(shift);
    // The upper limit is applied before the conversion, since a float too large for an int has no
    // defined result. A top speed rating of 3.7 with shift 1 becomes 4.7, reads entry 4 and gives
    // 280 * 0.0088 = 2.464. NaN fails the comparison and so takes entry 0.
    const int entry = (shifted > 0.0f) ? int(std::fmin(shifted, 6.0f)) : 0;
    return kRatingTables[parameter][entry] * kRatingScales[parameter];
}

bool CCarAsset::Load(IObjectData& data, int assetId) {
    CAWOAsset::Load(data, assetId);
    ReadInt(data, assetId, 11, m_workshopValue);
    ReadInt(data, assetId, 50, m_meshId2);
    ReadInt(data, assetId, 13, m_wheelMesh[0]);
    ReadInt(data, assetId, 14, m_wheelMesh[1]);
    ReadInt(data, assetId, 47, m_raceWheelMesh[0]);
    ReadInt(data, assetId, 48, m_raceWheelMesh[1]);
    ReadInt(data, assetId, 12, m_body);
    ReadInt(data, assetId, 49, m_skinAsset);
    for (int i = 0; i < 4; ++i) {
        ReadVector(data, assetId, 15 + i, m_wheel[i]);
        ReadVector(data, assetId, 43 + i, m_raceWheel[i]);
    }
    // One item fills both members. Reload puts back the kept one alone, so m_skin returns to the
    // value in the data.
    ReadInt(data, assetId, 19, m_skinKept);
    ReadInt(data, assetId, 19, m_skin);
    ReadInt(data, assetId, 20, m_tyreType);
    // The ids are not in rising order: they follow the rows of the rating tables, so that one
    // index serves the id, the rating and the table.
    for (int p = 0; p < 6; ++p) ReadFloat(data, assetId, kRatingIds[p], m_ratings[p]);
    // These values are computed without a tyre shift, even though the tyre type has been read
    // above; SetTyreType applies the shift.
    m_drive = RatingTableValue(0, m_ratings[0]);
    m_brake = RatingTableValue(1, m_ratings[1]);
    m_steering = RatingTableValue(2, m_ratings[2]);
    m_topSpeed = RatingTableValue(3, m_ratings[3]);
    m_grip = RatingTableValue(4, m_ratings[4]);
    m_slide = RatingTableValue(5, m_ratings[5]);
    ReadFloat(data, assetId, 8, m_bodyTilt, 0.7f);
    ReadFloat(data, assetId, 9, m_wheelTravel);
    ReadInt(data, assetId, 57, m_sound57);
    ReadInt(data, assetId, 59, m_sound59);
    ReadFloat(data, assetId, 405, m_maxPitch);
    ReadInt(data, assetId, 58, m_value58);
    ReadInt(data, assetId, 60, m_value60);
    // Has to follow the table lookup, which would otherwise replace the fixed speed.
    if (assetId == kJamTruck) m_topSpeed = 0.5f;
    return IsLoaded();
}

// Reads the data again but carries the kept skin and the tyre type over. The six driving values
// come back plain, without the tyre shift and without factors from ScaleParameters.
bool CCarAsset::Reload(IObjectData& data, int assetId) {
    const int skin = m_skinKept;
    const int tyre = m_tyreType;
    const bool loaded = Load(data, assetId);
    m_skinKept = skin;
    m_tyreType = tyre;
    return loaded;
}

// Copies three floats, 12 bytes, so the caller's array must hold them. The four wheel getters
// differ only in the index.
void CCarAsset::GetWheel1Position(float out[3]) const {
    std::memcpy(out, IsOutsideWorkshop() ? m_raceWheel[0] : m_wheel[0], 12);
}
void CCarAsset::GetWheel2Position(float out[3]) const {
    std::memcpy(out, IsOutsideWorkshop() ? m_raceWheel[1] : m_wheel[1], 12);
}
void CCarAsset::GetWheel3Position(float out[3]) const {
    std::memcpy(out, IsOutsideWorkshop() ? m_raceWheel[2] : m_wheel[2], 12);
}
void CCarAsset::GetWheel4Position(float out[3]) const {
    std::memcpy(out, IsOutsideWorkshop() ? m_raceWheel[3] : m_wheel[3], 12);
}
int CCarAsset::GetWheelMesh12() const { return IsOutsideWorkshop() ? m_raceWheelMesh[0] : m_wheelMesh[0]; }
int CCarAsset::GetWheelMesh34() const { return IsOutsideWorkshop() ? m_raceWheelMesh[1] : m_wheelMesh[1]; }
// The data's value counts in the workshop only; on other screens it reads as 0.
int CCarAsset::GetWorkshopValue() const { return IsOutsideWorkshop() ? 0 : m_workshopValue; }

// Multiplies the current values, so calls add up: 0.5 applied twice leaves a quarter. SetTyreType
// computes top speed, grip and slide afresh and drops their factors, so the tyres have to be set
// before this call.
void CCarAsset::ScaleParameters(float drive, float brake, float steering, float groundFriction, float grip,
                                float topSpeed, float slide) {
    m_drive *= drive;
    m_brake *= brake;
    m_steering *= steering;
    m_physics.groundFriction *= groundFriction;
    m_grip *= grip;
    m_topSpeed *= topSpeed;
    m_slide *= slide;
}

int CCarAsset::GetTyreShift() const {
    return m_tyreType == kTyreSpeed ? 1 : (m_tyreType == kTyreGrip ? -1 : 0);
}

int CCarAsset::TyreForTheme(int theme) {
    return theme == theme::kIce ? kTyreGrip : theme == theme::kCity ? kTyreSpeed : kTyreStandard;
}

// One shift works in opposite directions. With all three ratings at 3, speed tyres read top speed
// entry 4 (2.464) but entry 2 of grip (1.75) and slide (10.89). It starts from the raw ratings
// each time, so repeated changes do not pile up.
void CCarAsset::SetTyreType(int type) {
    m_tyreType = type;
    const int s = GetTyreShift();
    m_topSpeed = RatingTableValue(3, m_ratings[3], s);
    m_grip = RatingTableValue(4, m_ratings[4], -s);
    m_slide = RatingTableValue(5, m_ratings[5], -s);
}

// Works from the rating with index 5, the slide row. A rating of 3 on grip tyres shows as (3 + 1 +
// 4) / 10 = 0.8.
float CCarAsset::GetGripDisplayRating() const {
    return (m_ratings[5] - float(GetTyreShift()) + 4.0f) / 10.0f;
}
// Here the shift is added instead, so speed tyres raise this display by 0.1 and lower the grip
// display by as much.
float CCarAsset::GetSpeedDisplayRating() const {
    return (m_ratings[3] + float(GetTyreShift()) + 4.0f) / 10.0f;
}

// ---- campaign --------------------------------------------------------------------------------

CCampaignAsset::CCampaignAsset() = default;
CCampaignAsset::~CCampaignAsset() = default;

void CCampaignAsset::Clear() {
    m_loaded = false;
    m_count = 0;
    m_value = -1;
    m_nodes.clear();
}

// All or nothing: the old content is cleared first, and after any failure the campaign is empty. A
// count of 0 is valid and loads without nodes.
bool CCampaignAsset::Load(IObjectData& data, int assetId) {
    Clear();
    int32_t value = 0, count = 0;
    if (!data.GetDataInt(assetId, 280, value) || !data.GetDataInt(assetId, 281, count)) {
        Clear();
        return false;
    }
    m_value = value;
    // Eight strings of five names each: more nodes cannot be described.
    if (count < 0 || count > kMaxNodes) {
        Clear();
        return false;
    }
    m_count = count;
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        auto node = std::make_unique<CCampaignNode>();
        auto record = std::make_unique<SCampaignNodeRecord>();
        if (!ReadNode(data, assetId, i, *record) || !node->SetRecord(*record)) {
            ok = false;
            // A bad node does not end the loop; the remaining ones are still read, and the whole
            // list is dropped afterwards.
            continue;
        }
        m_nodes.push_back(std::move(node));
    }
    if (!ok) {
        Clear();
        return false;
    }
    m_loaded = true;
    return true;
}

// Names and letters are packed five to a string, while the numbers have one entry per node. Node 7
// takes the third quoted part of items 283 and 293, and index 7 of items 290, 291 and 307.
bool CCampaignAsset::ReadNode(IObjectData& data, int assetId, int i, SCampaignNodeRecord& record) {
    record = SCampaignNodeRecord();
    record.unlockCode = -1;
    if (i < 0 || i >= kMaxNodes) return false;
    char text[1024];
    if (!data.GetDataString(assetId, 282 + i / 5, text, sizeof text)) return false;
    text[sizeof text - 1] = 0;
    if (!GetQuotedString(i % 5, text, std::strlen(text), record.name, sizeof record.name)) return false;
    if (!data.GetDataString(assetId, 292 + i / 5, text, sizeof text)) return false;
    text[sizeof text - 1] = 0;
    char letters[256];
    if (!GetQuotedString(i % 5, text, std::strlen(text), letters, sizeof letters)) return false;
    record.letterFlags = LetterFlags(letters);
    int32_t v = 0;
    if (!data.GetDataInt(assetId, 290, v, i)) return false;
    record.raceFlags = v;
    if (!data.GetDataInt(assetId, 291, v, i)) return false;
    record.theme = v;
    if (!data.GetDataInt(assetId, 307, v, i)) return false;
    record.unlockCode = v;
    record.state = 0;
    return true;
}

// Copies the quoted part number n, counted from 0, and ignores text between the parts: for "a"
// "bc" and n = 1 it yields bc. There is no escape for a quote inside a part. A part without its
// closing quote returns false, though its text is already in out.
bool CCampaignAsset::GetQuotedString(int n, const char* text, size_t textLength, char* out,
                                     size_t outLength) {
    if (!text || !out || outLength == 0) return false;
    out[0] = 0;
    int index = -1;
    bool inside = false;
    size_t written = 0;
    for (size_t k = 0; k < textLength && text[k]; ++k) {
        if (text[k] == '"') {
            if (inside && index == n) {
                out[written] = 0;
                return true;
            }
            inside = !inside;
            if (inside) ++index;
            continue;
        }
        // Keeps one byte free for the terminator. A part that is too long is cut, and the call
        // still succeeds.
        if (inside && index == n && written + 1 < outLength) out[written++] = text[k];
    }
    out[written] = 0;
    return false;
}

// Flags are combined with OR, so the order of the letters and repeated ones make no difference;
// null text gives 0.
int CCampaignAsset::LetterFlags(const char* text) {
    int flags = 0;
    for (const char* p = text; p && *p; ++p) flags |= CampaignLetterToFlag(*p);
    return flags;
}

// Makes separate copies, so the caller can change its nodes without touching the asset. On failure
// the list holds the copies made so far.
bool CCampaignAsset::CopyNodes(std::vector<std::unique_ptr<CCampaignNode>>& list) const {
    list.clear();
    for (const auto& node : m_nodes) {
        auto copy = std::make_unique<CCampaignNode>();
        if (!copy->CopyFrom(*node)) return false;
        list.push_back(std::move(copy));
    }
    return true;
}

void CCampaignNode::FillRaceSetup(CRaceSetup& setup) const {
    // Slot 0 is left as the caller set it. The others are cleared first, so a set-up used before
    // keeps no old drivers in slots that stay empty.
    for (int slot = 1; slot < 4; ++slot) ClearRaceSetupSlot(setup, slot);
    static constexpr char kLetters[] = "fgsrvbamx";
    int n = 1;
    // A letter's position is its character number. With the flags of s and x set, slot 1 gets
    // character 2, slot 2 gets character 8 and the car count becomes 3, slot 0 included. Of more
    // than three flags, the first three in this order win.
    for (int k = 0; k < 9 && n < 4; ++k) {
        if (!(m_record.letterFlags & CampaignLetterToFlag(kLetters[k]))) continue;
        setup.character[n] = k;
        setup.driverKind[n] = GetCharacterDriverKind(k);
        setup.carId[n] = GetCharacterCarId(k);
        setup.skin[n] = -2;
        setup.tyre[n] = 0;
        ++n;
    }
    setup.carCount = n;
    setup.worldTheme = m_record.theme;
    setup.raceFlags = m_record.raceFlags;
    SetRaceSetupTrack(&setup, m_record.name);
    setup.trackFolder = filestore::kCampaignTracks;
}

// ---- the asset manager's records -------------------------------------------------------------

int CObjectAssetStore::TypeOfKind(int kind) {
    // Indexed by kind directly, so entry 0 is a filler that the range check keeps out of reach.
    // Kind 10 gives type 12; kind 11 gives -1, just like a kind out of range.
    static constexpr int kTypes[27] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  12, -1, 16, 11,
                                       -1, 14, 15, 17, 18, 19, 20, 21, 22, -1, -1, -1, 23};
    return kind >= 1 && kind <= 26 ? kTypes[kind] : -1;
}

// The store owns the record; callers get a plain pointer that lives as long as the store. Id 0
// stands for no object.
CWorldObjectAsset* CObjectAssetStore::Get(IObjectData& data, int assetId) {
    if (assetId == 0) return nullptr;
    int32_t kind = 0;
    if (!data.GetDataInt(assetId, 0, kind)) return nullptr;
    std::map<int, std::unique_ptr<CWorldObjectAsset>>* records = nullptr;
    int cls = 0;
    // The map and the class number must agree, as they decide which record type ends up in which
    // map. Kinds not listed give null, even those that TypeOfKind knows, such as 9.
    switch (kind) {
    case 5:
    case 8:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 26:
        records = &m_worldObjects;
        cls = 0;
        break;
    case 6:
    case 15:
        records = &m_activeObjects;
        cls = 1;
        break;
    case 7:
    case 22:
        records = &m_cars;
        cls = 2;
        break;
    default: return nullptr;
    }
    // Creates an empty slot for a new id. If loading fails the slot stays empty, so null is
    // returned and the next request tries again.
    std::unique_ptr<CWorldObjectAsset>& slot = (*records)[assetId];
    if (!slot) {
        std::unique_ptr<CWorldObjectAsset> record;
        if (cls == 0)
            record = std::make_unique<CWorldObjectAsset>();
        else if (cls == 1)
            record = std::make_unique<CAWOAsset>();
        else
            record = std::make_unique<CCarAsset>();
        record->Load(data, assetId);
        if (record->IsLoaded()) slot = std::move(record);
    }
    return slot.get();
}

// ---- the asset manager's side ----------------------------------------------------------------

CWorldObjectAsset* CAssetMan::GetWorldObjectAsset(int id) {
    // The store is made on first use, so requests also work after FreeObjectAssets, which then
    // means reading the records anew.
    if (!m_pObjectAssets) m_pObjectAssets = std::make_unique<CObjectAssetStore>();
    return m_pObjectAssets->Get(*this, id);
}

int CAssetMan::GetWorldObjectType(int id) {
    int32_t kind = 0;
    // Reads the kind straight from the data without building a record, so it also answers for
    // kinds that have no record class.
    if (!GetDataInt(id, 0, kind)) return -1;
    return CObjectAssetStore::TypeOfKind(kind);
}

// Destroys all records at once; pointers from GetWorldObjectAsset must not be used after this.
void CAssetMan::FreeObjectAssets() { m_pObjectAssets.reset(); }

CTexture* CAssetMan::GetEngineTexture(int textureId) {
    CTextureAsset* asset = GetTexture(textureId);
    return asset ? asset->GetTexture() : nullptr;
}
