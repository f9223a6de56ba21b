/*
 * Answers the computer drivers' questions about route, pickups, cars and program state by passing
 * each one to the manager that knows. InstallAIDrivers() builds the single host, registers it and
 * gives the driver manager its two makers; RemoveAIDrivers() takes the host away again. The host
 * caches no manager: it looks each one up per call and gives a neutral answer (0, false, -1 or an
 * empty result) while that manager is absent.
 */
#include "program/AIDriverWiring.h"

#include <memory>

#include "app/App.h"
#include "app/CommandLineParser.h"
#include "app/GameStateMan.h"
#include "assets/AssetMan.h"
#include "program/GameManagers.h"
#include "program/Managers.h"
#include "program/Worlds.h"
#include "race/AIDriver.h"
#include "race/DriverManager.h"
#include "race/FactoryDriver.h"
#include "race/RouteNodeView.h"
#include "vehicle/CarObject.h"
#include "vehicle/SplodgeWO.h"
#include "world/PickupObject.h"
#include "world/RouteNodeMan.h"
#include "world/WorldContent.h"

namespace {

class CProgramAIDriverHost : public CAIDriverHost {
public:
    CProgramAIDriverHost(CApp& app, SOwnedManagers& owned) : m_app(app), m_owned(owned) {}

    int GetSegmentCount() override { return Route() ? Route()->GetSegmentCount() : 0; }
    bool GetSegment(int index, SAISegment& out) override {
        return Route() && GetAISegment(*Route(), index, out);
    }
    // False also when either index has no segment, so a false answer does not mean that b is ahead
    // of a.
    bool IsAhead(int a, int b) override {
        const SRouteSegment* sa = Route() ? Route()->GetSegment(a) : nullptr;
        const SRouteSegment* sb = Route() ? Route()->GetSegment(b) : nullptr;
        return sa && sb && Route()->IsAhead(*sa, *sb);
    }
    int GetAverageStraight() override { return Route() ? int(Route()->GetAverageStraight()) : 0; }
    bool IsPositionOnRoute(const CVector& p) override { return Route() && Route()->IsPositionOnRoute(p); }
    int GetLateralOffset(const CVector& p) override { return Route() ? Route()->GetLateralOffset(p) : 0; }
    // The race world's pickups that are still there. A pickup is known by its object, which the
    // driver only compares: a pickup taken or timed out simply drops out of the next list.
    void GetPickups(std::vector<SAIPickupSeen>& out) override {
        out.clear();
        const CWorldContent* world = World();
        if (!world) return;
        // The world keeps ownership; out gets bare addresses. The list can still hold a destroyed
        // pickup, hence the second test.
        for (const std::unique_ptr<CWorldObject>& o : world->GetObjectList())
            if (const auto* p = dynamic_cast<const CPickupObject*>(o.get()); p && !p->IsDestroyed())
                out.push_back({p, p->GetPosition()});
    }
    // splat is written only when one is found; otherwise the caller's value stays as it was.
    bool FindSplat(const CVector* points, int count, CVector& splat) override {
        const CWorldContent* world = World();
        const CSplodgeWO* found = world ? FindSplatInCells(*world, points, count) : nullptr;
        if (found) splat = found->GetPosition();
        return found != nullptr;
    }
    bool IsLapOfHonour() override {
        return m_app.GetGameStateMan() && m_app.GetGameStateMan()->GetState() == STATE_LAP_OF_HONOUR;
    }
    int GetWorldTheme() override {
        return ProgramManagers().assetMan ? ProgramManagers().assetMan->GetWorldTheme() : -1;
    }
    bool IsLoadText() override {
        return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsLoadText();
    }
    bool IsDebugInfo() override {
        return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsDebugInfo();
    }
    bool IsLearning() override {
        return m_app.GetCommandLineParser() && m_app.GetCommandLineParser()->IsLearning();
    }
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        // Cleared first, so that a refused id leaves no bytes of an earlier asset behind. The id
        // is checked before the asset manager is asked to load it.
        out.clear();
        return ProgramManagers().assetMan && CAssetMan::IsValidAssetId(id) &&
               ProgramManagers().assetMan->LoadAsset(id, out);
    }
    std::string GetResourcePath() override {
        return ProgramManagers().assetMan ? ProgramManagers().assetMan->GetResourcePath() : "";
    }
    int GetCarAssetId(CDrivenCar* car) override {
        auto* c = dynamic_cast<CCarObject*>(car);
        return c ? c->GetAssetId() : -1;
    }
    // A null car, or one that is not a CCarObject, fails the cast and gets 3.0 instead of a real
    // top speed.
    float GetTopSpeed(CDrivenCar* car) override {
        auto* c = dynamic_cast<CCarObject*>(car);
        return c ? c->GetTopSpeed() : 3.0f;
    }
    int GetHeldPickupType(CDrivenCar* car) override {
        auto* c = dynamic_cast<CCarObject*>(car);
        return c ? c->GetHeldPickupType() : -1;
    }
    bool IsStopped(CDrivenCar* car) override {
        auto* c = dynamic_cast<CCarObject*>(car);
        // The base class answers for other cars. The call has to be qualified: a plain
        // IsStopped(car) would come back here without end.
        return c ? c->IsStopped() : CAIDriverHost::IsStopped(car);
    }
    bool IsSkidding(CDrivenCar* car) override {
        auto* c = dynamic_cast<CCarObject*>(car);
        return c && c->IsSkidding();
    }
    // The 7 is not enforced, as an array parameter is only a pointer: the caller must supply seven
    // factors.
    void StartParamsEffect(CDrivenCar* car, const float factors[7], int durationMs) override {
        if (auto* c = dynamic_cast<CCarObject*>(car)) c->StartParamsEffect(factors, durationMs);
    }

private:
    CRouteNodeMan* Route() { return ProgramManagers().routeNodeMan; }
    const CWorldContent* World() const { return m_owned.worlds ? &m_owned.worlds->content : nullptr; }
    // Held by reference, so both objects must outlive the host, that is, last until
    // RemoveAIDrivers().
    CApp& m_app;
    SOwnedManagers& m_owned;
};

// Owns the host; SetAIDriverHost() is given only the bare pointer.
std::unique_ptr<CProgramAIDriverHost> g_host;

}  // namespace

void InstallAIDrivers(CDriverManager& drivers, CApp& app, SOwnedManagers& owned) {
    g_host = std::make_unique<CProgramAIDriverHost>(app, owned);
    SetAIDriverHost(g_host.get());
    // The makers capture nothing, so they hold no pointer to the host, the application or the
    // managers.
    drivers.SetMaker(CDriver::KIND_COMPUTER,
                     [](int character, int slot) { return std::make_unique<CAIDriver>(character, slot); });
    drivers.SetMaker(CDriver::KIND_JAM_TRUCK, [](int character, int slot) {
        return std::make_unique<CFactoryDriver>(character, slot);
    });
}

void RemoveAIDrivers() {
    // Unregistered before it is deleted, so that the registered pointer never refers to a dead
    // host.
    SetAIDriverHost(nullptr);
    g_host.reset();
}
