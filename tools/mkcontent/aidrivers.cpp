// The computer drivers' data: a personality for each of the thirteen cars (assets 63 to 75, the
// 20-byte block, with the text file it is made from beside it under AIData) and a cornering
// table for each world theme (assets 1999, 2999, 4999 and 3999, with the ".dat" and ".txt" the
// "/LOAD_TEXT" runs read). The personalities are temperaments that race visibly differently.
// The corner speeds written here are only the seed that the content build's learning runs
// (tools/learncorners) start from: they follow how much grip each theme's ground gives, and the
// drivers then learn the real ones on the theme's tracks.
#include <array>
#include <string>
#include <vector>

#include "Family.h"
#include "race/AIDriverData.h"

namespace mkcontent {
namespace {

struct Temperament {
    const char* file;
    const char* note;
    int racingLine, braking, overtaking, speed, reflex, blocking, cutsCorners, intelligence, craziness;
};

// By car id 60000 upwards.
const Temperament kTemperaments[13] = {
    {"bugracer", "careful: brakes early, holds the line, rarely passes", 95, 85, 25, 90, 300, 0, 5, 60, 0},
    {"scorpion", "bully: blocks and rams whoever comes near", 70, 100, 80, 96, 200, 90, 20, 40, 10},
    {"bluemon", "steady: a clean line and an even pace", 90, 100, 50, 94, 250, 10, 10, 50, 0},
    {"muscle", "reckless: late braking, every gap is a gap", 50, 130, 95, 100, 150, 30, 40, 30, 40},
    {"radium", "pickup hunter: leaves the line for every box", 60, 100, 60, 93, 200, 10, 15, 100, 5},
    {"f1speed", "racer: fast through the corners, passes cleanly", 100, 115, 85, 100, 120, 5, 5, 50, 0},
    {"viper", "aggressive: fast and not above a nudge", 80, 110, 90, 98, 150, 60, 25, 50, 15},
    {"hotrod", "showman: wild lines and crazy spells", 40, 105, 70, 97, 220, 20, 50, 40, 80},
    {"dragster", "straight-line merchant: flat out, slow in the bends", 70, 75, 75, 100, 250, 10, 30, 30, 10},
    {"robot", "machine: exact lines, quick reactions, no risks", 100, 100, 55, 95, 80, 0, 0, 70, 0},
    {"rocket", "hothead: fast starts, rash passes", 60, 120, 100, 99, 180, 40, 35, 30, 30},
    {"greenmon", "timid: yields, brakes hard, keeps out of trouble", 85, 70, 10, 88, 400, 0, 10, 40, 0},
    {"xcar", "all-rounder: a little of everything", 85, 105, 65, 97, 200, 25, 15, 70, 10},
};

// Corner speeds in the car's speed units, by class (small, big, then the pairs), on firm
// ground; each theme scales them by its grip.
constexpr float kFirm[kCornerClasses] = {2.6f, 3.6f, 2.2f, 2.0f, 3.4f, 3.0f, 2.5f, 2.8f, 2.3f, 2.1f};
struct Theme {
    int theme;
    const char* name;
    float grip;
};
const Theme kThemes[4] = {{0, "Jungle", 0.95f}, {1, "Ice", 0.7f}, {2, "Desert", 0.9f}, {3, "City", 1.0f}};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

bool WriteAIDrivers(ContentSet& set) {
    for (int i = 0; i < 13; ++i) {
        const Temperament& t = kTemperaments[i];
        std::string text = std::string("; ") + t.file + ": " + t.note + "\n";
        const auto line = [&text](const char* key, int v) {
            text += std::string(key) + " = " + std::to_string(v) + "\n";
        };
        line("[RacingLine]", t.racingLine);
        line("[Braking]", t.braking);
        line("[Overtaking]", t.overtaking);
        line("[Speed]", t.speed);
        line("[Reflex]", t.reflex);
        line("[Blocking]", t.blocking);
        line("[CutsCorners]", t.cutsCorners);
        line("[Intelligence]", t.intelligence);
        line("[Craziness]", t.craziness);
        SAIPersonality p;
        p.ParseText(text);
        const auto block = p.ToBytes();
        const std::string base = std::string("AIData\\") + t.file;
        set.AddAsset(63 + i, base + ".bin", std::vector<uint8_t>(block.begin(), block.end()),
                     ContentSet::Storage::Stored);
        set.AddAsset(0, base + ".txt", Bytes(text), ContentSet::Storage::Loose);
    }
    for (const Theme& th : kThemes) {
        SCorneringTable table;
        for (int c = 0; c < kCornerClasses; ++c) table.target[c] = kFirm[c] * th.grip;
        const auto dat = table.SpeedBytes();
        const std::string base = std::string("AIData\\CorneringData\\") + th.name;
        set.AddAsset(CorneringAssetId(th.theme), CorneringAssetPath(th.theme),
                     std::vector<uint8_t>(dat.begin(), dat.end()), ContentSet::Storage::Stored);
        set.AddAsset(0, base + ".dat", std::vector<uint8_t>(dat.begin(), dat.end()),
                     ContentSet::Storage::Loose);
        set.AddAsset(0, base + ".txt", Bytes(table.SpeedsText()), ContentSet::Storage::Loose);
    }
    return true;
}

FamilyRegistrar g_family(48, "aidrivers", WriteAIDrivers);

}  // namespace
}  // namespace mkcontent
