#pragma once
// The game's one 3D camera: placed and turned at once, or moved smoothly between two placements
// over a number of steps, with a front clip that follows the camera's height. A step is a
// reference update's time (app/UpdateTime.h): a move lasts as long at any update length, and
// takes steps + 1 updates at the reference length.
#include <cstdint>

#include "render/Vector.h"

class CCamera;
class CEntity;

class CCameraController {
public:
    // The camera hangs below the given scene root.
    explicit CCameraController(CEntity* sceneRoot);
    virtual ~CCameraController();
    CCameraController(const CCameraController&) = delete;
    CCameraController& operator=(const CCameraController&) = delete;

    CCamera* GetCamera() const { return m_camera; }

    void SetPosition(float x, float y, float z);
    void SetPosition(const CVector& position) { SetPosition(position.x, position.y, position.z); }
    // Turns the camera at once and cancels a move in progress, so that the next update does not
    // carry the camera on to the old move's target.
    void SetOrientationNow(const CVector& direction, const CVector& up);
    void SetDirection(const CVector& direction);
    void LookAt(float x, float y, float z);
    // Moves over steps reference updates from the current placement to the given one: the first
    // update shows the start, the first one at or past the end the target. Without an up vector,
    // (dir.x, 1 - dir.y, dir.z) is used. A move of 0 steps places the camera at once.
    void MoveTo(uint32_t steps, const CVector& position, const CVector& direction, const CVector* up,
                bool eased);
    void StopMove();
    // Once an update, with the update's length.
    void Update(uint32_t dtMs);
    bool IsMoving() const { return m_moving; }

    CVector GetPosition() const;
    CVector GetDirection() const;
    CVector GetUp() const;
    void SetFrontClip(float distance);

    // Placement helpers of the editor camera: each stops any move and prepares a target over n
    // steps without starting it.
    CVector TurnQuarterPositive(uint32_t n);
    CVector TurnQuarterNegative(uint32_t n);
    CVector ShiftSideNegative(float distance, uint32_t n);
    CVector ShiftSidePositive(float distance, uint32_t n);
    CVector MoveAlongDirection(float distance, uint32_t n);
    CVector MoveAgainstDirection(float distance, uint32_t n);
    void PlaceLookingAlong(const CVector& point, const CVector& offset, uint32_t n);

    // Read-only views of the move, for tests and the editor.
    const CVector& GetTargetPosition() const { return m_targetPosition; }
    const CVector& GetTargetDirection() const { return m_targetDirection; }
    const CVector& GetTargetUp() const { return m_targetUp; }

private:
    void ApplyOrientation(const CVector& direction, const CVector& up);
    void PrepareSteps(uint32_t n);

    CCamera* m_camera = nullptr;
    // The move's length and the time of it shown before this update, in milliseconds.
    uint32_t m_moveMs = 0;
    uint32_t m_elapsedMs = 0;
    CVector m_startPosition, m_targetPosition;
    CVector m_startDirection, m_targetDirection;
    CVector m_startUp, m_targetUp;
    bool m_eased = false;
    bool m_moving = false;
};

// The up vector used when none is given: (d.x, 1 - d.y, d.z), or a horizontal one when that
// would be parallel to the direction (a camera looking straight down).
CVector DerivedUp(const CVector& direction);

// Base classes of switchable game cameras (no screen of the game creates them yet).
struct CZankCamPlacement {
    CVector a{-1, 0, 0};
    CVector b{-1, 0, 0};
    CVector c{0, 0, 0};
};

class CZankCam {
public:
    enum State { BlendingIn = 1, Settled = 2 };
    CZankCam() = default;
    virtual ~CZankCam() = default;
    virtual void Start(const CZankCamPlacement& placement, bool blend, uint32_t duration);
    virtual void Stop() { m_active = false; }
    virtual void Update(int dt);
    int GetId() const { return m_id; }
    virtual CZankCamPlacement GetPlacement() const { return {}; }
    int GetState() const { return m_state; }
    bool IsActive() const { return m_active; }

protected:
    int m_state = Settled;
    int m_elapsed = 0;
    uint32_t m_blendDuration = 0;
    int m_id = -1;
    bool m_active = false;
};

class CZankCamMan {
public:
    CZankCamMan() = default;
    virtual ~CZankCamMan();
    virtual void Start() { m_active = 1; }
    virtual void Stop() { m_active = 0; }
    void SwitchCamera(int id, bool blend, uint32_t duration, int hold);
    void Update(int dt);
    CZankCam* GetCurrent() const { return m_current; }

protected:
    // Subclasses make their cameras; the base class has none.
    virtual CZankCam* CreateCamera(int id) {
        (void)id;
        return nullptr;
    }

private:
    void Replace(int id, bool blend, uint32_t duration);
    int m_active = 0;
    CZankCam* m_current = nullptr;
    int m_previousId = -1;
    int m_holdTime = -1;
    int m_elapsed = 0;
};
