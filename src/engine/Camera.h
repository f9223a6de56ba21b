#pragma once
// The engine's camera: a frame with a projection distance (pixels), roll, clip distances and an
// optional field-of-view angle; the viewport stores the view matrix it makes into it.
#include "engine/Frame.h"

class CCamera : public CFrame {
public:
    explicit CCamera(float projectionDistance, CEntity* parent = nullptr)
        : CFrame(parent), m_projection(projectionDistance) {
        MatIdentity(&m_view);
    }

    float GetProjectionDistance() const { return m_projection; }
    void SetProjectionDistance(float d) { m_projection = d; }
    float GetRoll() const { return m_roll; }
    void SetRoll(float degrees) { m_roll = degrees; }
    float GetFrontClip() const { return m_front; }
    void SetFrontClip(float f) { m_front = f; }
    float GetBackClip() const { return m_back; }
    void SetBackClip(float b) { m_back = b; }
    // Half-angle in degrees; 0 derives it from the projection distance.
    float GetFieldOfView() const { return m_fov; }
    void SetFieldOfView(float degrees) { m_fov = degrees; }
    const QUMatrix& GetViewMatrix() const { return m_view; }
    void SetViewMatrix(const QUMatrix& m) { m_view = m; }

private:
    float m_projection;
    float m_roll = 0.0f;
    float m_front = 8.0f;
    float m_fov = 0.0f;
    float m_back = 4096.0f;
    QUMatrix m_view;
};
