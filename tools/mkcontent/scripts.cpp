// Event scripts of the content set, written in the script language the game parses: the
// scripted world objects (a gift box, a geyser, a crusher and a sign that react to cars), the
// car script files their effects add to the cars they catch, and the scripts of the track
// piece that carries one on the generated tracks (the booster straight of every theme). A script sits beside its object as "<path>.msc"; a script file has an id of its
// own. Every script here must pass `skarvel-res script-check`.
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "assets/PieceTables.h"

namespace mkcontent {
namespace {

constexpr int kKindObject = 5;

// Meshes of the meshes family.
constexpr int kMeshCrate = 19001;
constexpr int kMeshBlock = 19002;
constexpr int kMeshBall = 19005;
constexpr int kMeshSpinner = 19006;

// The scripted world objects.
constexpr int kGiftBox = 11201;
constexpr int kGeyser = 11202;
constexpr int kCrusher = 11203;
constexpr int kSign = 11204;
// Car script files, added to the cars a hazard catches.
constexpr int kCarSpinScript = 11901;
constexpr int kCarWobbleScript = 11902;

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every object reacts through a proximity test, so none needs a volume of its own; one sphere
// keeps cars from driving through the solid ones.
std::vector<uint8_t> Object(int mesh, const char* name, float radius) {
    DataFileBuilder f(kKindObject);
    CDataFile& d = f.File();
    d.SetInt(50, mesh);
    d.SetString(61, name);
    for (int i = 0; i < 5; ++i) d.SetInt(240, i == 0 && radius > 0 ? 0 : -1, i);
    if (radius > 0) {
        d.SetVector(241, 0, 0, 0, 0);
        d.SetVector(242, 0, radius, 0, 0);
        d.SetFloat(243, radius, 0);
        d.SetFloat(244, 0, 0);
        d.SetFloat(245, 0, 0);
    }
    return f.Bytes();
}

// A gift box hands a boost to the car that touches it (never the jam truck), then vanishes.
const char* kGiftBoxScript =
    "Gift box: a boost for the first car to reach it.\r\n"
    "[event_begin]\r\n"
    "  ProximityTrigger<ProxType=0, Radius=6, Self=0, Excluding={60015}>\r\n"
    "[then]\r\n"
    "  CarPickupEffect<Type=1, Time=0>\r\n"
    "  [and] ParticlesEffects<FileID=9007, Offset={0;3;0}, Lifetime=400, Attached=0>\r\n"
    "  [and] DestroyObjectEffect<ApplyToSelf=1>\r\n"
    "[event_end]\r\n";

// A geyser puffs every 4 s; while it blows it pushes cars away and sets them spinning.
const char* kGeyserScript =
    "Geyser: a puff every four seconds, and a blast that throws cars off.\r\n"
    "[event_begin]\r\n"
    "  PulsedTimerTrigger<TimeLimit=4000, TimeVar=0, Offset=0>\r\n"
    "[then]\r\n"
    "  ParticlesEffects<FileID=9001, Offset={0;2;0}, Lifetime=1500, Attached=1>\r\n"
    "[event_end]\r\n"
    "[event_begin]\r\n"
    "  ToggleTimerTrigger<OnTime=1500, OffTime=2500>\r\n"
    "  [and] ProximityTrigger<ProxType=0, Radius=10, Self=0, Excluding={60015}>\r\n"
    "[then]\r\n"
    "  ForceEffect<ForceType=2, ForceMag=3>\r\n"
    "  [and] EventCreateEffect<FileID=11901, Lifetime=300>\r\n"
    "[event_end]\r\n";

// A crusher puts the cars it catches back on the track while it is down.
const char* kCrusherScript =
    "Crusher: down for 0.8 s in every 4 s; what it catches goes back to the track.\r\n"
    "[event_begin]\r\n"
    "  ToggleTimerTrigger<OnTime=800, OffTime=3200>\r\n"
    "  [and] ProximityTrigger<ProxType=0, Radius=10, Self=0>\r\n"
    "[then]\r\n"
    "  DestroyObjectEffect<ApplyToSelf=0>\r\n"
    "  [and] ParticlesEffects<FileID=9007, Offset={0;3;0}, Lifetime=600, Attached=0>\r\n"
    "[event_end]\r\n";

// A sign throws sparks and rattles the cars that pass close by.
const char* kSignScript =
    "Sign: sparks when a car passes, and a rattle for the car.\r\n"
    "[event_begin]\r\n"
    "  ProximityTrigger<ProxType=0, Radius=12>\r\n"
    "[then]\r\n"
    "  ParticlesEffects<FileID=9007, Offset={0;12;0}, Lifetime=300, Attached=1>\r\n"
    "  [and] SoundEffect<Flags=1, Volume=80, Sounds={55038}>\r\n"
    "[event_end]\r\n"
    "[event_begin]\r\n"
    "  ProximityTrigger<ProxType=0, Radius=12, Self=0>\r\n"
    "[then]\r\n"
    "  CarRumbleEffect<Intensity=0.8, Time=400>\r\n"
    "[event_end]\r\n";

// Car scripts: the owner is the car the hazard caught.
const char* kCarSpinText =
    "[event_begin]AlwaysTrigger<>[then]CarSpinEffect<Axis=1, Time=1200, Angle=720>[event_end]\r\n";
const char* kCarWobbleText =
    "[event_begin]AlwaysTrigger<>[then]CarOnTwoWheelsEffect<Type=1, Time=1000>[event_end]\r\n";

// The booster straight: cars on it get more acceleration and top speed for 2 s, and sparks.
// Proximity tests here are spheres: a box meets a car only when one of the box's corners lies
// inside the car's sphere, which a car driving over a cell-sized box never does.
const char* kBoosterScript =
    "Booster straight.\r\n"
    "[event_begin]\r\n"
    "  ProximityTrigger<ProxType=0, Radius=12, Self=0>\r\n"
    "[then]\r\n"
    "  CarParamsEffect<Acceleration=1.3, MaxSpeed=1.2, Lifetime=2000, Self=0>\r\n"
    "  [and] ParticlesEffects<FileID=9007, Offset={0;1;0}, Lifetime=300, Attached=0>\r\n"
    "[event_end]\r\n";

const char* kThemePrefix[theme::kCount] = {"jungle", "ice", "desert", "city"};

bool WriteScripts(ContentSet& set) {
    struct ObjectDef {
        int id;
        const char* stem;
        int mesh;
        const char* name;
        float radius;
        const char* script;
    } objects[] = {
        {kGiftBox, "objects\\gift_box", kMeshCrate, "Gift box", 0, kGiftBoxScript},
        {kGeyser, "objects\\geyser", kMeshBall, "Geyser", 0, kGeyserScript},
        {kCrusher, "objects\\crusher", kMeshBlock, "Crusher", 0, kCrusherScript},
        {kSign, "objects\\sign", kMeshSpinner, "Sign", 3, kSignScript},
    };
    for (const ObjectDef& o : objects) {
        set.AddAsset(o.id, std::string(o.stem) + ".zdf", Object(o.mesh, o.name, o.radius));
        set.AddAsset(0, std::string(o.stem) + ".msc", Text(o.script));
    }
    set.AddAsset(kCarSpinScript, "scripts\\car_spin.msc", Text(kCarSpinText));
    set.AddAsset(kCarWobbleScript, "scripts\\car_wobble.msc", Text(kCarWobbleText));
    for (int th = 0; th < theme::kCount; ++th) {
        const std::string folder = std::string("worlds\\") + kThemePrefix[th] + "\\pieces\\p";
        set.AddAsset(0, folder + "206.msc", Text(kBoosterScript));
    }
    return true;
}

FamilyRegistrar g_family(60, "scripts", WriteScripts);

}  // namespace
}  // namespace mkcontent
