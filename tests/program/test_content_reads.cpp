// The content set feeds what the game reads. The real program runs the game's main paths headless
// (a demo race on every theme's loop track, every palette item of every theme placed and erased
// in the track editor, the pointer resting on an unfinished route's end, the editor at 800 x 600,
// the campaign through the world map, driver information, the workshop, the pods and a race at
// both screen modes, the final campaign race from a world map whose landmarks are hovered, through
// every button of the workshop, two players through the options and the multiplayer set-up) and
// lists every data value it reads, every asset id it looks up in the resource table and every
// asset whose bytes it could not load (SKARVEL_TRACE_DATA, docs/running.md). Each read must come
// from a record of the set, or be one that the section "Values the set leaves to the dictionary"
// of docs/content.md names; each id asked for must be in the table, or be one that "Asset ids the
// set leaves out" names: a value or a sound nobody wrote is then a decision, not a part of the game
// left unfed. An asset the table lists whose bytes are gone fails as well, by its id and path. A
// row that excuses what the set stores is stale, and fails too: it would hide the value's loss.
#include "../support/ContentAssets.h"
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"
#include "assets/AssetMan.h"
#include "assets/DataReads.h"
#include "restable/PovTableReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kContentDoc = std::string(SKARVEL_DOCS_DIR) + "/content.md";
const std::string kSection = "## Values the set leaves to the dictionary";
const std::string kLeftOutSection = "## Asset ids the set leaves out";

// Numbers as the section writes them: "any", or numbers and ranges "a to b" (and "count", the
// count of a data id's values) joined by ", ".
class CNumbers {
public:
    bool Parse(const std::string& text) {
        std::istringstream in(text);
        for (std::string item; std::getline(in, item, ',');) {
            std::istringstream words(item);
            std::string first, to, last, extra;
            words >> first >> to >> last >> extra;
            if (!extra.empty() || (!to.empty() && (to != "to" || last.empty()))) return false;
            if (first == "any" && to.empty()) {
                m_any = true;
                continue;
            }
            int a = 0, b = 0;
            if (!Number(first, a) || (!to.empty() && !Number(last, b))) return false;
            m_ranges.emplace_back(a, to.empty() ? a : b);
        }
        return m_any || !m_ranges.empty();
    }
    bool IsAny() const { return m_any; }
    const std::vector<std::pair<int, int>>& Ranges() const { return m_ranges; }
    bool Has(int n) const {
        if (m_any) return true;
        for (const auto& [a, b] : m_ranges)
            if (n >= a && n <= b) return true;
        return false;
    }

private:
    static bool Number(const std::string& word, int& out) {
        if (word == "count") {
            out = datareads::kCountIndex;
            return true;
        }
        size_t used = 0;
        try {
            out = std::stoi(word, &used);
        } catch (...) {
            return false;
        }
        return used == word.size();
    }
    bool m_any = false;
    std::vector<std::pair<int, int>> m_ranges;
};

// One row of the section: assets, data ids, values (indexes), "default" or "none", why.
struct SLeftRow {
    CNumbers assets, dataIds, values;
    std::string answer;
    int line = 0;
};

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream in(line.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) {
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

// The rows of a section of docs/content.md whose first column is `first`, as cells.
bool ReadSection(const std::string& section, const std::string& first, size_t columns,
                 std::vector<std::pair<int, std::vector<std::string>>>& rows, std::string& error) {
    std::ifstream doc(kContentDoc);
    bool inside = false;
    int number = 0;
    for (std::string line; std::getline(doc, line);) {
        ++number;
        if (line.rfind("## ", 0) == 0) inside = line == section;
        if (!inside || line.rfind("| ", 0) != 0 || line.rfind("| " + first + " ", 0) == 0) continue;
        std::vector<std::string> c = Cells(line);
        if (c.size() != columns) {
            error = kContentDoc + ":" + std::to_string(number) + ": a row that does not read: " + line;
            return false;
        }
        rows.emplace_back(number, std::move(c));
    }
    if (rows.empty()) error = kContentDoc + ": no rows under \"" + section + "\"";
    return !rows.empty();
}

// The section's rows; false (with the line at fault) when it is missing or a row does not read.
// A row names its assets and data ids exactly ("any" would excuse what a new asset forgets).
bool ReadLeftRows(std::vector<SLeftRow>& rows, std::string& error) {
    std::vector<std::pair<int, std::vector<std::string>>> cells;
    if (!ReadSection(kSection, "assets", 5, cells, error)) return false;
    for (const auto& [number, c] : cells) {
        SLeftRow row;
        row.line = number;
        if (!row.assets.Parse(c[0]) || row.assets.IsAny() || !row.dataIds.Parse(c[1]) ||
            row.dataIds.IsAny() || !row.values.Parse(c[2]) || (c[3] != "default" && c[3] != "none") ||
            c[4].empty()) {
            error = kContentDoc + ":" + std::to_string(number) +
                    ": a row that does not read (or names \"any\" asset or data id): " + c[0] + " | " + c[1];
            return false;
        }
        row.answer = c[3];
        rows.push_back(row);
    }
    return true;
}

// The ids the set leaves out on purpose, from the section's rows.
bool ReadLeftOut(CNumbers& ids, std::string& error) {
    std::vector<std::pair<int, std::vector<std::string>>> cells;
    if (!ReadSection(kLeftOutSection, "assets", 2, cells, error)) return false;
    std::string all;
    for (const auto& [number, c] : cells) {
        if (c[1].empty()) {
            error = kContentDoc + ":" + std::to_string(number) + ": a row without its reason";
            return false;
        }
        all += (all.empty() ? "" : ", ") + c[0];
    }
    if (!ids.Parse(all) || ids.IsAny()) {
        error = kContentDoc + ": the rows under \"" + kLeftOutSection + "\" name no exact ids";
        return false;
    }
    return true;
}

struct SRead {
    int asset = 0, dataId = 0, index = 0;
    std::string answer;
};

struct STrace {
    std::vector<SRead> reads;
    std::set<int> found;    // ids the game looked up in the table and found
    std::set<int> missing;  // ids the game looked up and the table lacks
    std::set<int> failed;   // ids whose bytes the game could not load
};

STrace ReadTrace(const std::string& path) {
    STrace trace;
    for (const std::string& line : kvrtest::ReadLines(path)) {
        std::istringstream in(line);
        if (line.rfind("table ", 0) == 0 || line.rfind("load ", 0) == 0) {
            std::string word, answer;
            int id = 0;
            in >> word >> id >> answer;
            (word == "load" ? trace.failed : answer == "missing" ? trace.missing : trace.found).insert(id);
            continue;
        }
        SRead r;
        std::string index;
        in >> r.asset >> r.dataId >> index >> r.answer;
        r.index = index == "count" ? datareads::kCountIndex : std::stoi(index);
        trace.reads.push_back(r);
    }
    return trace;
}

// The reads that neither a record nor a row of the section answers, by data id and answer:
// "406 none: 40027 [0], 40027 [1], ..."
std::string Unfed(const std::vector<SRead>& reads, const std::vector<SLeftRow>& rows) {
    std::map<std::pair<int, std::string>, std::vector<std::string>> unfed;
    for (const SRead& r : reads) {
        if (r.answer == "record") continue;
        bool named = false;
        for (const SLeftRow& row : rows)
            named = named || (row.answer == r.answer && row.assets.Has(r.asset) &&
                              row.dataIds.Has(r.dataId) && row.values.Has(r.index));
        if (!named)
            unfed[{r.dataId, r.answer}].push_back(
                std::to_string(r.asset) + " [" +
                (r.index == datareads::kCountIndex ? "count" : std::to_string(r.index)) + "]");
    }
    std::ostringstream out;
    for (const auto& [key, where] : unfed) {
        out << "\n  data id " << key.first << ", " << key.second << ":";
        for (size_t i = 0; i < where.size() && i < 12; ++i) out << " " << where[i];
        if (where.size() > 12) out << " and " << where.size() - 12 << " more";
    }
    return out.str();
}

// From the main menu into the track editor, a new small track, seen from above.
void NewSmallTrackFromAbove(kvrtest::EventScript& s) {
    s.Wait(kvrtest::kMainMenuPanel);
    s.Click({320, 204}, 32);  // the track editor
    s.Wait(0);
    s.Click({588, 240}, 22);  // new track
    s.Wait(2);
    s.Click({320, 210}, 32);  // small
    s.Wait(0);
    s.Pause(10);
    s.Click({531, 268}, 40);  // the view from above
}

// Every palette item of one theme placed on an empty cell of a new small track and erased again,
// from the view from above: the road pieces' two pages, the fun pieces and the objects. The new
// track is jungle; the theme button goes on to ice, city and desert (every theme open).
std::string PaletteEvents(int themeClicks) {
    using kvrtest::Point;
    kvrtest::EventScript s;
    const Point cell{318, 333}, erase{531, 240}, theme{531, 212}, nextPage{598, 177};
    const Point tabs[3] = {{522, 19}, {560, 19}, {598, 19}};
    const auto move = [&](int dx) {
        s.Line("move " + std::to_string(cell.x + dx) + " " + std::to_string(cell.y));
        s.Pause(3);
        s.Line("move " + std::to_string(cell.x) + " " + std::to_string(cell.y));
        s.Pause(3);
    };
    NewSmallTrackFromAbove(s);
    for (int i = 0; i < themeClicks; ++i) s.Click(theme, 20);
    const auto items = [&](int count) {
        for (int slot = 0; slot < count; ++slot) {
            s.Click({522 + 38 * (slot % 3), 49 + 32 * (slot / 3)}, 8);
            move(-1);
            s.Click(cell, 10);
            s.Click(erase, 6);
            move(1);
            s.Click(cell, 10);
        }
    };
    items(14);
    s.Click(nextPage, 12);
    items(14);
    s.Click(tabs[1], 12);
    items(15);
    s.Click(tabs[2], 12);
    items(15);
    s.Line("close", 10);
    return s.Text();
}

std::string At(const kvrtest::Point& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// A new small track seen from above: a straight, turned a quarter to run along the route, put
// down in front of the start piece, so that the route runs from the start through it into an
// empty cell (status 2). The pointer leaves the straight and comes back to rest on it, the
// route's status object: the pick-up cursor's help says what is wrong with the route.
std::string UnfinishedRouteEvents() {
    kvrtest::EventScript s;
    const kvrtest::Point straight{522, 49}, routeEnd{318, 190};
    NewSmallTrackFromAbove(s);
    s.Click(straight, 10);
    s.Line("move " + At({routeEnd.x + 1, routeEnd.y}));
    s.Line("move " + At(routeEnd), 3);
    s.Line("press " + At(routeEnd) + " right", 3);
    s.Line("release " + At(routeEnd) + " right", 1);
    s.Pause(32);  // the quarter turn
    s.Click(routeEnd, 40);
    s.Line("move " + At({routeEnd.x + 1, routeEnd.y + 10}));
    s.Line("move " + At(routeEnd), 3);
    s.Pause(300);
    s.Line("close");
    return s.Text();
}

// The campaign's final race (on the final baseplate) from the world map with every other race won:
// the pointer rests on each region's landmark button, whose landmark plays its sound once a cycle
// and whose help line the guide speaks, then on the final's, which it clicks; driver information,
// every button of the workshop that changes the car, the pods and the race's first seconds.
std::string FinalRaceEvents() {
    using kvrtest::Point;
    kvrtest::EventScript s;
    s.ToTheMap();
    s.Pause(150);  // the map's own line is spoken first
    Point final{};
    for (int node : {4, 9, 14, 19, 20}) {
        const Point b = kvrtest::kMapNodeButtons[size_t(node)];
        final = {b.x + 11, b.y + 11};
        s.Line("move " + At({final.x + 1, final.y}));
        s.Line("move " + At(final), 4);
        s.Pause(100);  // past the landmark's sound (11 frames at 7 a second) and the help's rest
    }
    s.Click(final);
    s.Wait(10);
    s.Click(kvrtest::kDriverOk);
    s.Wait(6);
    for (const Point& b :
         {kvrtest::kNextCar, kvrtest::kNextSkin, kvrtest::kNextTyres, kvrtest::kWorkshopRandom})
        s.Click(b, 20);
    s.Click(kvrtest::kWorkshopDone);
    s.Wait(9);
    s.Click(kvrtest::kRaceGo);
    s.Wait(3);
    s.Line("close", 200);
    return s.Text();
}

struct SPath {
    const char* name;
    const char* settings;  // the lines of the settings file
    const char* scenario;  // in tests/scenarios, or empty: `events`
    std::string events;
    kvrtest::Env env;
    int speaks = -1;  // a help line the path must speak (the managers' trace), or -1
    // Assets the path must look up in the table: what shows that it reached where it goes.
    std::vector<int> reaches = {};
};

// The demo race (the main menu left alone) on a theme's loop track, whose route carries every
// stunt piece, for about a lap.
SPath Race(const char* name, const char* track) {
    return {name,
            "EffectsLevel=2\n",
            "",
            "0 wait panel 7\n900 wait panel 3\n1500 close\n",
            {{"SKARVEL_RACE_TRACK", track}}};
}
SPath Palette(const char* name, int themeClicks) {
    return {name, "Campaign_Progress=21\nEffectsLevel=2\n", "", PaletteEvents(themeClicks), {}};
}

const SPath kPaths[] = {
    Race("DemoRaceJungle", "jungle loop.trk"),
    Race("DemoRaceIce", "ice loop.trk"),
    Race("DemoRaceDesert", "desert loop.trk"),
    Race("DemoRaceCity", "city loop.trk"),
    Palette("PaletteJungle", 0),
    Palette("PaletteIce", 1),
    Palette("PaletteCity", 2),
    Palette("PaletteDesert", 3),
    {"EditorUnfinishedRoute",
     "Campaign_Progress=21\nEffectsLevel=2\n",
     "",
     UnfinishedRouteEvents(),
     {},
     57230},
    {"EditorAt800",
     "Campaign_Progress=21\nResolution=1\nEffectsLevel=2\n",
     "editor-views-800.events",
     "",
     {}},
    {"CampaignRace", "Campaign_Progress=0\nEffectsLevel=2\n", "campaign-win.events", "", {}},
    {"CampaignRaceAt800",
     "Campaign_Progress=1\nEffectsLevel=2\n",
     "restart-to-800.events",
     "",
     {{"SKARVEL_EVENTS_RESTART", kvrtest::kScenarios + "campaign-loss-800.events"}}},
    {"TwoPlayersThroughTheOptions", "EffectsLevel=2\n", "two-players.events", "", {}},
    // The landmarks' sounds, the race buttons' help line, the workshop's four sounds, the final
    // baseplate.
    {"FinalCampaignRaceThroughTheWorkshop",
     "Campaign_Progress=20\nEffectsLevel=2\n",
     "",
     FinalRaceEvents(),
     {},
     57855,
     {52200, 52201, 52202, 52203, 52204, 49904, 49905, 49906, 49907, 17296}},
};

void PrintTo(const SPath& path, std::ostream* out) { *out << path.name; }

class ContentReads : public ::testing::TestWithParam<SPath> {};

TEST_P(ContentReads, EveryReadIsStoredOrNamedAsLeftToTheDictionary) {
    const SPath& path = GetParam();
    std::vector<SLeftRow> rows;
    CNumbers leftOut;
    std::string error;
    ASSERT_TRUE(ReadLeftRows(rows, error)) << error;
    ASSERT_TRUE(ReadLeftOut(leftOut, error)) << error;

    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\n" << path.settings;
    const std::string events =
        *path.scenario ? kvrtest::kScenarios + path.scenario : dir.Write("events.txt", path.events);
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
    env["SKARVEL_TRACE_DATA"] = dir / "reads.txt";
    env["SKARVEL_TRACE_MANAGERS"] = dir / "managers.txt";
    for (const auto& [name, value] : path.env) env[name] = value;
    ASSERT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 280), 0);

    const STrace trace = ReadTrace(dir / "reads.txt");
    ASSERT_FALSE(trace.reads.empty());
    const std::string unfed = Unfed(trace.reads, rows);
    EXPECT_TRUE(unfed.empty()) << "values read on this path that the set neither stores nor names under \""
                               << kSection << "\" in docs/content.md:" << unfed;
    std::string missing;
    for (int id : trace.missing)
        if (!leftOut.Has(id)) missing += " " + std::to_string(id);
    EXPECT_TRUE(missing.empty()) << "assets asked for on this path that the set's resource table lacks and \""
                                 << kLeftOutSection << "\" in docs/content.md does not name:" << missing;
    CPovTableReader table;
    ASSERT_TRUE(table.ReadFile((dir / "ZANK.rtb").c_str(), nullptr));
    std::string failed;
    for (int id : trace.failed) {
        CPovTableReader::Entry entry;
        const bool listed = id > 0 && table.GetEntry(uint32_t(id), entry);
        if (!listed && leftOut.Has(id)) continue;  // left out on purpose, as the table look-up says
        failed +=
            "\n  " + std::to_string(id) + (listed ? " " + std::string(entry.path) : " (not in the table)");
    }
    EXPECT_TRUE(failed.empty()) << "assets whose bytes the game could not load on this path:" << failed;
    std::string unreached;
    for (int id : path.reaches)
        if (!trace.found.count(id)) unreached += " " + std::to_string(id);
    EXPECT_TRUE(unreached.empty()) << "assets this path is there to reach that it never asked for:"
                                   << unreached;
    if (path.speaks != -1) {
        const std::vector<std::string> lines = kvrtest::ReadLines(dir / "managers.txt");
        const std::string said = "help speech " + std::to_string(path.speaks);
        std::string spoken;
        for (const std::string& line : lines)
            if (line.find("speech") != std::string::npos) spoken += "\n  " + line;
        EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end())
            << said << " is not among:" << spoken;
    }
}

INSTANTIATE_TEST_SUITE_P(GamePaths, ContentReads, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<SPath>& path) {
                             return std::string(path.param.name);
                         });

}  // namespace

namespace {

// Takes the bytes of a library entry out of a copy of the set while its resource table keeps the
// asset: the entry's name in the main library's header ends in "_" instead (same length, same
// order), so no entry answers the table's path. False when no header names it.
bool LoseBytes(const std::string& content, const std::string& name) {
    namespace fs = std::filesystem;
    const std::string entry = name + '\0';
    bool lost = false;
    for (const auto& file : fs::directory_iterator(fs::path(content) / "lib")) {
        const std::string header = file.path().filename().string();
        if (header.rfind("main", 0) != 0 || file.path().extension() != ".RFH") continue;
        std::string bytes = kvrtest::ReadText(file.path().string());
        const size_t at = bytes.find(entry);
        if (at == std::string::npos) continue;
        bytes[at + name.size() - 1] = '_';
        std::ofstream(file.path(), std::ios::binary) << bytes;
        lost = true;
    }
    return lost;
}

}  // namespace

// A sound the table lists whose bytes are gone fails to load, and the trace names it: the main
// menu's greeting, spoken as the game starts. The check of the game paths above relies on this,
// since the table look-up of such an asset succeeds.
TEST(ContentReadsLostBytes, AnAssetListedWithoutItsBytesIsTracedAsNotLoaded) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    ASSERT_TRUE(LoseBytes(dir.Path(), "sounds\\speech\\greeting.wav"));
    std::ofstream(dir / "settings.ini") << "[Software\\Zibo Media\\Zibo Skarvel]\n";
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", "0 wait panel 7\n150 close\n"));
    env["SKARVEL_TRACE_DATA"] = dir / "reads.txt";
    ASSERT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 120), 0);
    const STrace trace = ReadTrace(dir / "reads.txt");
    EXPECT_TRUE(trace.found.count(57110)) << "the table lists the greeting";
    EXPECT_TRUE(trace.failed.count(57110)) << "its bytes are gone, yet no failed load of it was traced";
}

namespace {

// The ids of a list of ranges, compressed back into ranges: "15206, 15211 to 15213".
std::string Ranges(const std::vector<int>& ids) {
    std::string out;
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        while (j + 1 < ids.size() && ids[j + 1] == ids[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(ids[i]) +
               (j > i ? " to " + std::to_string(ids[j]) : "");
        i = j + 1;
    }
    return out;
}

}  // namespace

// Each row excuses only reads the set does not answer: no asset it names stores a value it
// excuses. A stale row (the value was added to the set later) would hide that value's loss.
TEST(ContentReadsRows, NoRowExcusesAValueTheSetStores) {
    std::vector<SLeftRow> rows;
    std::string error;
    ASSERT_TRUE(ReadLeftRows(rows, error)) << error;
    ContentAssets content;
    ASSERT_TRUE(content.Ready()) << "no content set: the build makes it in build*/content";
    CAssetMan& am = content.Assets();
    std::map<int, bool> inTable;
    const auto listed = [&](int id) {
        auto [it, added] = inTable.emplace(id, false);
        std::string relative;
        if (added) it->second = id >= 0 && am.GetRelativeAssetPath(id, relative);
        return it->second;
    };
    for (const SLeftRow& row : rows) {
        for (const auto& [firstId, lastId] : row.dataIds.Ranges())
            for (int dataId = firstId; dataId <= lastId; ++dataId) {
                // A value number the row names, or the first for "any" and "count".
                std::vector<int> indexes;
                if (row.values.IsAny()) indexes.push_back(0);
                for (const auto& [a, b] : row.values.Ranges())
                    for (int i = a; i <= b; ++i) indexes.push_back(i < 0 ? 0 : i);
                std::vector<int> storing;
                for (const auto& [firstAsset, lastAsset] : row.assets.Ranges())
                    for (int asset = firstAsset; asset <= lastAsset; ++asset) {
                        if (!listed(asset)) continue;
                        const int count = am.GetDataCount(asset, dataId);
                        for (int i : indexes)
                            if (count > i) {
                                storing.push_back(asset);
                                break;
                            }
                    }
                EXPECT_TRUE(storing.empty()) << kContentDoc << ":" << row.line << ": data id " << dataId
                                             << " is stored by " << Ranges(storing);
            }
    }
}
