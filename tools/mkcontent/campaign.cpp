// The campaign: its 21 races (asset 4) over the four worlds with their own closed circuits in
// "CampaignTracks", the world map (background, node buttons, the won and blinking looks, the
// decorations and the five regions' landmark animations, the panel's layout) and the lap of
// honour's reward icons and pictures with its layout. The world map panel draws its animations
// and node buttons at places the game fixes, so the layout here keeps every button clear of them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ControlHelp.h"
#include "DataValues.h"
#include "Family.h"
#include "Images.h"
#include "TrackShapes.h"
#include "assets/AssetIds.h"
#include "assets/PieceTables.h"
#include "platform/text.h"
#include "world/TrackFile.h"

namespace mkcontent {
namespace {

constexpr int kTypeCampaign = 31;
constexpr int kTypePanel = 40;
constexpr Rgb kKey{255, 0, 255};
// Pictures of this family without an id the game fixes (button looks, panel pictures).
constexpr int kFirstFreeId = 44000;
constexpr int kNodes = 21;

struct Mode {
    int index, w, h;
    float s;
};
const Mode kModes[2] = {{0, 640, 480, 1.0f}, {1, 800, 600, 1.25f}};
int S(const Mode& m, int v) { return int(std::lround(v * m.s)); }
std::string ModeName(const Mode& m) { return m.index == 0 ? "640" : "800"; }

// ---- the races ---------------------------------------------------------------------------------

// By node: theme (0 jungle, 1 ice, 2 desert, 3 city; the map's regions), rivals (letters of
// "fgsrvbamx", at most three), grid size (0 8 x 8, 1 16 x 16), and the palette piece won. The
// first race is the player's to learn on: one rival, Vetch, whose heavy car brakes and steers
// worst of all (a player holding the throttle on the lane assist beats it). Race 12's rivals,
// Fennel and Gorse, drive cars as slow off the mark as car 7, which the workshop offers there:
// quicker-accelerating rivals pulled away off the grid and out of every corner.
struct Race {
    int theme;
    const char* rivals;
    int size;
    int unlock;  // group x 100 + slot; -1 none
};
const Race kRaces[kNodes] = {
    {3, "v", 0, -1},    {3, "fg", 0, 3},   {3, "gs", 0, 4},   {3, "sr", 0, 105},  {3, "frv", 0, 106},
    {2, "vb", 0, -1},   {2, "ba", 0, 7},   {2, "gam", 0, 8},  {2, "rmx", 0, 107}, {2, "vbx", 0, 108},
    {0, "fa", 1, -1},   {0, "fg", 1, 9},   {0, "rbx", 1, 10}, {0, "gva", 1, 109}, {0, "bam", 1, 110},
    {1, "fsx", 1, -1},  {1, "gvm", 1, 11}, {1, "rax", 1, -1}, {1, "sbm", 1, 111}, {1, "vax", 1, 12},
    {3, "amx", 1, 112},
};

std::string TrackName(int node) {
    char name[32];
    std::snprintf(name, sizeof name, "camp%02d.trk", node + 1);
    return name;
}

std::vector<uint8_t> CampaignData() {
    DataFileBuilder f(kTypeCampaign);
    CDataFile& d = f.File();
    d.SetInt(280, 1);
    d.SetInt(281, kNodes);
    for (int group = 0; group * 5 < kNodes; ++group) {
        std::string names, rivals;
        for (int i = group * 5; i < std::min(kNodes, group * 5 + 5); ++i) {
            names += "\"" + TrackName(i) + "\" ";
            rivals += std::string("\"") + kRaces[i].rivals + "\" ";
        }
        d.SetString(282 + group, names.c_str());
        d.SetString(292 + group, rivals.c_str());
    }
    for (int i = 0; i < kNodes; ++i) {
        // The race start sets the laps from the grid size; the value here is only a default.
        d.SetInt(290, 3, i);
        d.SetInt(291, kRaces[i].theme, i);
        d.SetInt(307, kRaces[i].unlock, i);
    }
    return f.Bytes();
}

// A ring with a booster halfway along the far row (as the game's own tracks).
void BoosterRing(trackfile::STrackLayout& t, int x0, int z0, int x1, int z1, int zs) {
    Ring(t, x0, z0, x1, z1, zs);
    t.At((x0 + x1) / 2, z1) = {-1.0f, CPieceTables::GetThemeBase(t.theme) + 206, 1, 0};
}

// The route's step by its direction of travel (a piece's rotation: 0 +z, 1 +x, 2 -z, 3 -x).
constexpr int kStepX[4] = {0, 1, 0, -1}, kStepZ[4] = {1, 0, -1, 0};

// A climb on a straight run of the ring that the route drives in direction `dir`: from (x, z) a
// ramp up a level, a straight raised to it and a ramp turned against the route back down.
void RampOver(trackfile::STrackLayout& t, int x, int z, int dir) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    t.At(x, z) = {-1.0f, base + 212, dir, 0};
    t.At(x + kStepX[dir], z + kStepZ[dir]) = {8.0f, base + 201, dir % 2, 0};
    t.At(x + 2 * kStepX[dir], z + 2 * kStepZ[dir]) = {-1.0f, base + 212, (dir + 2) % 4, 0};
}

// A climb to one of the ring's corners, as the game's large tracks climb: a ramp up on the cell
// before the corner (the route coming in in direction `in`), the corner raised a level, and a
// ramp turned against the route on the cell after it (the route going on in direction `out`).
void RampOverCorner(trackfile::STrackLayout& t, int x, int z, int in, int out) {
    const int base = CPieceTables::GetThemeBase(t.theme);
    t.At(x - kStepX[in], z - kStepZ[in]) = {-1.0f, base + 212, in, 0};
    t.At(x, z).height = 8.0f;
    t.At(x + kStepX[out], z + kStepZ[out]) = {-1.0f, base + 212, (out + 2) % 4, 0};
}

// Each race its own circuit: the ring's corners and the hills inside it vary with the node.
std::vector<uint8_t> CampaignTrack(int node) {
    const Race& r = kRaces[node];
    trackfile::STrackLayout t;
    t.Reset(r.size, r.theme);
    t.routeComplete = true;
    int x0 = 1, z0 = 1, x1 = 6, z1 = 6;
    if (r.size) {
        x0 = 1 + node % 2;
        z0 = 1 + (node % 3 == 2 ? 1 : 0);
        x1 = 14 - node % 3;
        z1 = 14 - node % 4;
    }
    const int zs = z0 + 1 + node % std::max(1, z1 - z0 - 2);
    BoosterRing(t, x0, z0, x1, z1, zs);
    // One race of each theme meets the jam truck and the pickup spawners.
    if (node == 1 || node == 6 || node == 11 || node == 16) {
        PlaceJamTruckSpawner(t, x0, z0, x1, z1, zs);
        PlaceSpawners(t, x0, z0, x1, z1, zs);
    }
    // The first race of each region after the learner's meets the stunt pieces.
    if (node == 1 || node == 6 || node == 11 || node == 16) PlaceStuntPieces(t, x0, z0, x1, z1, zs);
    // One race of each theme climbs a level by a ramp and comes back down by a ramp turned against
    // the route: the third city race at the top of its right column; the first desert race, the
    // second jungle race and the fourth ice race up to a raised corner, as the large game tracks
    // climb, coming onto the ramp off a straight run and down onto the next side's straights.
    // (The desert's stunt race has no three cells free for it; on the other desert rings, or with
    // the ramp just after a corner, the player lost the race at the first try.)
    if (node == 2) RampOver(t, x1, z1 - 1, 2);
    if (node == 5) RampOverCorner(t, x1, z1, 1, 2);
    if (node == 11) RampOverCorner(t, x0, z0, 3, 0);
    if (node == 18) RampOverCorner(t, x1, z1, 1, 2);
    // Hills inside the ring, away from the road.
    for (int z = z0 + 2; z <= z1 - 2; ++z)
        for (int x = x0 + 2; x <= x1 - 2; ++x) t.At(x, z).height = 8.0f * float(1 + (x * 3 + z + node) % 3);
    return trackfile::WriteTrackRecord(t);
}

// ---- drawing -----------------------------------------------------------------------------------

class Pic : public Canvas {
public:
    using Canvas::Canvas;
    void Tri(float ax, float ay, float bx, float by, float cx, float cy, Rgb c) {
        const int minX = int(std::min({ax, bx, cx})), maxX = int(std::max({ax, bx, cx}));
        const int minY = int(std::min({ay, by, cy})), maxY = int(std::max({ay, by, cy}));
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                const float d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by);
                const float d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy);
                const float d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay);
                const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
                if (!(neg && pos)) Set(x, y, c);
            }
    }
    // Copies another picture in at (x, y), its key colour left out.
    void Put(const Picture& p, int x, int y) {
        for (int j = 0; j < p.H(); ++j)
            for (int i = 0; i < p.W(); ++i) {
                const Rgb c = p.Get(i, j);
                if (c.r == kKey.r && c.g == kKey.g && c.b == kKey.b) continue;
                Set(x + i, y + j, c);
            }
    }
};

class Writer {
public:
    Writer(ContentSet& set, const std::string& fontPath) : m_set(set), m_fontPath(fontPath) {
        for (const auto& a : set.Assets()) m_used.insert(a.id);
    }
    ~Writer() {
        for (auto& f : m_fonts) {
            pf::text::DeleteFont(f[0]);
            pf::text::DeleteFont(f[1]);
        }
    }
    pf::text::Font* Font(const Mode& m, bool big) {
        auto& f = m_fonts[m.index];
        if (!f[0]) {
            f[0] = pf::text::CreateFont(m_fontPath, S(m, 13), 700);
            f[1] = pf::text::CreateFont(m_fontPath, S(m, 22), 700);
        }
        return f[big ? 1 : 0];
    }
    bool Used(int id) const { return m_used.count(id) != 0; }
    void Add(int id, const std::string& path, const Picture& p) {
        m_used.insert(id);
        m_set.AddAsset(id, path + ".tga", p.Tga());
    }
    int AddFree(const std::string& path, const Picture& p) {
        while (Used(m_next)) ++m_next;
        const int id = m_next++;
        Add(id, path, p);
        return id;
    }
    void Text(int id, const std::string& name, const std::string& text) {
        m_used.insert(id);
        m_set.AddAsset(id, "text\\" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
    ContentSet& Set() { return m_set; }

private:
    ContentSet& m_set;
    std::string m_fontPath;
    std::array<std::array<pf::text::Font*, 2>, 2> m_fonts{};
    std::set<int> m_used;
    int m_next = kFirstFreeId;
};

// ---- the world map -----------------------------------------------------------------------------

struct Box {
    int x, y, w, h;
    bool Overlaps(const Box& o, int margin) const {
        return x - margin < o.x + o.w && o.x - margin < x + w && y - margin < o.y + o.h &&
               o.y - margin < y + h;
    }
};

// The animations' places (the panel's own tables, by screen mode).
const int kDecoration[32][2][2] = {
    {{362, 328}, {430, 384}}, {{401, 343}, {471, 397}}, {{381, 365}, {449, 420}}, {{421, 375}, {487, 429}},
    {{344, 374}, {408, 430}}, {{384, 392}, {453, 448}}, {{101, 244}, {126, 287}}, {{142, 248}, {165, 297}},
    {{158, 275}, {187, 320}}, {{64, 59}, {140, 320}},   {{80, 322}, {131, 345}},  {{64, 271}, {93, 311}},
    {{40, 177}, {80, 252}},   {{55, 153}, {40, 210}},   {{32, 129}, {81, 195}},   {{61, 104}, {50, 168}},
    {{42, 67}, {107, 148}},   {{120, 87}, {87, 126}},   {{147, 62}, {119, 106}},  {{222, 67}, {276, 87}},
    {{252, 96}, {324, 81}},   {{274, 66}, {338, 113}},  {{475, 40}, {311, 138}},  {{517, 53}, {583, 68}},
    {{558, 66}, {635, 55}},   {{554, 89}, {629, 94}},   {{506, 103}, {673, 106}}, {{542, 128}, {627, 134}},
    {{506, 137}, {566, 227}}, {{490, 168}, {602, 198}}, {{537, 179}, {627, 235}}, {{562, 203}, {668, 206}}};
const int kBirds[2][2][2] = {{{361, 191}, {443, 244}}, {{335, 227}, {415, 284}}};

// The five regions in the panel's order: the nodes 0-4 (city), 5-9 (desert), 10-14 (jungle),
// 15-19 (ice), 20 (final); their landmark strips and places.
struct Region {
    const char* name;
    int firstNode, nodes;
    int strip[2];  // first strip id by mode (three in a row)
    int at[2][2];
    Rgb land;
};
const Region kRegions[5] = {
    {"city", 0, 5, {33282, 33082}, {{280, 261}, {331, 333}}, {150, 150, 160}},
    {"desert", 5, 5, {33276, 33076}, {{182, 93}, {233, 126}}, {225, 190, 115}},
    {"jungle", 10, 5, {33285, 33085}, {{367, 126}, {448, 141}}, {70, 160, 60}},
    {"ice", 15, 5, {33279, 33079}, {{449, 263}, {554, 320}}, {235, 242, 252}},
    {"final", 20, 1, {33288, 33088}, {{287, 163}, {353, 202}}, {200, 110, 60}},
};

int DecorationSide(const Mode& m) { return S(m, 14); }
int BirdSide(const Mode& m) { return S(m, 20); }
int LandmarkSide(const Mode& m) { return S(m, 44); }
int NodeSide(const Mode& m) { return S(m, 22); }

Box BackButton(const Mode& m) { return {S(m, 500), S(m, 420), S(m, 110), S(m, 36)}; }
Box TitleCard(const Mode& m) { return {S(m, 200), S(m, 6), S(m, 240), S(m, 34)}; }

std::vector<Box> MapObstacles(const Mode& m) {
    std::vector<Box> boxes;
    for (const auto& d : kDecoration)
        boxes.push_back({d[m.index][0], d[m.index][1], DecorationSide(m), DecorationSide(m)});
    for (const auto& b : kBirds) boxes.push_back({b[m.index][0], b[m.index][1], BirdSide(m), BirdSide(m)});
    for (const Region& r : kRegions)
        boxes.push_back({r.at[m.index][0], r.at[m.index][1], LandmarkSide(m), LandmarkSide(m)});
    boxes.push_back(BackButton(m));
    boxes.push_back(TitleCard(m));
    // The help panel's corner.
    boxes.push_back({0, m.index ? 466 : 350, m.index ? 135 : 131, m.h});
    return boxes;
}

// A place at 800 x 600 taken to 640 x 480: the same place relative to the region's landmark, at
// the small map's scale.
Box SmallPlace(const Region& r, const Box& b) {
    const Mode &small = kModes[0], &large = kModes[1];
    const float dx = b.x + b.w / 2.0f - (r.at[large.index][0] + LandmarkSide(large) / 2.0f);
    const float dy = b.y + b.h / 2.0f - (r.at[large.index][1] + LandmarkSide(large) / 2.0f);
    const float scale = small.s / large.s;
    const int side = NodeSide(small);
    return {int(std::lround(r.at[small.index][0] + LandmarkSide(small) / 2.0f + dx * scale)) - side / 2,
            int(std::lround(r.at[small.index][1] + LandmarkSide(small) / 2.0f + dy * scale)) - side / 2, side,
            side};
}

struct Leg {
    float ax, ay, bx, by;
    bool Crosses(const Leg& o) const {
        auto side = [](float x0, float y0, float x1, float y1, float x, float y) {
            return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
        };
        return side(ax, ay, bx, by, o.ax, o.ay) * side(ax, ay, bx, by, o.bx, o.by) < 0 &&
               side(o.ax, o.ay, o.bx, o.by, ax, ay) * side(o.ax, o.ay, o.bx, o.by, bx, by) < 0;
    }
    float Length() const { return std::hypot(bx - ax, by - ay); }
};

Leg LegBetween(const Box& a, const Box& b) {
    return {a.x + a.w / 2.0f, a.y + a.h / 2.0f, b.x + b.w / 2.0f, b.y + b.h / 2.0f};
}

// The node buttons of every region at 800 x 600, on free places round the region's landmark
// (nothing over an animation, another button or the edge, at either screen mode). The landmark
// button (the region's last race) is one of the three places nearest its landmark, and the
// region's places and their order are the ones whose dotted route, from the race before through
// the region to the landmark button and on towards the next region, crosses no other leg of the
// route, with short legs and the races close round the landmark.
std::array<Box, kNodes> LargeNodeButtons() {
    const Mode& m = kModes[1];
    std::array<Box, kNodes> placed[2] = {};  // by screen mode
    std::vector<Box> taken = MapObstacles(m), takenSmall = MapObstacles(kModes[0]);
    std::vector<Leg> route[2];
    const int side = NodeSide(m), half = LandmarkSide(m) / 2;
    const int reachX = 770, reachY = 570;
    for (const Region& r : kRegions) {
        const float cx = float(r.at[m.index][0] + half), cy = float(r.at[m.index][1] + half);
        std::vector<Box> free;
        for (int radius = S(m, 28); radius < S(m, 160) && int(free.size()) < r.nodes * 2; radius += S(m, 6))
            for (int a = 0; a < 24; ++a) {
                const float t = 6.2831853f * float(a) / 24.0f + 0.4f * float(&r - kRegions);
                const Box b{int(cx + radius * std::cos(t)) - side / 2,
                            int(cy + radius * std::sin(t)) - side / 2, side, side};
                const Box small = SmallPlace(r, b);
                if (b.x < 4 || b.y < 4 || b.x + b.w > reachX || b.y + b.h > reachY) continue;
                if (small.x < 4 || small.y < 4 || small.x + small.w > 620 || small.y + small.h > 460) continue;
                bool clear = true;
                for (const Box& o : taken) clear = clear && !b.Overlaps(o, 3);
                for (const Box& o : takenSmall) clear = clear && !small.Overlaps(o, 3);
                for (const Box& o : free) clear = clear && !b.Overlaps(o, 3) && !small.Overlaps(SmallPlace(r, o), 3);
                if (clear) free.push_back(b);
            }
        if (int(free.size()) < r.nodes) continue;
        // Where the route comes from and where it goes on to (the next region's landmark), and the
        // legs of a choice, at either screen mode.
        const bool first = r.firstNode == 0;
        const Region* next = &r + 1 < kRegions + 5 ? &r + 1 : nullptr;
        auto legsOf = [&](int mode, const std::vector<int>& order) {
            auto at = [&](int i) { return mode == 1 ? free[size_t(i)] : SmallPlace(r, free[size_t(i)]); };
            std::vector<Leg> legs;
            if (!first) legs.push_back(LegBetween(placed[mode][size_t(r.firstNode - 1)], at(order[0])));
            for (size_t i = 0; i + 1 < order.size(); ++i) legs.push_back(LegBetween(at(order[i]), at(order[i + 1])));
            if (next) {
                const int landmark = LandmarkSide(kModes[mode]);
                legs.push_back(LegBetween(at(order.back()), Box{next->at[mode][0], next->at[mode][1], landmark, landmark}));
            }
            return legs;
        };
        std::vector<int> best;
        float bestCost = 0;
        std::vector<int> order(size_t(r.nodes));
        std::vector<bool> used(free.size());
        // Every choice of places in order, the landmark button last: a depth-first walk.
        std::function<void(int)> walk = [&](int k) {
            if (k == r.nodes) {
                // Short legs, and the region's races close round its landmark, on its own island.
                float cost = 0;
                for (int node : order)
                    cost += 1.5f * std::hypot(free[size_t(node)].x + side / 2.0f - cx,
                                              free[size_t(node)].y + side / 2.0f - cy);
                for (int mode = 0; mode < 2; ++mode) {
                    const std::vector<Leg> legs = legsOf(mode, order);
                    for (size_t i = 0; i < legs.size(); ++i) {
                        const bool between = (!first && i == 0) || (next && i + 1 == legs.size());
                        if (mode == 1) cost += legs[i].Length() * (between ? 0.5f : 1.0f);
                        for (const Leg& o : route[mode]) cost += legs[i].Crosses(o) ? 10000.0f : 0.0f;
                        for (size_t j = i + 2; j < legs.size(); ++j)
                            cost += legs[i].Crosses(legs[j]) ? 10000.0f : 0.0f;
                    }
                }
                if (best.empty() || cost < bestCost) best = order, bestCost = cost;
                return;
            }
            const bool landmark = k == r.nodes - 1;
            for (size_t i = 0; i < (landmark ? std::min<size_t>(3, free.size()) : free.size()); ++i) {
                if (used[i]) continue;
                used[i] = true;
                order[size_t(k)] = int(i);
                walk(k + 1);
                used[i] = false;
            }
        };
        walk(0);
        for (int mode = 0; mode < 2; ++mode) {
            std::vector<Leg> legs = legsOf(mode, best);
            if (next) legs.pop_back();  // the next region's own choice draws it
            route[mode].insert(route[mode].end(), legs.begin(), legs.end());
        }
        for (int k = 0; k < r.nodes; ++k) {
            const Box& b = free[size_t(best[size_t(k)])];
            placed[1][size_t(r.firstNode + k)] = b;
            placed[0][size_t(r.firstNode + k)] = SmallPlace(r, b);
            taken.push_back(b);
            takenSmall.push_back(SmallPlace(r, b));
        }
    }
    return placed[1];
}

// The map is one map at both screen modes: at 640 x 480 each button lies where it lies at
// 800 x 600 relative to its region's landmark, at that mode's scale, so that a player who changes
// the resolution finds every race where it was and the dotted route the same. (Placed apart, the
// two modes' decorations led the search to other places, and the small map numbered the races
// round a tangled route.)
std::array<Box, kNodes> NodeButtons(const Mode& m) {
    std::array<Box, kNodes> out = LargeNodeButtons();
    if (m.index == kModes[1].index) return out;
    for (const Region& r : kRegions)
        for (int node = r.firstNode; node < r.firstNode + r.nodes; ++node)
            out[size_t(node)] = SmallPlace(r, out[size_t(node)]);
    return out;
}

Pic MapBackground(const Mode& m) {
    Pic p(m.w, m.h, Rgb{40, 90, 170});
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if ((x / 6 + y / 6) % 7 == 0) p.Set(x, y, Rgb{60, 110, 190});
    const std::array<Box, kNodes> nodes = NodeButtons(m);
    // Each region's island covers its landmark and its races' buttons.
    for (const Region& r : kRegions) {
        const int half = LandmarkSide(m) / 2;
        const float cx = float(r.at[m.index][0] + half), cy = float(r.at[m.index][1] + half);
        float radius = float(half + S(m, 8));
        for (int n = r.firstNode; n < r.firstNode + r.nodes; ++n) {
            const Box& b = nodes[size_t(n)];
            radius = std::max(radius, std::hypot(b.x + b.w / 2 - cx, b.y + b.h / 2 - cy) + float(b.w));
        }
        p.Disc(cx, cy, radius + S(m, 4), Rgb{230, 215, 160});
        p.Disc(cx, cy, radius, r.land);
    }
    // Dotted paths from race to race.
    for (int n = 0; n + 1 < kNodes; ++n) {
        const Box &a = nodes[size_t(n)], &b = nodes[size_t(n + 1)];
        const float ax = a.x + a.w / 2.0f, ay = a.y + a.h / 2.0f, bx = b.x + b.w / 2.0f,
                    by = b.y + b.h / 2.0f;
        const int steps = int(std::hypot(bx - ax, by - ay) / S(m, 7));
        for (int s = 1; s < steps; ++s)
            p.Disc(ax + (bx - ax) * s / steps, ay + (by - ay) * s / steps, 1.5f * m.s, Rgb{120, 60, 30});
    }
    return p;
}

// A node button's look: a disc with the race number (locked grey, open blue, pressed orange,
// hovered light blue); the won look is a gold disc with a star, and the blink look a white glow.
Pic NodeLook(Writer& w, const Mode& m, Rgb face, const std::string& label) {
    const int side = NodeSide(m);
    Pic p(side, side, kKey);
    p.Disc(side / 2.0f - 0.5f, side / 2.0f - 0.5f, side / 2.0f - 0.5f, Rgb{30, 30, 40});
    p.Disc(side / 2.0f - 0.5f, side / 2.0f - 0.5f, side / 2.0f - 2.5f, face);
    p.Text(w.Font(m, false), 0, 0, side, side, label, Rgb{20, 20, 30});
    return p;
}

Pic WonLook(const Mode& m) {
    const int side = NodeSide(m);
    const float c = side / 2.0f - 0.5f;
    Pic p(side, side, kKey);
    p.Disc(c, c, c, Rgb{120, 70, 10});
    p.Disc(c, c, c - 2, Rgb{250, 200, 40});
    const float r = c - 4;
    for (int k = 0; k < 5; ++k) {
        const float a = -1.5708f + 6.2831853f * k / 5.0f, b = a + 6.2831853f / 5.0f;
        p.Tri(c, c, c + r * std::cos(a), c + r * std::sin(a), c + r * 0.4f * std::cos((a + b) / 2),
              c + r * 0.4f * std::sin((a + b) / 2), Rgb{255, 250, 220});
        p.Tri(c, c, c + r * std::cos(b), c + r * std::sin(b), c + r * 0.4f * std::cos((a + b) / 2),
              c + r * 0.4f * std::sin((a + b) / 2), Rgb{255, 250, 220});
    }
    return p;
}

Pic BlinkLook(const Mode& m) {
    const int side = NodeSide(m);
    const float c = side / 2.0f - 0.5f;
    Pic p(side, side, kKey);
    p.Disc(c, c, c, Rgb{255, 255, 255});
    p.Disc(c, c, c - 3, Rgb{180, 230, 255});
    return p;
}

// A strip of frames stacked from the top.
Pic Strip(int side, int frames, const std::function<void(Pic&, int frame, int y0)>& draw) {
    Pic p(side, side * frames, kKey);
    for (int f = 0; f < frames; ++f) draw(p, f, f * side);
    return p;
}

// The decorations: waves that rise and break; the birds: a gull flapping.
Pic WaveStrip(const Mode& m) {
    const int side = DecorationSide(m);
    return Strip(side, 10, [side](Pic& p, int f, int y0) {
        const float phase = 6.2831853f * f / 10.0f;
        for (int x = 0; x < side; ++x) {
            const float y = side * 0.55f - std::sin(phase + x * 0.6f) * side * 0.2f;
            p.Set(x, y0 + int(y), Rgb{235, 245, 255});
            p.Set(x, y0 + int(y) + 1, Rgb{160, 200, 240});
        }
    });
}

Pic BirdStrip(const Mode& m) {
    const int side = BirdSide(m);
    return Strip(side, 9, [side](Pic& p, int f, int y0) {
        const float lift = std::sin(6.2831853f * f / 9.0f) * side * 0.25f;
        const float cx = side / 2.0f, cy = y0 + side / 2.0f;
        for (int x = 0; x < side / 2; ++x) {
            const float t = float(x) / (side / 2.0f);
            const int y = int(cy - lift * t + t * t * 2);
            p.Set(int(cx + x), y, Rgb{250, 250, 250});
            p.Set(int(cx - x), y, Rgb{250, 250, 250});
            p.Set(int(cx + x), y + 1, Rgb{90, 90, 100});
            p.Set(int(cx - x), y + 1, Rgb{90, 90, 100});
        }
    });
}

// A region's landmark in one frame: t runs 0..1 over the cycle; lively bounces it, grey is the
// look of a region whose last race is still locked.
void DrawLandmark(Pic& p, int region, int side, int y0, float t, bool lively, bool grey) {
    auto col = [grey](Rgb c) { return grey ? Mix(c, Rgb{120, 120, 120}, 0.75f) : c; };
    const float bounce = lively ? std::fabs(std::sin(t * 6.2831853f)) * side * 0.12f : 0.0f;
    const float sway =
        lively ? std::sin(t * 6.2831853f) * side * 0.06f : std::sin(t * 6.2831853f) * side * 0.02f;
    const float base = y0 + side - 3 - bounce, cx = side / 2.0f + sway;
    const float s = float(side);
    switch (region) {
    case 0:  // city: three towers with lit windows
        for (int k = 0; k < 3; ++k) {
            const int w = int(s * 0.22f), h = int(s * (0.45f + 0.18f * (k % 2 ? 1 : 0) + 0.1f * k));
            const int x = int(cx - s * 0.36f + k * s * 0.25f);
            p.Fill(x, int(base) - h, w, h, col(Rgb{90, 95, 110}));
            for (int wy = int(base) - h + 3; wy < int(base) - 3; wy += 5)
                for (int wx = x + 2; wx < x + w - 2; wx += 4)
                    if (((wx + wy + int(t * 10)) / 3) % 3) p.Fill(wx, wy, 2, 2, col(Rgb{255, 230, 110}));
        }
        break;
    case 1:  // desert: a pyramid under the sun
        p.Disc(s * 0.78f, y0 + s * 0.22f - bounce * 0.5f, s * 0.1f, col(Rgb{255, 200, 60}));
        p.Tri(cx - s * 0.42f, base, cx + s * 0.42f, base, cx, base - s * 0.6f, col(Rgb{200, 150, 70}));
        p.Tri(cx, base, cx + s * 0.42f, base, cx, base - s * 0.6f, col(Rgb{160, 115, 50}));
        break;
    case 2:  // jungle: a palm tree
        p.Fill(int(cx) - 2, int(base - s * 0.6f), 4, int(s * 0.6f), col(Rgb{120, 80, 40}));
        for (int k = 0; k < 5; ++k) {
            const float a = 3.1416f + 0.6f * k + sway * 0.05f;
            p.Tri(cx, base - s * 0.6f, cx + std::cos(a) * s * 0.4f,
                  base - s * 0.6f + std::sin(a) * s * 0.25f + s * 0.1f, cx + std::cos(a) * s * 0.3f,
                  base - s * 0.6f + std::sin(a) * s * 0.2f, col(Rgb{40, 150, 50}));
        }
        break;
    case 3:  // ice: an igloo and a peak
        p.Tri(cx - s * 0.1f, base, cx + s * 0.45f, base, cx + s * 0.2f, base - s * 0.65f,
              col(Rgb{190, 215, 240}));
        p.Disc(cx - s * 0.12f, base - 2, s * 0.25f, col(Rgb{250, 252, 255}));
        p.Fill(0, int(base) - 1, side, 3, kKey);
        p.Disc(cx - s * 0.12f, base - 4, s * 0.08f, col(Rgb{60, 80, 110}));
        break;
    default:  // the final race: a trophy
        p.Fill(int(cx - s * 0.15f), int(base - s * 0.12f), int(s * 0.3f), int(s * 0.12f),
               col(Rgb{120, 80, 20}));
        p.Fill(int(cx) - 2, int(base - s * 0.3f), 4, int(s * 0.2f), col(Rgb{230, 180, 40}));
        p.Disc(cx, base - s * 0.5f, s * 0.22f, col(Rgb{250, 205, 50}));
        p.Fill(int(cx - s * 0.22f), int(base - s * 0.75f), int(s * 0.44f) + 1, int(s * 0.25f), kKey);
        if (lively)
            for (int k = 0; k < 4; ++k)
                p.Disc(cx + std::cos(t * 12.56f + k * 1.57f) * s * 0.35f,
                       y0 + s * 0.3f + std::sin(t * 12.56f + k) * 4, 1.5f, Rgb{255, 255, 255});
        break;
    }
}

void WriteMap(Writer& w) {
    for (const Mode& m : kModes) {
        const std::string n = ModeName(m);
        const bool large = m.index == 1;
        w.Add(large ? 33001 : 33201, "interface\\backgrounds\\map_" + n, MapBackground(m));
        for (int node = 0; node < kNodes; ++node)
            w.Add((large ? 33031 : 33231) + node, "interface\\map\\won_" + std::to_string(node) + "_" + n,
                  WonLook(m));
        w.Add(large ? 33091 : 33291, "interface\\map\\blink_" + n, BlinkLook(m));
        w.Add(large ? 33074 : 33274, "interface\\map\\waves_" + n, WaveStrip(m));
        w.Add(large ? 33073 : 33273, "interface\\map\\gull_" + n, BirdStrip(m));
        const int side = LandmarkSide(m);
        for (int r = 0; r < 5; ++r) {
            const int first = kRegions[r].strip[m.index];
            const std::string stem = std::string("interface\\map\\") + kRegions[r].name + "_";
            // Hovered (21 frames), open (11 frames) and locked (11 frames).
            w.Add(first, stem + "hover_" + n, Strip(side, 21, [&](Pic& p, int f, int y0) {
                      DrawLandmark(p, r, side, y0, f / 21.0f, true, false);
                  }));
            w.Add(first + 1, stem + "open_" + n, Strip(side, 11, [&](Pic& p, int f, int y0) {
                      DrawLandmark(p, r, side, y0, f / 11.0f, false, false);
                  }));
            w.Add(first + 2, stem + "locked_" + n, Strip(side, 11, [&](Pic& p, int f, int y0) {
                      DrawLandmark(p, r, side, y0, f / 11.0f, false, true);
                  }));
        }
    }
}

// ---- panel layouts -----------------------------------------------------------------------------

struct Control {
    int kind;  // 0 push, 4 text
    Box box;
    int looks[4];  // active, normal, pressed, hover
    int font;
    int help = -1;  // the line the guide speaks while the pointer rests on it (ControlHelp.h)
};

void WriteLayout(Writer& w, const Mode& m, int index, int dataId, int picture,
                 const std::vector<Control>& controls) {
    DataFileBuilder f(kTypePanel);
    CDataFile& d = f.File();
    f.Ints(100, {picture, 0});
    d.SetVector(101, 0, 0, 0);
    d.SetVector(102, float(-m.w), 0, 0);
    f.Ints(103, {int32_t(controls.size())});
    PanelControls table;
    std::vector<int32_t> v[4];
    for (const Control& c : controls) {
        table.Add(c.kind, c.box.x, c.box.y, c.box.w, c.box.h, c.looks, c.help);
        v[0].push_back(c.font);
        v[1].push_back(40);
        v[2].push_back(0xFFFFFF);
        v[3].push_back(0x503020);
    }
    table.WriteTo(f);
    const int ids[4] = {120, 137, 122, 123};
    for (int k = 0; k < 4; ++k) f.Ints(ids[k], v[k]);
    w.Set().AddAsset(dataId, "interface\\panels\\panel" + std::to_string(index) + "_" + ModeName(m) + ".zdf",
                     f.Bytes());
}

void ButtonLooks(Writer& w, const Mode& m, const Box& b, const std::string& label, const std::string& name,
                 int looks[4]) {
    const Rgb faces[4] = {{255, 220, 90}, {150, 150, 160}, {255, 130, 50}, {140, 230, 255}};
    for (int l = 0; l < 4; ++l) {
        Pic p(b.w, b.h, kKey);
        p.Card(0, 0, b.w, b.h, faces[l], S(m, 8));
        p.Text(w.Font(m, false), 0, 0, b.w, b.h, label, Rgb{40, 30, 60});
        looks[l] = w.AddFree("interface\\map\\" + name + "_" + ModeName(m) + "_" + std::to_string(l), p);
    }
}

void WriteMapLayout(Writer& w, const Mode& m) {
    Pic pic(m.w, m.h, kKey);
    const Box title = TitleCard(m);
    pic.Card(title.x, title.y, title.w, title.h, Rgb{30, 40, 80}, S(m, 10));
    pic.Text(w.Font(m, true), title.x, title.y, title.w, title.h, "Campaign", Rgb{255, 255, 255});
    const int picture = w.AddFree("interface\\map\\panel13_" + ModeName(m), pic);
    std::vector<Control> controls;
    Control back{0, BackButton(m), {}, 0, help::kBack};
    ButtonLooks(w, m, back.box, "Back", "back", back.looks);
    controls.push_back(back);
    const std::array<Box, kNodes> nodes = NodeButtons(m);
    const Rgb faces[4] = {{110, 190, 255}, {150, 150, 150}, {255, 150, 60}, {190, 235, 255}};
    for (int node = 0; node < kNodes; ++node) {
        Control c{0, nodes[size_t(node)], {}, 0, help::kMapRace};
        for (int l = 0; l < 4; ++l)
            c.looks[l] = w.AddFree(
                "interface\\map\\node" + std::to_string(node) + "_" + ModeName(m) + "_" + std::to_string(l),
                NodeLook(w, m, faces[l], std::to_string(node + 1)));
        controls.push_back(c);
    }
    WriteLayout(w, m, 13, m.index ? 33000 : 33200, picture, controls);
}

// ---- the lap of honour -------------------------------------------------------------------------

// Row icons by reward row; several are the palette pictures of the pieces a race frees.
const int kRowIcons[24] = {34521, 34522, 17421, 34523, 17441, 34524, 17445, 34525,
                           17444, 18418, 18419, 18420, 34526, 18443, 15424, 15440,
                           15423, 34527, 15429, 16447, 34528, 16442, 34529, 34530};
// Rows that are a car (the races' reward cars), the others are track pieces.
bool IsCarRow(int row) { return row == 8 || row == 13 || row == 18 || row == 21 || row == 23; }

void WriteRewards(Writer& w) {
    const Mode& m = kModes[0];
    for (int row = 0; row < 24; ++row) {
        const Rgb face = IsCarRow(row) ? Rgb{250, 190, 60} : Rgb{90, 170, 230};
        // The palette pictures among them come from the editor's family.
        const auto& assets = w.Set().Assets();
        const bool made = std::any_of(assets.begin(), assets.end(),
                                      [&](const ContentSet::Asset& a) { return a.id == kRowIcons[row]; });
        if (!w.Used(kRowIcons[row]) && !made) {
            Pic icon(38, 38, kKey);
            icon.Card(0, 0, 38, 38, face, 6);
            // The reward's number in the large lettering: the icon may stand alone on its band.
            icon.Text(w.Font(m, true), 0, 0, 38, 38, std::to_string(row + 1), Rgb{30, 30, 50});
            w.Add(kRowIcons[row], "interface\\honour\\row_" + std::to_string(row), icon);
        }
        Pic pic(170, 110, kKey);
        pic.Card(0, 0, 170, 110, face, 12);
        pic.Text(w.Font(m, true), 0, 10, 170, 40, IsCarRow(row) ? "New car!" : "New piece!", Rgb{30, 30, 50});
        pic.Text(w.Font(m, false), 0, 60, 170, 30, "Reward " + std::to_string(row + 1), Rgb{30, 30, 50});
        w.Add(34531 + row, "interface\\honour\\reward_" + std::to_string(row), pic);
    }
    w.Text(7980, "lap_of_honour", "Lap of honour!");
    // The world map's message when a race's track cannot be loaded.
    w.Text(7426, "campaign_track_missing", "The track of this race cannot be loaded.");
    w.Text(7427, "campaign_track_hint", "Either answer takes you back to the map.");
}

void WriteHonourLayout(Writer& w, const Mode& m) {
    // Over the race: clear but for the title card. The band of reward rows at the bottom is a
    // picture of its own that the panel draws under the rows: a quick race's lap of honour has
    // none to show.
    Pic pic(m.w, m.h, kKey);
    const Box title{S(m, 185), S(m, 10), S(m, 270), S(m, 80)};
    pic.Card(title.x, title.y, title.w, title.h, Rgb{120, 80, 20}, S(m, 10));
    const int bandW = m.index ? 640 : 500, bandH = m.index ? 110 : 90;
    Pic band(bandW, bandH, kKey);
    band.Card(0, 0, bandW, bandH, Rgb{30, 40, 80}, 10);
    w.Add(m.index ? 34556 : 34555, "interface\\honour\\row_band_" + ModeName(m), band);
    const int picture = w.AddFree("interface\\honour\\panel14_" + ModeName(m), pic);
    std::vector<Control> controls = {
        {4, {title.x + 8, title.y + S(m, 50), title.w - 16, S(m, 24)}, {0, 0, 0, 0}, 0},
        {4, {title.x + 8, title.y + S(m, 8), title.w - 16, S(m, 36)}, {0, 0, 0, 0}, 2},
    };
    WriteLayout(w, m, 14, m.index ? 34519 : 39560, picture, controls);
}

// ---- the family --------------------------------------------------------------------------------

bool WriteCampaign(ContentSet& set) {
    set.AddAsset(assetid::kCampaignData, "data\\campaign.zdf", CampaignData());
    for (int node = 0; node < kNodes; ++node)
        set.AddAsset(0, "CampaignTracks\\" + TrackName(node), CampaignTrack(node),
                     ContentSet::Storage::Loose);

    bool ok = true;
    {
        Writer w(set, kLetteringFont);
        WriteMap(w);
        WriteRewards(w);
        for (const Mode& m : kModes) {
            const std::array<Box, kNodes> nodes = NodeButtons(m);
            const std::vector<Box> obstacles = MapObstacles(m);
            for (int node = 0; node < kNodes; ++node) {
                const Box& b = nodes[size_t(node)];
                if (b.w == 0) {
                    std::fprintf(stderr, "mkcontent: no free place on the map for race %d\n", node + 1);
                    ok = false;
                    continue;
                }
                // The small map's places come from the large one's: they must be free there too.
                bool clear = true;
                for (const Box& o : obstacles) clear = clear && !b.Overlaps(o, 0);
                for (int other = 0; other < node; ++other) clear = clear && !b.Overlaps(nodes[size_t(other)], 0);
                if (!clear) {
                    std::fprintf(stderr, "mkcontent: race %d's button covers something else on the %s map\n",
                                 node + 1, ModeName(m).c_str());
                    ok = false;
                }
            }
            WriteMapLayout(w, m);
            WriteHonourLayout(w, m);
        }
    }
    return ok;
}

FamilyRegistrar g_family(70, "campaign", WriteCampaign);

}  // namespace
}  // namespace mkcontent
