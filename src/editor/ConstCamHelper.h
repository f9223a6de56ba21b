#pragma once
// The track editor's camera: five preset views of the grid (four oblique ones from the compass
// points and one straight down), two viewing distances, and scrolling while the pointer rests
// at the screen's edge, with momentum and a speed limit. The point the camera looks at stays
// over the grid. The editor world owns one and drives it from its tick and its messages.
// The scrolling velocity and its limit are in units a reference update (app/UpdateTime.h): the
// camera glides as far per second at any update length.
#include <cstdint>

#include "render/Vector.h"

class CEditorCamera;

class CConstCamHelper {
public:
    static constexpr int kViews = 5;
    static constexpr int kTopView = 4;
    static constexpr int kMoveSteps = 25;
    static constexpr int32_t kHoverMs = 500;
    static constexpr float kEdge = 0.01f;
    static constexpr float kDamping = 0.003f;

    virtual ~CConstCamHelper() = default;

    // The grid's rectangle (x and z of its two corners) and whether it is the 16 x 16 grid.
    void SetGrid(const CVector& min, const CVector& max, bool large) {
        m_min = min;
        m_max = max;
        m_large = large;
    }

    void Reset(CEditorCamera& camera);
    void NextView(CEditorCamera& camera);
    void ToggleDistance(CEditorCamera& camera);
    void ApplyView(CEditorCamera& camera, const CVector& position, const CVector& direction,
                   const CVector& up);
    // x and y are the pointer's place scaled to 0..1.
    void Update(CEditorCamera& camera, uint32_t dtMs, float x, float y, bool edgeScrolling);
    void Stop() {}

    static CVector ViewDirection(int view);
    static CVector ViewUp(int view);
    static CVector ViewStart(int view);
    float GetViewDistance() const { return m_distanceLevel == 0 ? 180.0f : 675.0f; }
    float GetSpeedLimit() const;
    CVector ClampPosition(const CVector& position, const CVector& direction) const;

    int GetView() const { return m_view; }
    int GetDistanceLevel() const { return m_distanceLevel; }
    CVector GetKeptPosition() const { return m_position; }
    CVector GetVelocity() const { return m_velocity; }
    int32_t GetHoverTime() const { return m_hoverMs; }

private:
    int32_t m_hoverMs = 0;
    CVector m_position{-92.87f, 198.06f, 159.64f};
    CVector m_velocity{0.0f, 0.0f, 0.0f};
    // Kept for the world's visits: the view and the distance survive leaving the editor.
    int m_view = 0;
    int m_distanceLevel = 1;
    CVector m_min{-116.0f, 0.0f, -116.0f}, m_max{140.0f, 0.0f, 140.0f};
    bool m_large = false;
};
