#pragma once
// Records of object assets, read once from an asset's data values and shared by every object of
// that asset (the objects must not delete them): plain world objects and track pieces, active
// (moving) objects, cars and the jam truck. The asset manager keeps them from the first request
// to its stop. The campaign's nodes are read the same way into a CCampaignAsset, which its user
// owns.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/DStr.h"

class IObjectData;

// One bounding-volume descriptor as the assets store it (ten words): kind (0 sphere, 1 box,
// -1 none), position, centre offset, then the radius or the three full sizes.
struct SVolumeDescriptor {
    static constexpr int32_t kNone = -1, kSphere = 0, kBox = 1;
    int32_t kind = kNone;
    float position[3] = {0, 0, 0};
    float centreOffset[3] = {0, 0, 0};
    float size[3] = {0, 0, 0};
};
static_assert(sizeof(SVolumeDescriptor) == 40, "a descriptor is ten words");

class CWorldObjectAsset {
public:
    static constexpr int kVolumes = 5;
    CWorldObjectAsset();
    virtual ~CWorldObjectAsset();
    CWorldObjectAsset(const CWorldObjectAsset&) = delete;
    CWorldObjectAsset& operator=(const CWorldObjectAsset&) = delete;

    // Reads every value; values the data file lacks take the dictionary default, values that
    // cannot be read at all keep their initial contents.
    virtual bool Load(IObjectData& data, int assetId);
    virtual bool IsLoaded() const { return m_loaded; }

    int GetAssetId() const { return m_assetId; }
    int GetMeshId() const { return m_meshId; }                   // data id 50
    const float* GetMeshOffset() const { return m_offset; }      // 51
    const float* GetMeshRotation() const { return m_rotation; }  // 53
    const float* GetMeshScale() const { return m_scale; }        // 52
    const std::string& GetName() const { return m_name; }        // 61
    const std::string& GetName2() const { return m_name2; }      // 62
    const CDStr& GetScriptText() const { return m_script; }
    int GetBoundingVolumeCount() const;
    void GetBoundingVolume(int i, SVolumeDescriptor& out) const;

    static int LiveCount();

protected:
    int m_assetId = 0;
    int m_meshId = 0;
    float m_offset[3] = {0, 0, 0};
    float m_rotation[3] = {0, 0, 0};
    float m_scale[3] = {0, 0, 0};
    std::string m_name2;
    std::string m_name;
    CDStr m_script;
    SVolumeDescriptor m_volumes[kVolumes];
    bool m_loaded = false;
};

// The physics record of an active object's asset (data ids 70 to 85), scaled as the game uses
// it. ReadActivePhysics is its one decoder: the asset record reads it, and so do the world's
// active objects (through their world services), each starting from its own defaults, which
// every value the asset lacks keeps.
struct SActivePhysics {
    float mass = 0;             // 70 x 0.01
    float unread71 = 0;         // 71 x 0.01: kept, but nothing in the game reads it
    float unread72 = 0;         // 72: the same
    float stepHeight = 0;       // 73
    int contactCount = 0;       // 74
    float contacts[5][3] = {};  // 75 to 79, in data-id order
    float groundFriction = 0;   // 80 x 0.00018
    float value81 = 0;          // 81
    float value82 = 0;          // 82
    float gravity[3] = {};      // 83 x 0.16
    float spring = 0;           // 84
    int contactNet = 0;         // 85: 0 none
};
void ReadActivePhysics(IObjectData& data, int assetId, SActivePhysics& values);

class CAWOAsset : public CWorldObjectAsset {
public:
    CAWOAsset();
    ~CAWOAsset() override;
    bool Load(IObjectData& data, int assetId) override;

    const SActivePhysics& GetPhysics() const { return m_physics; }
    float GetMass() const { return m_physics.mass; }
    // Data ids 71 (x 0.01) and 72 are kept in the record, but nothing in the game reads them.
    float GetValue71() const { return m_physics.unread71; }
    float GetValue72() const { return m_physics.unread72; }
    float GetStepHeight() const { return m_physics.stepHeight; }
    // The ground friction of the contact points.
    float GetParameter80() const { return m_physics.groundFriction; }
    float GetValue82() const { return m_physics.value82; }
    float GetValue81() const { return m_physics.value81; }
    float GetSpring() const { return m_physics.spring; }
    const float* GetGravity() const { return m_physics.gravity; }
    int GetContactPointCount() const { return m_physics.contactCount; }
    int GetContactNet() const { return m_physics.contactNet; }
    // Index 0 to 4 in the order of data ids 75, 78, 79, 76, 77; any other index the zero vector.
    void GetContactPointPosition(float out[3], int i) const;
    void SetMass(float v) { m_physics.mass = v; }
    void SetValue71(float v) { m_physics.unread71 = v; }
    void SetParameter80(float v) { m_physics.groundFriction = v; }

    static int LiveCount();

protected:
    SActivePhysics m_physics;
};

class CCarAsset : public CAWOAsset {
public:
    static constexpr int kJamTruck = 60015;
    // Tyre types (data value 20, a set-up's tyre): speed tyres raise the speed rating and lower
    // the grip ones, grip tyres the reverse.
    enum ETyreType : int { kTyreStandard = 0, kTyreSpeed = 1, kTyreGrip = 2 };
    // The tyres the computer drivers race on in a world theme, for the race and the pre-race pods
    // alike: grip on ice, speed in the city, standard elsewhere.
    static int TyreForTheme(int theme);
    CCarAsset();
    ~CCarAsset() override;
    bool Load(IObjectData& data, int assetId) override;

    // True unless the workshop's screen world is shown (asked of the asset host); it selects
    // the racing values of the wheels.
    static bool IsOutsideWorkshop();

    void GetWheel1Position(float out[3]) const;
    void GetWheel2Position(float out[3]) const;
    void GetWheel3Position(float out[3]) const;
    void GetWheel4Position(float out[3]) const;
    int GetWheelMesh12() const;
    int GetWheelMesh34() const;
    int GetWorkshopValue() const;
    int GetBodyAsset() const { return m_body; }       // 12
    int GetSkinAsset() const { return m_skinAsset; }  // 49
    int GetSkin() const { return m_skinKept; }        // 19, kept across Reload
    void SetSkin(int skin) { m_skinKept = skin; }
    int GetTyreType() const { return m_tyreType; }
    float GetDriveForce() const { return m_drive; }
    float GetBrakeForce() const { return m_brake; }
    float GetSteeringFactor() const { return m_steering; }
    float GetTopSpeed() const { return m_topSpeed; }
    float GetWheelGrip() const { return m_grip; }
    float GetSlideThreshold() const { return m_slide; }
    // How far the body rolls and pitches (value 8) and how far the wheels hang and lift
    // (value 9); the car scales them into its factors.
    float GetBodyTilt() const { return m_bodyTilt; }
    float GetWheelTravel() const { return m_wheelTravel; }
    int GetEngineSound() const { return m_sound57; }
    int GetValue58() const { return m_value58; }
    int GetHornSound() const { return m_sound59; }
    int GetValue60() const { return m_value60; }
    float GetMaxEnginePitch() const { return m_maxPitch; }

    void ScaleParameters(float drive, float brake, float steering, float groundFriction, float grip,
                         float topSpeed, float slide);
    void SetTyreType(int type);
    int GetTyreShift() const;
    float GetGripDisplayRating() const;
    float GetSpeedDisplayRating() const;
    bool Reload(IObjectData& data, int assetId);

    // Rating table entry e (0 to 6, clamped) of driving parameter p (0 drive ... 5 slide).
    static float RatingTableValue(int parameter, float rating, int shift = 0);

    static int LiveCount();

private:
    int m_workshopValue = 0;
    int m_meshId2 = 0;
    int m_wheelMesh[2] = {0, 0};
    int m_raceWheelMesh[2] = {0, 0};
    int m_body = 0;
    int m_skinAsset = 0;
    float m_wheel[4][3] = {};
    float m_raceWheel[4][3] = {};
    int m_skinKept = 0;
    int m_skin = 0;
    int m_tyreType = 0;
    float m_drive = 0, m_brake = 0, m_steering = 0, m_topSpeed = 0, m_grip = 0, m_slide = 0;
    float m_ratings[6] = {};  // 377, 378, 381, 379, 382, 380
    float m_bodyTilt = 0, m_wheelTravel = 0;
    int m_sound57 = 0, m_value58 = 0, m_sound59 = 0, m_value60 = -1;
    float m_maxPitch = 0;
};

// One node of the campaign as the asset describes it.
struct SCampaignNodeRecord {
    char name[1024] = {};
    int raceFlags = 0;  // 290
    int reserved1 = 0;
    int letterFlags = 0;
    int reserved2 = 0;
    int theme = 0;        // 291
    int state = 0;        // 0 locked, 1 open, 2 won
    int unlockCode = -1;  // 307
};

struct CRaceSetup;

// One race of the campaign: its record and whether one was copied in.
class CCampaignNode {
public:
    enum { kLocked = 0, kOpen = 1, kWon = 2 };
    CCampaignNode() { Clear(); }
    virtual ~CCampaignNode() = default;
    virtual bool SetRecord(const SCampaignNodeRecord& record) {
        m_record = record;
        m_record.name[sizeof m_record.name - 1] = 0;
        m_loaded = 1;
        return true;
    }
    virtual bool CopyFrom(const CCampaignNode& other) {
        m_record = other.m_record;
        m_loaded = other.m_loaded;
        return true;
    }
    void Clear() {
        m_record = SCampaignNodeRecord();
        m_record.unlockCode = -1;
        m_loaded = 0;
    }
    const SCampaignNodeRecord& GetRecord() const { return m_record; }
    bool IsLoaded() const { return m_loaded != 0; }
    int GetState() const { return m_record.state; }
    void SetState(int state) { m_record.state = state; }
    int GetUnlockCode() const { return m_record.unlockCode; }
    // Slots 1 to 3 take the opponents in letter order ("fgsrvbamx"); slot 0, the player, is
    // left alone. A record naming more than three opponents fills only the three slots.
    void FillRaceSetup(CRaceSetup& setup) const;

private:
    int m_loaded = 0;
    SCampaignNodeRecord m_record;
};

class CCampaignAsset {
public:
    static constexpr int kMaxNodes = 40;
    CCampaignAsset();
    virtual ~CCampaignAsset();
    CCampaignAsset(const CCampaignAsset&) = delete;
    CCampaignAsset& operator=(const CCampaignAsset&) = delete;

    virtual bool Load(IObjectData& data, int assetId);
    virtual void Clear();
    virtual bool IsLoaded() const { return m_loaded; }
    int GetNodeCount() const { return m_count; }
    int GetValue() const { return m_value; }
    const CCampaignNode* GetNode(int i) const {
        return i >= 0 && i < int(m_nodes.size()) ? m_nodes[size_t(i)].get() : nullptr;
    }
    bool CopyNodes(std::vector<std::unique_ptr<CCampaignNode>>& list) const;
    static bool ReadNode(IObjectData& data, int assetId, int node, SCampaignNodeRecord& record);
    static bool GetQuotedString(int n, const char* text, size_t textLength, char* out, size_t outLength);
    static int LetterFlags(const char* text);

private:
    bool m_loaded = false;
    int m_value = -1;
    int m_count = 0;
    std::vector<std::unique_ptr<CCampaignNode>> m_nodes;
};

// The asset manager's record vectors, by kind.
class CObjectAssetStore {
public:
    CWorldObjectAsset* Get(IObjectData& data, int assetId);
    static int TypeOfKind(int kind);

private:
    // Keyed by asset id: the same as a vector grown to the id, without its empty slots.
    std::map<int, std::unique_ptr<CWorldObjectAsset>> m_worldObjects;
    std::map<int, std::unique_ptr<CWorldObjectAsset>> m_activeObjects;
    std::map<int, std::unique_ptr<CWorldObjectAsset>> m_cars;
};
