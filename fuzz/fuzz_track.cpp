// The track reader on any bytes, as the track editor loads its working copy "AutoSaved.trk"
// (through CWorldContent::LoadTrack, which is all the editor's reload does): the record is
// checked and, when accepted, built into a world's grid (pieces with multi-cell footprints,
// raised ground and tiles), saved again, and the saved record must read back. Every cell of the
// grid must hold a piece or stand on ground (a car falls through any other), and a second load
// must leave as many objects as the first. The route is laid over the loaded grid too: any track
// must end its walk inside the route's tables. Then the track is raced for a few seconds: the
// stunt pieces (barrel, cannon, pit, side force, timed death, loop, water) are made as their own
// classes and run their frames with a moving object on the track.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assets/PieceTables.h"
#include "render/BoundingVolume.h"
#include "vehicle/VehicleTypes.h"
#include "world/RouteNodeMan.h"
#include "world/TrackFile.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldServices.h"

namespace {

struct FuzzWorldServices : CWorldServices {
    static constexpr int kMover = 61000;
    int theme = theme::kDesert;
    const uint8_t* file = nullptr;
    std::size_t fileSize = 0;
    int GetObjectType(int id) override {
        if (id == kMover) return 5;
        if (id >= 15000 && id < 19000) {
            // The stunt pieces' factory types, by the piece's id less its theme's base.
            switch (id % 1000) {
            case 207: return 11;
            case 202: return 15;
            case 219: return 17;
            case 211: return 18;
            case 224: return 19;
            case 226: return 20;
            case 274:
            case 277:
            case 279: return 23;
            default:
                // A few accepted ids make plain world objects, as a content set may.
                return id % 11 == 0 && id % 1000 > 200 && id % 1000 < 270 ? 4 : 7;
            }
        }
        return id >= 1000 && id < 5000 ? 7 : -1;
    }
    int GetBoundingVolumes(int id, CBoundingVolumeDesc* out) override {
        if (id != kMover) return 0;
        CBoundingSphereDesc d;
        d.Radius() = 4.5f;
        out[0] = d;
        return 1;
    }
    bool LoadStoreFile(int location, const char* name, std::vector<uint8_t>& out,
                       std::size_t maxBytes) override {
        if (location != 1 || std::string(name) != "AutoSaved.trk") return false;
        out.assign(file, file + std::min(fileSize, maxBytes));
        return true;
    }
    bool GetDataInt(int id, int dataId, int32_t& out, int) override {
        if (dataId != 87 || id % 7 == 3) return false;
        out = id % 3;
        return true;
    }
    std::string GetDataString(int id, int dataId) override {
        if (dataId != 90) return {};
        switch (id % 5) {
        case 1: return "(0,0)(0,-1)";
        case 2: return "(0,0)(1,0)(0,1)(1,1)";
        case 3: return "(0,0)(0,1)(0,2)";
        default: return {};
        }
    }
    int GetWorldTheme() override { return theme; }
    void SetWorldTheme(int t) override { theme = t; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CPieceTables tables = [] {
        CPieceTables t;
        t.Build({}, {});
        return t;
    }();
    trackfile::STrackLayout track;
    std::string error;
    const bool accepted = trackfile::ParseTrackRecord(data, size, theme::kDesert, tables, track, &error);
    if (accepted) {
        const std::vector<uint8_t> saved = trackfile::WriteTrackRecord(track);
        trackfile::STrackLayout again;
        if (!trackfile::ParseTrackRecord(saved.data(), saved.size(), theme::kDesert, tables, again, &error))
            std::abort();
        if (trackfile::WriteTrackRecord(again) != saved) std::abort();
    }
    FuzzWorldServices services;
    services.file = data;
    services.fileSize = size;
    CWorldContent world(services);
    RegisterVehicleObjectTypes(world.Types());
    world.CreateWorld();
    std::size_t objects = 0;
    for (int load = 0; load < 2; ++load) {
        if (world.LoadTrack("AutoSaved.trk", 1, &error) != accepted) std::abort();
        CWorldGrid& grid = *world.GetWorldGrid();
        for (uint32_t z = 0; z < grid.GetDepth(); ++z)
            for (uint32_t x = 0; x < grid.GetWidth(); ++x)
                if (!grid.GetPiece(int(x), int(z)) && !grid.GetGroundObject(int(x), int(z))) std::abort();
        if (load == 1 && world.GetObjectList().size() != objects) std::abort();
        objects = world.GetObjectList().size();
    }
    CRouteNodeMan route;
    route.StartManager();
    route.BuildRoute(world);
    if (route.GetNodeCount() > uint32_t(CRouteNodeMan::kMaxNodes) ||
        route.GetSegmentCount() > CRouteNodeMan::kMaxSegments)
        std::abort();
    // A few seconds of race frames with something moving over the middle of the track.
    world.CreateObjectAt(FuzzWorldServices::kMover, 12.0f, 2.0f, 12.0f, -1);
    for (int frame = 0; frame < 90; ++frame) {
        world.Update(33);
        world.UpdateObjects(33);
        world.StepActiveObjects(33);
        world.CollideObjects(33);
        world.FinishActiveObjects(33);
    }
    const std::vector<uint8_t> saved = world.BuildTrackRecord();
    if (!trackfile::ParseTrackRecord(saved.data(), saved.size(), theme::kDesert, tables, track, &error))
        std::abort();
    return 0;
}
