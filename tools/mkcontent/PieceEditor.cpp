#include "PieceEditor.h"

#include "DataValues.h"
#include "app/RaceSetup.h"

namespace mkcontent {
namespace {

// Data 393 (the pick-up cursor's line) is the track pieces' (tracks.cpp).
DataIdRegistrar g_ids({IntId(394, "palette speech", -1, "the line the piece's palette button speaks")});

// The lines' sound ids: the palette button's is 57500 and the pick-up cursor's 57600 plus the
// piece's index; the theme's own trees have theirs from 57700 on.
constexpr int kPaletteLines = 57500, kPickupLines = 57600;

struct Piece {
    int offset;  // the piece id less the theme's base
    // Road is cheap, scenery dearer, playthings and pickup pads dearer again and stunt pieces the
    // dearest. An 8 x 8 ring round the grid's edge with three stunts and four pads, and playthings,
    // a hill and some scenery inside, stays within the small grid's limit (407); a ring crammed with
    // stunts does not (tests/editor/test_track_costs.cpp builds both).
    float cost;
    const char* name;     // the lines' file names
    const char* palette;  // what the palette button says
    const char* pickup;   // what the pick-up cursor says over the placed piece
};

// clang-format off
const Piece kPieces[] = {
    // Road.
    {205, 0, "start", "The start line. Every track needs one.", "The start line. Click to move it."},
    {201, 10, "straight", "A straight piece of road.", "A straight. Click to pick it up."},
    {203, 10, "curve", "A curve, to turn a corner.", "A curve. Click to pick it up."},
    {208, 10, "tight_curve", "A tight curve on a narrow road.", "A tight curve. Click to pick it up."},
    {204, 30, "wide_curve", "A wide curve, for fast corners.", "A wide curve. Click to pick it up."},
    {209, 30, "narrow_wide_curve", "A wide curve on a narrow road.", "A narrow wide curve. Click to pick it up."},
    {216, 12, "narrow_straight", "A narrow straight.", "A narrow straight. Click to pick it up."},
    {223, 12, "bumpy_straight", "A bumpy straight.", "A bumpy straight. Click to pick it up."},
    {233, 12, "kerb_straight", "A straight with kerbs.", "A straight with kerbs. Click to pick it up."},
    {227, 15, "gate_straight", "A straight under a gate.", "A gate. Click to pick it up."},
    {228, 15, "banner_straight", "A straight with banners.", "Banners. Click to pick them up."},
    {235, 15, "fenced_straight", "A straight with fences.", "A fenced straight. Click to pick it up."},
    {293, 20, "lit_straight", "A straight with street lamps.", "Street lamps. Click to pick them up."},
    {217, 20, "chicane", "A chicane. The road swings out and back.", "A chicane. Click to pick it up."},
    {220, 25, "one_way_straight", "A long one-way straight.", "A one-way straight. Click to pick it up."},
    {225, 25, "crossing", "A crossing, where two roads meet.", "A crossing. Click to pick it up."},
    {212, 20, "ramp", "A ramp up to higher ground.", "A ramp. Click to pick it up."},
    {222, 20, "one_way_ramp", "A one-way ramp.", "A one-way ramp. Click to pick it up."},
    {218, 20, "step", "A step, up one level.", "A step. Click to pick it up."},
    {206, 40, "booster", "A booster. Cars speed up over it.", "A booster. Click to pick it up."},
    {221, 60, "jump", "A jump over a muddy gap.", "A jump. Click to pick it up."},
    {229, 70, "jump_ramp", "A jump ramp. Up, and away!", "A jump ramp. Click to pick it up."},
    {292, 0, "raised_ground", "Raised ground. Click a square to raise it.",
     "Raised ground. Click to take a level off."},
    // Stunts.
    {219, 160, "pit", "A mud pit. Don't stop in it!", "A mud pit. Click to pick it up."},
    {211, 160, "fans", "Fans that blow cars off the road.", "Fans. Click to pick them up."},
    {224, 180, "crusher", "A crusher gate. Time your run!", "A crusher gate. Click to pick it up."},
    {207, 200, "barrel", "A barrel roll. Cars roll right over.", "A barrel roll. Click to pick it up."},
    {226, 220, "cannon", "A cannon that fires cars into the air.", "A cannon. Click to pick it up."},
    {202, 250, "loop", "A loop. Cars ride right round it.", "A loop. Click to pick it up."},
    // Pickup pads and the jam truck's depot.
    {240, 80, "spin_pad", "A pickup pad with spin pickups.", "A spin pad. Click to pick it up."},
    {241, 80, "boost_pad", "A pickup pad with boosts.", "A boost pad. Click to pick it up."},
    {243, 80, "spinner_pad", "A pickup pad with spinners.", "A spinner pad. Click to pick it up."},
    {244, 80, "splat_pad", "A pickup pad with splat droppers.", "A splat pad. Click to pick it up."},
    {247, 80, "jammer_pad", "A pickup pad with jammers.", "A jammer pad. Click to pick it up."},
    {242, 90, "surprise_pad", "A pickup pad with surprises.", "A surprise pad. Click to pick it up."},
    {245, 120, "jam_truck", "The jam truck depot. It sends out a truck.", "The jam truck depot. Click to pick it up."},
    // Playthings beside the road.
    {246, 50, "see_saw", "A see-saw, beside the road.", "A see-saw. Click to pick it up."},
    {248, 50, "swing", "A swing, beside the road.", "A swing. Click to pick it up."},
    {249, 50, "slide", "A slide, beside the road.", "A slide. Click to pick it up."},
    {250, 50, "spinning_top", "A spinning top, beside the road.", "A spinning top. Click to pick it up."},
    {251, 60, "bouncy_castle", "A bouncy castle, beside the road.", "A bouncy castle. Click to pick it up."},
    {252, 60, "windmill", "A windmill, beside the road.", "A windmill. Click to pick it up."},
    {255, 80, "rocket", "A rocket, beside the road.", "A rocket. Click to pick it up."},
    {277, 80, "big_wheel", "A big wheel, beside the road.", "A big wheel. Click to pick it up."},
    // Scenery (the pond stands on raised ground, beside the road).
    {262, 20, "rocks", "A heap of rocks.", "Rocks. Click to pick them up."},
    {264, 20, "cones", "Some traffic cones.", "Cones. Click to pick them up."},
    {265, 20, "sign", "A road sign.", "A sign. Click to pick it up."},
    {266, 20, "bush", "A bush.", "A bush. Click to pick it up."},
    {268, 20, "fence", "A fence.", "A fence. Click to pick it up."},
    {269, 20, "barrels", "A stack of barrels.", "Barrels. Click to pick them up."},
    {276, 20, "flag", "A flag on a pole.", "A flag. Click to pick it up."},
    {278, 20, "crates", "A pile of crates.", "Crates. Click to pick them up."},
    {260, 25, "tree", "A jungle tree.", "A tree. Click to pick it up."},
    {261, 30, "tall_tree", "A tall palm tree.", "A palm tree. Click to pick it up."},
    {263, 30, "hut", "A little hut.", "A hut. Click to pick it up."},
    {272, 30, "lamp_post", "A lamp post that really shines.", "A lamp post. Click to pick it up."},
    {271, 40, "tower", "A tall tower.", "A tower. Click to pick it up."},
    {279, 40, "statue", "A statue.", "A statue. Click to pick it up."},
    {274, 200, "pond", "A pond. Put it on high ground.", "A pond. Click to pick it up."},
};

// The trees that take another shape in a theme (palettepieces.cpp), with lines of their own; a
// pick-up id of -1 keeps the table's line.
struct ThemedPiece {
    int offset, theme;
    const char* name;
    int paletteId;
    const char* palette;
    int pickupId;
    const char* pickup;
};
const ThemedPiece kThemed[] = {
    {260, theme::kIce, "tree_ice", 57701, "A snowy fir tree.", 57711, "A fir tree. Click to pick it up."},
    {260, theme::kDesert, "tree_desert", 57702, "A cactus.", 57712, "A cactus. Click to pick it up."},
    {260, theme::kCity, "tree_city", 57703, "A park tree.", -1, nullptr},
    {261, theme::kCity, "tall_tree_city", 57723, "A tall block of flats.", 57733,
     "A block of flats. Click to pick it up."},
};
// clang-format on

// The pieces that make a sound of their own in every theme, each a loop of the sounds family: what
// moves or hums by the road. Everything else is still or, like the pads and stunts that sound
// when a car sets them off, plays its sound then.
struct Sound {
    int offset, id;
};
const Sound kSounds[] = {
    {206, 55020},  // the booster's hum
    {211, 55021},  // the fans' whirr
    {219, 55024},  // the mud pit's bubbling
    {252, 55022},  // the windmill's creak
    {274, 55023},  // the pond's lapping water
};

// The ice and city start (x200) shares the table's start (x205); the higher raised ground tiles
// (x294, x295) speak as the first level's.
int TableOffset(int offset) {
    if (offset == 200) return 205;
    if (offset == 294 || offset == 295) return 292;
    return offset;
}

const Piece* Find(int offset) {
    for (const Piece& p : kPieces)
        if (p.offset == TableOffset(offset)) return &p;
    return nullptr;
}

}  // namespace

void SetPieceHelp(DataFileBuilder& data, int theme, int offset) {
    const Piece* p = Find(offset);
    if (!p) return;
    int palette = kPaletteLines + p->offset - 200, pickup = kPickupLines + p->offset - 200;
    for (const ThemedPiece& t : kThemed)
        if (t.offset == p->offset && t.theme == theme) {
            palette = t.paletteId;
            if (t.pickupId != -1) pickup = t.pickupId;
        }
    data.Ints(393, {pickup});
    data.Ints(394, {palette});
}

void SetPieceSound(DataFileBuilder& data, int offset) {
    for (const Sound& s : kSounds)
        if (s.offset == offset) data.Ints(386, {s.id});
}

std::vector<int> PieceSounds() {
    std::vector<int> ids;
    for (const Sound& s : kSounds) ids.push_back(s.id);
    return ids;
}

std::vector<float> PieceCosts() {
    std::vector<float> costs(100, 0.0f);
    for (const Piece& p : kPieces) costs[size_t(p.offset - 200)] = p.cost;
    return costs;
}

std::vector<PieceLine> PieceLines() {
    std::vector<PieceLine> lines;
    for (const Piece& p : kPieces) {
        lines.push_back({kPaletteLines + p.offset - 200, std::string("palette_") + p.name, p.palette});
        lines.push_back({kPickupLines + p.offset - 200, std::string("pickup_") + p.name, p.pickup});
    }
    for (const ThemedPiece& t : kThemed) {
        lines.push_back({t.paletteId, std::string("palette_") + t.name, t.palette});
        if (t.pickupId != -1) lines.push_back({t.pickupId, std::string("pickup_") + t.name, t.pickup});
    }
    return lines;
}

}  // namespace mkcontent
