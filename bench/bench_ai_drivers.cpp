// Four computer drivers racing each other round a 256-node ring: the driver manager's update
// (nearest nodes, the watchdog, behaviour selection with its scans of the other cars, corner
// braking and steering) for one frame, in memsets of the 800x600 16-bit frame buffer and as a
// share of a 60 Hz frame. The cars move by their drivers' controls alone (no physics: that is
// bench_physics), so that the drivers meet corners, each other and every behaviour scan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "BenchRatio.h"
#include "race/AIDriver.h"
#include "race/DriverManager.h"

namespace {

// A circle about the origin in the plane y = 0; every node is worked out from its index, so
// nothing is stored.
struct Ring : CRouteView {
    static constexpr int kCount = 256;
    static constexpr float kRadius = 640.0f;
    CVector Centre(int i) const {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(kCount);
        return CVector(kRadius * std::cos(a), 0, kRadius * std::sin(a));
    }
    int GetNodeCount() override { return kCount; }
    bool IsRouteBroken() override { return false; }
    bool GetNode(int i, SRouteNodeInfo& out) override {
        if (i < 0 || i >= kCount) return false;
        out = SRouteNodeInfo{};
        out.centre = Centre(i);
        out.side = out.centre / kRadius;
        out.segment = i / 4;
        out.halfWidth = 16;
        out.length = 16;
        // Eight nodes in every 32 are corner (0 to 7, 32 to 39 and so on), eight corners a lap.
        // Host::GetSegment has to give the same pattern by segment.
        out.corner = (i / 8) % 4 == 0;
        out.piece = out.corner ? 3 : 0;
        out.routeKind = out.corner ? 1 : 0;
        out.positiveSide = out.corner;
        return true;
    }
    int FindNearestNode(const CVector& p, int* hint) override {
        // Around the hint, as the route does.
        int best = hint ? *hint : 0;
        float bestDistance = 1e30f;
        for (int d = -6; d <= 6; ++d) {
            // The second modulo brings a negative index back into range: -6 becomes 250.
            const int i = ((best + d) % kCount + kCount) % kCount;
            const float dist = (Centre(i) - CVector(p.x, 0, p.z)).Length();
            if (dist < bestDistance) bestDistance = dist, best = i;
        }
        if (hint) *hint = best;
        return best;
    }
    // Signed offset across the track, positive outside the ring and cut off towards zero: 2.5
    // units outside gives 2, 2.5 inside gives -2. Height plays no part.
    int LocateCar(const CVector& p, int node) override {
        SRouteNodeInfo n;
        GetNode(node, n);
        return int((CVector(p.x, 0, p.z) - n.centre).Dot(n.side));
    }
    // The shorter way round: nodes 2 and 250 are 248 apart one way and 8 the other, so the answer
    // is 8.
    int NodeDistance(int a, int b) override {
        const int d = std::abs(a - b) % kCount;
        return std::min(d, kCount - d);
    }
};

struct Host : CAIDriverHost {
    int GetSegmentCount() override { return Ring::kCount / 4; }
    bool GetSegment(int i, SAISegment& out) override {
        // Segments 0 and 1 cover nodes 0 to 7, the ring's first corner. out is filled even when i
        // is out of range, so only the return value tells.
        out.piece = (i / 2) % 4 == 0 ? 3 : 0;
        out.routeKind = out.piece == 3 ? 1 : 0;
        out.firstNode = 4 * i;
        out.lastNode = 4 * i + 3;
        return i >= 0 && i < Ring::kCount / 4;
    }
    float GetTopSpeed(CDrivenCar*) override { return 4.0f; }
};

struct Car : CDrivenCar {
    CVector position, velocity, forward{0, 0, 1};
    CVector GetCarPosition() const override { return position; }
    CVector GetCarVelocity() const override { return velocity; }
    CVector GetCarForward() const override { return forward; }
    bool IsCarOnGround() const override { return true; }
    bool IsCarMovingForward() const override { return true; }
    int GetStuntState() const override { return -1; }
    void Respawn(int) override {}
    void PostTaunt(int) override {}
    void SetButtonPressed(int) override {}
    void ForgetDriver(const CCarDriver*) override {}
    // Steering of 127 turns the car by 0.12 radians a call. Velocity is rebuilt along the new
    // heading, so the car never slides sideways.
    void Drive(const SDriverControls& c) {
        const float a = float(c.steering) / 127.0f * 0.12f;
        const CVector right(forward.z, 0, -forward.x);
        forward = forward * std::cos(a) - right * std::sin(a);
        forward.NormaliseIfNonZero();
        // Full throttle adds 0.04 a call, so reaching 4.0 from rest takes 100 calls; zero and
        // negative throttle both take off 0.02.
        float v = velocity.Length() + (c.throttle > 0 ? float(c.throttle) / 127.0f * 0.04f : -0.02f);
        v = std::clamp(v, 0.0f, 4.0f);
        velocity = forward * v;
        position = position + velocity;
    }
};

struct Race {
    Ring ring;
    Host host;
    CDriverManager drivers;
    Car cars[4];
    Race() {
        SetRouteView(&ring);
        SetAIDriverHost(&host);
        drivers.SetMaker(1, [](int c, int s) { return std::make_unique<CAIDriver>(c, s); });
        for (int i = 0; i < 4; ++i) {
            CDriver* d = drivers.CreateDriver(i, i, 1);
            const CVector start = ring.Centre(2 * i), next = ring.Centre(2 * i + 1);
            // Cars start at nodes 0, 2, 4 and 6, even ones 2 units inside the centre line and odd
            // ones 2 outside.
            cars[i].position = start + (start / Ring::kRadius) * float(4 * (i % 2) - 2);
            cars[i].forward = next - start;
            cars[i].forward.NormaliseIfNonZero();
            d->SetCar(&cars[i]);
            d->SetRouteNodeIndex(2 * i);
            d->Start();
        }
    }
    ~Race() {
        // The drivers go first, while the cars, host and ring still exist: members are destroyed
        // only after this body.
        drivers.DeleteAll();
        SetAIDriverHost(nullptr);
        SetRouteView(nullptr);
    }
    void Frame() {
        // Every driver is updated before any car moves, so all four decide on positions from the
        // same moment.
        drivers.UpdateAll(16);
        for (int i = 0; i < 4; ++i) {
            SDriverControls c;
            drivers.GetDriver(i)->GetControls(c);
            cars[i].Drive(c);
        }
    }
};

void BM_FourComputerDrivers(benchmark::State& state) {
    Race race;
    for (int i = 0; i < 300; ++i) race.Frame();  // under way and spread out
    // The race runs on from turn to turn without a reset, and the timed frame includes GetControls
    // and Drive besides the manager's update.
    bench::TenFramesAgainstMemset(state, [&] { race.Frame(); });
}
BENCHMARK(BM_FourComputerDrivers);

}  // namespace
