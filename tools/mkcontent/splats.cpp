// The ground splats (assets 12200 to 12203, kind 21) and the car scripts they add to the cars
// on them. Oil (desert) sets a car spinning, glue (city) holds it to a crawl in code, ice sends
// it driving crazily and mud (jungle) makes it sluggish for a while. A splat has no volume of its
// own (it finds cars with its touch sphere); its patch is one of the toy splat meshes.
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"

namespace mkcontent {
namespace {

constexpr int kKindSplat = 21;

// Meshes of the meshes family.
constexpr int kMeshSplatOil = 19014;
constexpr int kMeshSplatGlue = 19015;
constexpr int kMeshSplatIce = 19016;
constexpr int kMeshSplatMud = 19017;

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Splat(int mesh, const char* name) {
    DataFileBuilder f(kKindSplat);
    CDataFile& d = f.File();
    d.SetInt(50, mesh);
    d.SetString(61, name);
    for (int i = 0; i < 5; ++i) d.SetInt(240, -1, i);
    return f.Bytes();
}

// Car scripts: the owner is the car on the splat. The splat adds them every frame the car stays
// on it, with a 200 ms lifetime; the spin and the crazy drive are left alone while they run.
const char* kOilScript =
    "[event_begin]AlwaysTrigger<>[then]CarSpinEffect<Axis=1, Time=1000, Angle=360>[event_end]\r\n";
const char* kIceScript = "[event_begin]AlwaysTrigger<>[then]CarCrazyFX<Type=2, Time=3000>[event_end]\r\n";
const char* kMudScript =
    "[event_begin]AlwaysTrigger<>[then]CarParamsEffect<Acceleration=0.4, Braking=1, Steering=0.8, Grip=1, "
    "SideGrip=1, MaxSpeed=0.5, SlideAngle=1, Lifetime=1500, Self=1>[event_end]\r\n";

bool WriteSplats(ContentSet& set) {
    set.AddAsset(12200, "objects\\splat_oil.zdf", Splat(kMeshSplatOil, "Oil splat"));
    set.AddAsset(12201, "objects\\splat_glue.zdf", Splat(kMeshSplatGlue, "Glue splat"));
    set.AddAsset(12202, "objects\\splat_ice.zdf", Splat(kMeshSplatIce, "Ice splat"));
    set.AddAsset(12203, "objects\\splat_mud.zdf", Splat(kMeshSplatMud, "Mud splat"));
    set.AddAsset(50069, "scripts\\splat_oil.msc", Text(kOilScript));
    set.AddAsset(50072, "scripts\\splat_ice.msc", Text(kIceScript));
    set.AddAsset(50074, "scripts\\splat_mud.msc", Text(kMudScript));
    return true;
}

FamilyRegistrar g_family(60, "splats", WriteSplats);

}  // namespace
}  // namespace mkcontent
