#pragma once
// A car a driver can drive without physics (its position, speed and ground contact set by the
// test), and two routes: one whose nearest node and sideways offset the test sets directly, and
// a ring of nodes round the origin.
#include <cmath>
#include <numbers>
#include <vector>

#include "vehicle/CarDriver.h"
#include "vehicle/RouteView.h"
#include "world/RouteNodeMan.h"

struct FakeCar : CDrivenCar {
    CVector position{0, 0, 0};
    CVector velocity{0, 0, 0};
    CVector forward{0, 0, 1};
    bool onGround = true;
    int stunt = -1;
    std::vector<int> respawns;
    std::vector<int> taunts;
    const CCarDriver* forgotten = nullptr;

    CVector GetCarPosition() const override { return position; }
    CVector GetCarVelocity() const override { return velocity; }
    CVector GetCarForward() const override { return forward; }
    bool IsCarOnGround() const override { return onGround; }
    bool IsCarMovingForward() const override { return velocity.Dot(forward) > 0.0f; }
    int GetStuntState() const override { return stunt; }
    void Respawn(int delayMs) override { respawns.push_back(delayMs); }
    void PostTaunt(int event) override { taunts.push_back(event); }
    void SetButtonPressed(int) override {}
    void ForgetDriver(const CCarDriver* driver) override { forgotten = driver; }
};

// The test says which node is nearest and how far off the line the car is.
struct SetRoute : CRouteView {
    int count = 20;
    int nearest = 0;
    int offset = 0;
    bool broken = false;
    int GetNodeCount() override { return count; }
    bool IsRouteBroken() override { return broken; }
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (i < 0 || i >= count) return false;
        out = SRouteNodeInfo{};
        out.segment = i / 4;
        out.halfWidth = 16;
        out.length = 10;
        out.centre = CVector(float(i) * 10.0f, 0, 0);
        out.side = CVector(0, 0, 1);
        return true;
    }
    int FindNearestNode(const CVector&, int*) override { return nearest; }
    int LocateCar(const CVector&, int) override { return offset; }
    int NodeDistance(int a, int b) override { return std::abs(a - b); }
};

// count nodes on a circle of the radius, in the direction of increasing angle; the side
// direction points outwards.
struct RingRoute : CRouteView {
    int count = 24;
    float radius = 60.0f;
    int halfWidth = 16;
    bool broken = false;
    CVector Centre(int i) const {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(count);
        return CVector(radius * std::cos(a), 0, radius * std::sin(a));
    }
    int GetNodeCount() override { return count; }
    bool IsRouteBroken() override { return broken; }
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (i < 0 || i >= count) return false;
        out = SRouteNodeInfo{};
        out.centre = Centre(i);
        out.side = out.centre / radius;
        out.segment = i;
        out.halfWidth = uint8_t(halfWidth);
        out.length = 16;
        out.piece = 0;
        return true;
    }
    int FindNearestNode(const CVector& p, int*) override {
        int best = -1;
        float bestDistance = 1e30f;
        for (int i = 0; i < count; ++i) {
            const CVector d = Centre(i) - CVector(p.x, 0, p.z);
            if (d.Length() < bestDistance) bestDistance = d.Length(), best = i;
        }
        return best;
    }
    // Over the nodes a ring that marks corners says are on curves; the hint is not needed here.
    int FindNearestCurveNode(const CVector& p, const int*) override {
        int best = -1;
        float bestDistance = 1e30f;
        SRouteNodeInfo n;
        for (int i = 0; i < count; ++i) {
            if (!GetNode(i, n) || n.routeKind != CRouteNodeMan::kRouteCurve) continue;
            const float d = (n.centre - CVector(p.x, 0, p.z)).Length();
            if (d < bestDistance) bestDistance = d, best = i;
        }
        return best;
    }
    int LocateCar(const CVector& p, int node) override {
        SRouteNodeInfo n;
        GetNode(node, n);
        return int((CVector(p.x, 0, p.z) - n.centre).Dot(n.side));
    }
    int NodeDistance(int a, int b) override {
        const int d = std::abs(a - b) % count;
        return std::min(d, count - d);
    }
};

// Installs a route view for the test and takes it out again.
struct ScopedRoute {
    explicit ScopedRoute(CRouteView& view) { SetRouteView(&view); }
    ~ScopedRoute() { SetRouteView(nullptr); }
};
