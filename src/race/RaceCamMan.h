#pragma once
// The race cameras: a chase camera behind one car, a wide camera keeping every car in view in
// multi-player races, an orbit for the lap of honour (and a fixed stunt camera nothing selects).
// They move the engine's camera controller, switch with timed blends, and all look along the
// start camera's direction, so the race is seen from the angle of the opening shot.
#include <cstdint>
#include <memory>

#include "render/Vector.h"

class CCameraController;

// Where the cameras find the cars (the world's car slots 0 to 4) and the stunt camera's view.
class CRaceCamCars {
public:
    virtual ~CRaceCamCars() = default;
    // False for an empty slot.
    virtual bool GetCarVisualPosition(int slot, CVector& out) {
        (void)slot;
        (void)out;
        return false;
    }
    virtual CVector GetStuntCameraPoint() { return {}; }
    virtual CVector GetStuntObjectPosition() { return {}; }
};

class CRaceCamMan {
public:
    enum { kNone = -1, kLookAhead = 0, kMultiPlayer = 1, kLapOfHonour = 2, kFixedStunt = 3 };
    static constexpr float kChaseDistance = 148.0f;

    struct SView {
        CVector eye, direction, up;
    };

    class CCamInterface {
    public:
        explicit CCamInterface(CRaceCamMan& owner) : m_owner(owner) {}
        virtual ~CCamInterface() = default;
        virtual void Reset() {}
        virtual void Update(SView& out, int dtMs) = 0;
        virtual int GetType() const = 0;

    protected:
        CRaceCamMan& m_owner;
    };
    class CLookAheadCam;
    class CMultiPlayerCam;
    class CLapOfHonourCam;
    class CFixedStuntCam;

    CRaceCamMan(CCameraController& controller, CRaceCamCars& cars);
    ~CRaceCamMan();
    CRaceCamMan(const CRaceCamMan&) = delete;
    CRaceCamMan& operator=(const CRaceCamMan&) = delete;

    void SetCamera(int type, bool blend, int blendMs, bool timed, int durationMs);
    void Update(int dtMs);
    void SetViewMode(int mode) {
        if (mode >= 0 && mode <= 3) m_viewMode = mode;
    }
    int GetViewMode() const { return m_viewMode; }
    int GetCameraType() const { return m_camera ? m_camera->GetType() : kNone; }
    void SaveOrientation();
    bool IsBlending() const;
    CVector GetSavedDirection() const { return m_savedDirection; }
    CVector GetSavedUp() const { return m_savedUp; }
    CRaceCamCars& Cars() { return m_cars; }

private:
    void Blend(const SView& view, int ms);

    CCameraController& m_controller;
    CRaceCamCars& m_cars;
    int m_blendMs = -1;
    CVector m_lastEye, m_lastDirection;
    std::unique_ptr<CCamInterface> m_camera;
    CVector m_savedDirection{-1.0f, 0.0f, 0.0f};
    CVector m_savedUp{-1.0f, 0.0f, 0.0f};
    int m_timeOnCamera = 0;
    int m_previousType = kNone;
    bool m_timed = false;
    int m_durationMs = 0;
    int m_viewMode = 0;
};
