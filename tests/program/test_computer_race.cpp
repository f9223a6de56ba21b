// The real program racing computer cars only on each theme's loop track headless: the main menu
// left alone starts the demo race, whose grid is all computer-driven, through every stunt piece.
// (The demo race on the city ring: test_replay_run.cpp.) And the jungle ring with a step or a
// chicane on it, the jungle loop with its loop turned against its ride, the player's lane
// through the loop in a quick race, and quick races on the loop tracks whose player lets go.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"
#include "assets/PieceTables.h"
#include "platform/fs.h"
#include "race/Driver.h"
#include "render/Vector.h"
#include "world/TrackFile.h"
#include "world/WorldGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// A car's longest stand-still in a race: the longest time over which every second it moved less
// than 2 units, from its positions by race time (ms).
struct SStandStill {
    int ms = 0, from = 0;
    std::string at;
};
SStandStill LongestStandStill(const std::vector<std::pair<int, std::string>>& track) {
    const auto point = [](const std::string& position) {
        float x = 0, y = 0, z = 0;
        std::istringstream(position) >> x >> y >> z;
        return CVector(x, y, z);
    };
    SStandStill longest, run;
    bool standing = false;
    size_t later = 0;
    for (size_t i = 0; i < track.size(); ++i) {
        while (later < track.size() && track[later].first < track[i].first + 1000) ++later;
        if (later == track.size()) break;
        if ((point(track[later].second) - point(track[i].second)).Length() < 2.0f) {
            if (!standing) run = {0, track[i].first, track[i].second};
            standing = true;
            run.ms = track[later].first - run.from;
            if (run.ms > longest.ms) longest = run;
        } else {
            standing = false;
        }
    }
    return longest;
}

// Each car's position of a "cars" line while the race runs, up to the car's finish.
using SCarMoves = std::map<int, std::vector<std::pair<int, std::string>>>;
void AddRacingPositions(const std::vector<std::string>& f, const std::map<std::string, int>& finishes,
                        SCarMoves& moves) {
    if (f.size() <= 3 || f[0] != "cars" || f[2] != "0") return;
    for (size_t c = 3; c < f.size(); ++c)
        if (!finishes.contains(std::to_string(c - 3))) moves[int(c - 3)].emplace_back(std::stoi(f[1]), f[c]);
}

// The stand-still measure itself, on a car's positions every 33 ms: a stand of 4.5 s between two
// drives measures 4000 ms at least (and less than a second more, with the slow ends of the drives
// into and out of it), a crawl at 2 units a second none, since it moves 2 units in every second.
TEST(StandStill, AStandMeasuresItsLengthAndACrawlNothing) {
    struct Case {
        const char* what;
        float (*x)(int ms);
        int atLeast, atMost;
    };
    const Case cases[] = {
        {"a stand of 4.5 s",
         [](int ms) {
             return ms < 3000 ? 0.04f * float(ms) : ms < 7500 ? 120.0f : 120.0f + 0.04f * float(ms - 7500);
         },
         4000, 5000},
        {"a crawl at 2 units a second", [](int ms) { return 0.002f * float(ms); }, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> track;
        for (int ms = 0; ms < 12000; ms += 33) track.emplace_back(ms, std::to_string(c.x(ms)) + " 0 5");
        const SStandStill still = LongestStandStill(track);
        EXPECT_GE(still.ms, c.atLeast) << c.what;
        EXPECT_LE(still.ms, c.atMost) << c.what;
    }
}

// The demo race on each theme's loop track, whose route carries every stunt piece: a car that a
// piece puts back on the route (the pit that swallows a stopped car, the side-force piece's drop,
// the timed death's crusher) is put back before that piece and let pass, and a car slowed in the
// pit drives on out of it rather than being shaken back into the loop behind it (desert: car 0
// went round pit, loop, pit for the whole race and completed one lap of three). Every car rides
// the loop on every lap it completes: computer cars once kept to the side of the route away from
// the loop's entry and drove past it at ground level, saving the ride a player on the route makes.
// No car stands still for 4 s or more before its finish (a car that came to the jump wide of its
// kicker ground along the kicker's side wall for 4.4 s in the city race).
// On the jungle loop the computer cars drive through each piece, and each takes hold of cars and
// lets them go; the same race run again beside it (closed after its first lap and more) writes
// the same trace, stunts, respawns and every car's place included.
class ComputerLoopRace : public ::testing::TestWithParam<const char*> {};

TEST_P(ComputerLoopRace, EveryCarCompletesItsLapsThroughTheStuntPieces) {
    const std::string theme = GetParam();
    const bool jungle = theme == "jungle";
    TempDir dir, againDir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    ASSERT_TRUE(!jungle || CopyContentSet(againDir.Path()));
    const auto env = [&](const TempDir& in, const char* events) {
        kvrtest::Env e = kvrtest::HeadlessEnv(in, kvrtest::kScenarios + events);
        e["SKARVEL_TRACE_RACE"] = in / "trace.txt";
        e["SKARVEL_RACE_TRACK"] = theme + " loop.trk";
        return e;
    };
    const pid_t race =
        kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env(dir, "computer-race-loop.events"));
    const pid_t again =
        jungle ? kvrtest::SpawnKvr(againDir.Path(), {"/NOINTROVIDEO"}, env(againDir, "stunts-race.events"))
               : -1;
    // A whole race of 80 s and more: longer than RunKvr's usual two minutes on a loaded machine.
    const int status = kvrtest::WaitForExit(race, 420);
    const int againStatus = jungle ? kvrtest::WaitForExit(again, 420) : 0;
    ASSERT_EQ(status, 0);
    ASSERT_EQ(againStatus, 0);
    const std::string trace = kvrtest::ReadText(dir / "trace.txt");
    if (jungle) {
        // The shorter run's trace, less the "end" of its race left early, begins the whole race's.
        std::string first = kvrtest::ReadText(againDir / "trace.txt");
        if (first.size() >= 5 && first.compare(first.size() - 5, 5, "\nend\n") == 0)
            first.resize(first.size() - 4);
        EXPECT_NE(first.find("\nstunt\t"), std::string::npos) << "no stunt in the part compared";
        EXPECT_TRUE(trace.compare(0, first.size(), first) == 0) << "the replay's trace differs";
    }
    std::map<std::string, int> laps, finishes, entered, left;
    // Per car, the loop rides in each lap so far (the last entry is the lap under way).
    std::map<std::string, std::vector<int>> rides;
    SCarMoves moves;
    int cars = 0, raceLaps = 0;
    bool ended = false;
    for (const std::vector<std::string>& fields : kvrtest::RaceLines(trace, &ended)) {
        if (fields.size() < 2) continue;
        if (fields[0] == "stunt") ++entered[fields[1]];
        if (fields[0] == "stunt-left") ++left[fields[1]];
        if (fields.size() < 3) continue;
        if (fields[0] == "lap") {
            laps[fields[1]] = std::max(laps[fields[1]], std::stoi(fields[2]));
            raceLaps = std::max(raceLaps, std::stoi(fields[2]));
            rides[fields[1]].resize(size_t(laps[fields[1]]) + 1);
        }
        // stunt <factory type> <piece asset> <car> <race time>; 15 is the loop.
        if (fields[0] == "stunt" && fields.size() == 5 && fields[1] == "15") {
            std::vector<int>& lapRides = rides[fields[3]];
            if (lapRides.empty()) lapRides.resize(1);
            ++lapRides.back();
        }
        if (fields[0] == "finish") ++finishes[fields[1]];
        if (fields[0] == "start" && fields.size() == 5) cars = std::stoi(fields[4]);
        AddRacingPositions(fields, finishes, moves);
    }
    ASSERT_TRUE(ended) << "the race did not come to its end\n" << trace;
    ASSERT_GE(cars, 2) << trace;
    ASSERT_GE(raceLaps, 2) << trace;
    // The winner has done every lap, and the race ends 5 s after it: a car still on its last lap
    // then has done one lap fewer. A car held at a piece for a lap or more falls further behind.
    for (int car = 0; car < cars; ++car) {
        const std::string slot = std::to_string(car);
        if (finishes[slot] > 0) {
            EXPECT_EQ(laps[slot], raceLaps) << "car " << slot;
        } else {
            EXPECT_GE(laps[slot], raceLaps - 1) << "car " << slot << " was held back by a stunt piece\n"
                                                << trace;
        }
        std::vector<int>& lapRides = rides[slot];
        lapRides.resize(size_t(laps[slot]) + 1);
        for (int lap = 0; lap < laps[slot]; ++lap)
            EXPECT_GE(lapRides[size_t(lap)], 1)
                << "car " << slot << " drove past the loop on lap " << lap + 1;
        const SStandStill still = LongestStandStill(moves[car]);
        EXPECT_LT(still.ms, 4000) << "car " << slot << " stood still from " << still.from << " ms at "
                                  << still.at;
    }
    // Barrel, loop, pit, side force, timed death, cannon (the pond lies off the route).
    if (jungle)
        for (const char* type : {"11", "15", "17", "18", "19", "20"}) {
            EXPECT_GE(entered[type], 1) << "no car met piece type " << type << "\n" << trace;
            EXPECT_GE(left[type], 1) << "piece type " << type << " never let go";
        }
}

constexpr int kLoopPiece = 202;

// The origin of the loop running down a column of a track (rotation 2, its second cell the next
// one towards -z); false when it has none.
bool FindLoopDownAColumn(const trackfile::STrackLayout& t, std::pair<int, int>& origin) {
    const int loop = CPieceTables::GetThemeBase(t.theme) + kLoopPiece;
    for (int z = 1; z < t.GridCells(); ++z)
        for (int x = 0; x < t.GridCells(); ++x)
            if (t.At(x, z).piece == loop && t.At(x, z).rotation == 2) {
                origin = {x, z};
                return true;
            }
    return false;
}

// A game track's layout as the game reads it, from the track folder of `dir`; false when it
// cannot be read.
bool ReadGameTrack(const TempDir& dir, const std::string& file, trackfile::STrackLayout& t) {
    std::vector<uint8_t> bytes;
    CPieceTables tables;
    tables.Build({}, {});
    return pf::ReadWholeFile(dir / ("GameTracks/" + file), bytes) &&
           trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, nullptr);
}

// A copy of the content set in `dir` with a copy of a game track changed by `change` (given the
// layout and its theme's piece base) written beside it as `file`. A failure on the way is the
// caller's test's.
void WriteChangedTrack(const TempDir& dir, const std::string& from, const std::string& file,
                       const std::function<void(trackfile::STrackLayout&, int)>& change) {
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadGameTrack(dir, from, t)) << "cannot read " << from;
    change(t, CPieceTables::GetThemeBase(t.theme));
    const std::vector<uint8_t> track = trackfile::WriteTrackRecord(t);
    ASSERT_TRUE(pf::WriteFileAtomic(dir / ("GameTracks/" + file), track.data(), track.size()))
        << "cannot write " << file;
}

// The race of computer cars alone (computer-race-loop.events) on a game track of the content set
// in `dir`: the race's trace.
std::string ComputerRace(const TempDir& dir, const std::string& file) {
    kvrtest::Env e = kvrtest::HeadlessEnv(dir, kvrtest::kScenarios + "computer-race-loop.events");
    e["SKARVEL_TRACE_RACE"] = dir / "trace.txt";
    e["SKARVEL_RACE_TRACK"] = file;
    EXPECT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, e), 420), 0);
    return kvrtest::ReadText(dir / "trace.txt");
}

// A race's laps from its trace: the cars on the grid, each car's laps and finishes, the most
// laps of any car, whether the race came to its end.
struct SRaceLaps {
    bool ended = false;
    int cars = 0, raceLaps = 0;
    std::map<std::string, int> laps, finishes;
    void Read(const std::vector<std::string>& f) {
        if (f.empty()) return;
        if (f[0] == "start" && f.size() == 5) cars = std::stoi(f[4]);
        if (f[0] == "lap" && f.size() >= 3) {
            laps[f[1]] = std::max(laps[f[1]], std::stoi(f[2]));
            raceLaps = std::max(raceLaps, std::stoi(f[2]));
        }
        if (f[0] == "finish" && f.size() >= 2) ++finishes[f[1]];
    }
    // A whole race: every finisher did every lap, every other car one fewer at least.
    void ExpectEveryCarLapped() const {
        ASSERT_TRUE(ended) << "the race did not come to its end";
        ASSERT_GE(cars, 2);
        ASSERT_GE(raceLaps, 3);
        for (int car = 0; car < cars; ++car) {
            const std::string slot = std::to_string(car);
            const int done = laps.count(slot) ? laps.at(slot) : 0;
            EXPECT_GE(done, finishes.count(slot) ? raceLaps : raceLaps - 1) << "car " << slot;
        }
    }
};

// The jungle ring with pieces of the palette on its right column, raced by computer cars: every
// car completes its laps, is seen on the pieces, at most one car is put back on the route from
// them (a piece that stalls cars does it lap after lap; a car run wide off a curve at full speed is
// put back from it now and then: in 2 of 12 draws of the race seed on the curves), and none
// stands still on the road for 4 s or more before its finish (moving less than 2 units in each
// second of it). The step: up a level, round the corner raised and down another step along
// the first row; the computer drivers take a step up at a crawl, and a step that climbed its
// level as a slope stalled them, sliding back until they were put back; its stairs carry them
// up. A ramp right after the start, which the grid climbs bunched together: a car slowed on it
// behind another rolled back to its foot and stood there until another car pushed it on. The
// chicane, whose route runs to one side of its cells. The special straights, the wide
// and tight curves, and the jump ramp and one-way ramp climbing to raised corners.
struct SRingPieces {
    const char* name;
    void (*lay)(trackfile::STrackLayout& t, int base);
    std::vector<std::pair<int, int>> watched;  // cells a car must be seen on, and not stall on
};

const SRingPieces kRingPieces[] = {
    {"steps",
     [](trackfile::STrackLayout& t, int base) {
         t.At(6, 4) = {-1.0f, base + 218, 2, 0};  // climbs as the route runs down the column
         for (int z : {3, 2}) t.At(6, z) = {8.0f, base + 201, 0, 0};
         t.At(6, 1) = {8.0f, base + 203, 3, 0};
         t.At(5, 1) = {-1.0f, base + 218, 1, 0};  // climbs against the route along the row
     },
     {{6, 4}, {5, 1}}},
    {"ramp",
     [](trackfile::STrackLayout& t, int base) {
         t.At(1, 4) = {-1.0f, base + 212, 0, 0};  // up the left column from the start
         t.At(1, 5) = {8.0f, base + 201, 0, 0};
         t.At(1, 6).height = 8.0f;
         t.At(2, 6) = {-1.0f, base + 212, 3, 0};  // down again along the far row
     },
     {{1, 4}, {2, 6}}},
    {"chicane",
     [](trackfile::STrackLayout& t, int base) {
         t.At(6, 3) = {-1.0f, base + 217, 2, 0};
         t.At(6, 4) = {};  // its second cell
     },
     {{6, 3}, {6, 4}}},
    {"straights",
     [](trackfile::STrackLayout& t, int base) {
         const int row[] = {216, 223, 227, 228};  // narrowing, bumpy, gate, banner
         for (int i = 0; i < 4; ++i) t.At(2 + i, 6) = {-1.0f, base + row[i], 1, 0};
         t.At(6, 5) = {-1.0f, base + 220, 2, 0};  // one way, three cells down the column
         t.At(6, 4) = t.At(6, 3) = {};
         const int first[] = {233, 235, 293};  // kerbs, fences, lamps (over the pickup spawners)
         for (int i = 0; i < 3; ++i) t.At(5 - i, 1) = {-1.0f, base + first[i], 1, 0};
     },
     {{3, 6}, {6, 4}, {4, 1}}},
    {"curves",
     [](trackfile::STrackLayout& t, int base) {
         t.At(5, 6) = {-1.0f, base + 204, 2, 0};  // wide, over the far corner's 2 x 2
         t.At(6, 6) = t.At(5, 5) = t.At(6, 5) = {};
         t.At(6, 1) = {-1.0f, base + 208, 3, 0};  // tight
         t.At(2, 1) = {-1.0f, base + 209, 0, 0};  // wide, over the first corner's 2 x 2
         t.At(1, 1) = t.At(2, 2) = t.At(1, 2) = {};
     },
     {{6, 6}, {6, 1}, {1, 1}}},
    {"climbs",
     [](trackfile::STrackLayout& t, int base) {
         // The jump ramp up the far row onto a raised corner, a ramp down the column.
         t.At(2, 6) = {-1.0f, base + 229, 1, 0};
         t.At(3, 6) = {};
         for (int x : {4, 5}) t.At(x, 6) = {8.0f, base + 201, 1, 0};
         t.At(6, 6) = {8.0f, base + 203, 2, 0};
         t.At(6, 5) = {-1.0f, base + 212, 0, 0};
         // The one-way ramp up the first row onto a raised corner, a ramp down to the start.
         t.At(4, 1) = {-1.0f, base + 222, 3, 0};
         for (int x : {3, 2}) t.At(x, 1) = {8.0f, base + 201, 1, 0};
         t.At(1, 1) = {8.0f, base + 203, 0, 0};
         t.At(1, 2) = {-1.0f, base + 212, 2, 0};
     },
     {{2, 6}, {3, 6}, {4, 1}}},
};

void PrintTo(const SRingPieces& pieces, std::ostream* os) { *os << pieces.name; }

class ComputerRingRace : public ::testing::TestWithParam<SRingPieces> {};

TEST_P(ComputerRingRace, EveryCarDrivesThePiecesLapAfterLap) {
    const SRingPieces& pieces = GetParam();
    TempDir dir;
    const std::string file = std::string("jungle ") + pieces.name + ".trk";
    WriteChangedTrack(dir, "jungle ring.trk", file,
                      [&](trackfile::STrackLayout& t, int base) { pieces.lay(t, base); });
    if (HasFatalFailure()) return;
    const std::string trace = ComputerRace(dir, file);
    if (HasFailure()) return;
    const auto watchedCell = [&](const std::string& position) {
        float x = 0, y = 0, z = 0;
        std::istringstream(position) >> x >> y >> z;
        const std::pair<int, int> cell{CWorldGrid::WorldToCellX(x), CWorldGrid::WorldToCellZ(z)};
        const auto at = std::find(pieces.watched.begin(), pieces.watched.end(), cell);
        return at == pieces.watched.end() ? -1 : int(at - pieces.watched.begin());
    };
    SRaceLaps race;
    std::vector<int> seen(pieces.watched.size());
    std::vector<std::string> last;     // the latest "cars" line: time, -1, then each car's position
    std::vector<std::string> putBack;  // the put-backs from the pieces: car and time
    SCarMoves moves;
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace, &race.ended)) {
        race.Read(f);
        if (f.empty()) continue;
        if (f[0] == "cars") {
            last = f;
            AddRacingPositions(f, race.finishes, moves);
            for (size_t c = 3; c < f.size(); ++c)
                if (const int w = watchedCell(f[c]); w >= 0) ++seen[size_t(w)];
        }
        if (f[0] == "respawn" && f.size() >= 3 && f[1] != "-1" && last.size() > size_t(std::stoi(f[1])) + 3 &&
            watchedCell(last[size_t(std::stoi(f[1])) + 3]) >= 0)
            putBack.push_back("car " + f[1] + " at " + f[2] + " ms");
    }
    EXPECT_LE(putBack.size(), 1u) << "cars stalled on the " << pieces.name << ": "
                                  << testing::PrintToString(putBack);
    race.ExpectEveryCarLapped();
    for (size_t w = 0; w < seen.size(); ++w)
        EXPECT_GT(seen[w], 0) << "no car on cell " << pieces.watched[w].first << ","
                              << pieces.watched[w].second;
    for (int car = 0; car < race.cars; ++car) {
        const SStandStill still = LongestStandStill(moves[car]);
        EXPECT_LT(still.ms, 4000) << "car " << car << " stood still from " << still.from << " ms at "
                                  << still.at;
    }
}

// The jungle loop track with its loop turned to be driven against its ride: its origin moved to
// its second cell, its entry then lies on the positive side of the route and faces back along
// it. The computer drivers keep to the other side through it: a car taken there rides the loop
// backwards and is put down facing back along the route, a U-turn. No car rides that loop, and
// every car completes its laps. The barrel's three cells before the loop are plain road here: a
// car the barrel throws across the road lands in the entry ahead whatever it aims at. The changed
// track is read back before the race: a set-up that went wrong fails at once.
TEST(ComputerWrongWayLoop, NoCarRidesALoopDrivenAgainstItsRide) {
    constexpr int kStraight = 201;
    const std::string file = "jungle wrong-way loop.trk";
    TempDir dir;
    std::pair<int, int> loop{-1, -1};
    WriteChangedTrack(dir, "jungle loop.trk", file, [&](trackfile::STrackLayout& t, int base) {
        if (!FindLoopDownAColumn(t, loop) || loop.second + 3 >= t.GridCells()) return;
        trackfile::SCell& first = t.At(loop.first, loop.second);
        trackfile::SCell& second = t.At(loop.first, loop.second - 1);
        second.piece = first.piece;
        second.rotation = 0;
        first.piece = -1;
        first.rotation = 0;
        for (int z = loop.second + 1; z <= loop.second + 3; ++z) {
            t.At(loop.first, z).piece = base + kStraight;
            t.At(loop.first, z).rotation = 0;
        }
    });
    if (HasFatalFailure()) return;
    ASSERT_GE(loop.first, 0) << "no loop down a column with three cells before it";
    // As the game reads it: the loop's origin in its second cell, turned half round (its entry
    // faces back along the route), none left in its first, and plain road where the barrel was.
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadGameTrack(dir, file, t));
    const int base = CPieceTables::GetThemeBase(t.theme);
    EXPECT_EQ(t.At(loop.first, loop.second - 1).piece, base + kLoopPiece);
    EXPECT_EQ(t.At(loop.first, loop.second - 1).rotation, 0);
    EXPECT_NE(t.At(loop.first, loop.second).piece, base + kLoopPiece);
    for (int z = loop.second + 1; z <= loop.second + 3; ++z)
        EXPECT_EQ(t.At(loop.first, z).piece, base + kStraight) << "cell " << loop.first << "," << z;
    if (HasFailure()) return;
    const std::string trace = ComputerRace(dir, file);
    if (HasFailure()) return;
    SRaceLaps race;
    std::string rides;
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace, &race.ended)) {
        race.Read(f);
        // stunt <factory type> <piece asset> <car> <race time>; 15 is the loop.
        if (f.size() == 5 && f[0] == "stunt" && f[1] == "15")
            rides += "car " + f[3] + " at " + f[4] + " ms\n";
    }
    race.ExpectEveryCarLapped();
    EXPECT_EQ(rides, "") << "taken by the loop driven against its ride";
}

// The player's lane through the loop: a quick race on the jungle loop track, the throttle held and
// one lane key held all along. The lane assist keeps to the lane the player chose, there as
// everywhere: on the side of the loop's entry (Right, the negative lane) the car rides the loop;
// on the other (Left) it passes the loop at ground level, beside its entry.
TEST(LoopLanes, ThePlayersLaneRidesTheLoopOnTheEntrysSideAndPassesItOnTheOther) {
    struct Lane {
        const char* key;
        bool rides;
    };
    const Lane lanes[] = {{"Right", true}, {"Left", false}};
    TempDir dirs[2];
    pid_t races[2];
    for (int i = 0; i < 2; ++i) {
        const TempDir& dir = dirs[i];
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        // A quick race from the play menu, the lane key held from the start lights, closed once
        // the player's car is well past the loop on its first lap.
        std::ofstream(dir / "lane.events")
            << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
               "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
               "60 wait panel 3\n230 key Up down\n230 key "
            << lanes[i].key << " down\n900 close\n";
        kvrtest::Env e = kvrtest::HeadlessEnv(dir, dir / "lane.events");
        e["SKARVEL_TRACE_RACE"] = dir / "trace.txt";
        e["SKARVEL_RACE_TRACK"] = "jungle loop.trk";
        races[i] = kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, e);
    }
    for (pid_t race : races) EXPECT_EQ(kvrtest::WaitForExit(race, 300), 0);
    std::vector<uint8_t> bytes;
    CPieceTables tables;
    tables.Build({}, {});
    trackfile::STrackLayout t;
    std::pair<int, int> loop;
    ASSERT_TRUE(pf::ReadWholeFile(dirs[0] / "GameTracks/jungle loop.trk", bytes));
    ASSERT_TRUE(trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, t, nullptr));
    ASSERT_TRUE(FindLoopDownAColumn(t, loop));
    const std::pair<int, int> beyond{loop.first, loop.second - 2};  // the cell after its two
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(lanes[i].key);
        const std::string trace = kvrtest::ReadText(dirs[i] / "trace.txt");
        int rides = 0, left = 0, seenBeyond = 0;
        for (const std::vector<std::string>& f : kvrtest::RaceLines(trace)) {
            // stunt <factory type> <piece asset> <car> <race time>; 15 is the loop, car 0 the player's.
            if (f.size() == 5 && f[1] == "15" && f[3] == "0") {
                rides += f[0] == "stunt";
                left += f[0] == "stunt-left";
            }
            // cars <time> <state> <x y z fx fz> per car.
            if (f.size() >= 4 && f[0] == "cars") {
                float x = 0, y = 0, z = 0;
                std::istringstream(f[3]) >> x >> y >> z;
                seenBeyond += std::pair{CWorldGrid::WorldToCellX(x), CWorldGrid::WorldToCellZ(z)} == beyond;
            }
        }
        EXPECT_GT(seenBeyond, 0) << "the player's car never got past the loop\n" << trace.substr(0, 2000);
        EXPECT_EQ(rides, lanes[i].rides ? 1 : 0);
        EXPECT_EQ(left, rides);
    }
}

// A quick race on each theme's loop track beside a player who lets go: the throttle held some
// 12 s from the start lights, the brake a moment, then nothing, so that the player's car (car 0)
// stands where it stopped. The computer cars race on round it and through every stunt piece to
// their finish, and none stands still longer than the watchdog lets a car stand before it puts
// it back (a car held up by the jam truck tipping in front of it is put back so): on the ice loop
// a computer car stood 16 s under the timed death's gate, its centre against the crusher's rod,
// whose top was ground. The player's car is left out of that: it stands because its player let
// go.
class QuickLoopRace : public ::testing::TestWithParam<const char*> {};

TEST_P(QuickLoopRace, NoComputerCarStandsStillBesideAPlayerWhoLetsGo) {
    const std::string theme = GetParam();
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    // The play menu's quick race; the throttle from the lights (update 230) to update 594, the
    // brake to 640; closed at 3400, some 25 s of race after the last computer car's finish.
    std::ofstream(dir / "let-go.events")
        << "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
           "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
           "60 wait panel 3\n230 key Up down\n594 key Up up\n594 key Down down\n640 key Down up\n"
           "3400 close\n";
    kvrtest::Env e = kvrtest::HeadlessEnv(dir, dir / "let-go.events");
    e["SKARVEL_TRACE_RACE"] = dir / "trace.txt";
    e["SKARVEL_RACE_TRACK"] = theme + " loop.trk";
    ASSERT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, e), 420), 0);
    const std::string trace = kvrtest::ReadText(dir / "trace.txt");
    SRaceLaps race;
    SCarMoves moves;
    for (const std::vector<std::string>& f : kvrtest::RaceLines(trace, &race.ended)) {
        race.Read(f);
        AddRacingPositions(f, race.finishes, moves);
    }
    ASSERT_GE(race.cars, 2) << trace.substr(0, 2000);
    EXPECT_EQ(race.finishes.count("0"), 0u) << "the player's car finished";
    EXPECT_GE(LongestStandStill(moves[0]).ms, 10000) << "the player's car did not stand once let go";
    for (int car = 1; car < race.cars; ++car) {
        EXPECT_EQ(race.finishes.count(std::to_string(car)), 1u) << "car " << car << " did not finish";
        const SStandStill still = LongestStandStill(moves[car]);
        EXPECT_LE(still.ms, CDriver::kStandStillMs)
            << "car " << car << " stood still from " << still.from << " ms at " << still.at;
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, QuickLoopRace, ::testing::Values("jungle", "ice", "desert", "city"),
                         [](const ::testing::TestParamInfo<const char*>& theme) {
                             return std::string(theme.param);
                         });

INSTANTIATE_TEST_SUITE_P(Pieces, ComputerRingRace, ::testing::ValuesIn(kRingPieces),
                         [](const ::testing::TestParamInfo<SRingPieces>& p) {
                             return std::string(p.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Themes, ComputerLoopRace, ::testing::Values("jungle", "ice", "desert", "city"),
                         [](const ::testing::TestParamInfo<const char*>& theme) {
                             return std::string(theme.param);
                         });

}  // namespace
