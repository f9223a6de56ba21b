#pragma once
// A track piece with a stretch of water: a car that gets into its water box splashes, is heard,
// and is put back on the track half a second after it last touched the water. The box's size and
// centre offset (in the volumes' frame) depend on the piece's asset; any other asset gets an
// empty box, which never reacts.
#include <cstdint>
#include <memory>

#include "app/UpdateTime.h"
#include "vehicle/StuntTrackObjects.h"

class CWaterTrackObject : public CTrackObject {
public:
    static constexpr int32_t kRespawnDelayMs = 500;

    struct SBox {
        CVector size, offset;
    };
    static SBox BoxOfAsset(int assetId);

    explicit CWaterTrackObject(int assetId);
    ~CWaterTrackObject() override;
    void Create() override;
    void Update(uint32_t dtMs) override;
    void ForgetDeleted(const CWorldObject* other) override;
    void Splash(CCarObject& car);

    bool HasWater() const { return m_hasWater; }
    CBoundingBox& GetWaterBox() const { return *m_box; }

private:
    std::unique_ptr<CBoundingBox> m_box;
    CVector m_offset;
    bool m_hasWater = false;
    stunt::CStuntLog m_log{*this};
    // A car in the water splashes (its spray and its sound) once each reference update, as often
    // a second at any update length; it is asked to be put back in every update.
    CReferenceUpdates m_splashes;
    bool m_splashDue = true;
};
