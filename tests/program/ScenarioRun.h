#pragma once
// What the tests that run the real game from an event script share: where the scenario scripts
// live, the headless environment of a run, and reading what a run left behind (traces and their
// fields, settings, screenshots).
#include "../platform/TempDir.h"
#include "../support/Golden.h"
#include "KvrProcess.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kvrtest {

inline const std::string kScenarios = std::string(SKARVEL_TEST_DATA) + "/../../scenarios/";

// A headless run in `dir`: no video or sound device, its own runtime folder and settings file,
// the events of the script at `events`, and fixed 33 ms frames so that a run repeats itself.
inline Env HeadlessEnv(const TempDir& dir, const std::string& events) {
    return {{"SDL_VIDEODRIVER", "dummy"},    {"SDL_AUDIODRIVER", "dummy"},
            {"XDG_RUNTIME_DIR", dir.Path()}, {"SKARVEL_SETTINGS", dir / "settings.ini"},
            {"SKARVEL_EVENTS", events},      {"SKARVEL_FRAME_MS", "33"}};
}

inline std::string ReadText(const std::string& path) {
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// The lines of a file that start with `head` (all of them when it is empty).
inline std::vector<std::string> ReadLines(const std::string& path, const std::string& head = "") {
    std::vector<std::string> out;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);)
        if (l.rfind(head, 0) == 0) out.push_back(l);
    return out;
}

// A line of the race trace (SKARVEL_TRACE_RACE) split at its tabs: a track's file name holds a
// space.
inline std::vector<std::string> TraceFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    return fields;
}

// The race trace's lines as their fields, up to the first race's "end" line (the race the menu
// starts next may follow it); *ended says whether there was one.
inline std::vector<std::vector<std::string>> RaceLines(const std::string& trace, bool* ended = nullptr) {
    std::vector<std::vector<std::string>> out;
    if (ended) *ended = false;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields = TraceFields(line);
        if (!fields.empty() && fields[0] == "end") {
            if (ended) *ended = true;
            break;
        }
        out.push_back(std::move(fields));
    }
    return out;
}

// The colour at (x, y) of a screenshot; black when the picture is missing or smaller.
inline std::array<int, 3> PixelAt(const std::string& shot, int x, int y) {
    pf::Image image;
    EXPECT_TRUE(golden::ReadPng(shot, image)) << shot;
    if (image.width <= x || image.height <= y) return {0, 0, 0};
    const std::size_t i = (std::size_t(y) * image.width + x) * 3;
    return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

}  // namespace kvrtest
