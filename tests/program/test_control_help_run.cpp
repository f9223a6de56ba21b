// The real program's front-end controls with help on, headless: the pointer resting on a button or
// slider makes the guide say what it does (the control's help line, data 139 of its panel). The
// manager trace shows each help line that starts playing ("help speech <id>").
#include "../support/ContentCopy.h"
#include "EventScript.h"
#include "ScenarioRun.h"
#include "ui/MenuLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kvrtest::Point;

struct SScreen {
    const char* name;
    int w, h;
    int resolution;  // the settings' value
};
const SScreen kScreens[] = {{"640 x 480", 640, 480, 0}, {"800 x 600", 800, 600, 1}};

// Where the content set puts control `cell` of a full-screen menu of `count` controls: its grid
// in the card below the title (ui/MenuLayout.h, as tools/mkcontent/panels.cpp lays it out); `dx`
// (640 x 480 pixels) moves the point right of the cell's middle (a slider's track lies right of
// its label).
Point MenuCell(const SScreen& s, int cell, int count, int dx = 0) {
    const menulayout::SRect area = menulayout::ControlArea(menulayout::MenuCard(s.w, s.h), true, s.w);
    const menulayout::SRect c = menulayout::GridCell(area, count, cell, s.w);
    return {c.x + c.w / 2 + menulayout::Scaled(dx, s.w), c.y + c.h / 2};
}

// One stop of the pointer: rest on a control of the panel shown, long enough for the line to be
// announced (1.3 s of help time) and spoken to its end.
struct SRest {
    const char* what;
    int cell, count, dx;
    int line;  // the help line the control speaks
};

constexpr int kOptionsPanel = 15;
constexpr int kRestUpdates = 200;

TEST(ControlHelpRun, ThePointerRestingOnAControlSpeaksWhatItDoes) {
    // The main menu's buttons, then the options' (whose slide-in line is spoken first).
    const SRest kMainMenu[] = {
        {"main menu: play", 0, 4, 0, 57800},
        {"main menu: track editor", 1, 4, 0, 57801},
        {"main menu: options", 2, 4, 0, 57802},
    };
    const SRest kOptions[] = {
        {"options: sound slider", 1, 12, 40, 57812},
        {"options: 800 x 600", 7, 12, 0, 57818},
        {"options: back", 0, 12, 0, 57807},
    };
    for (const SScreen& s : kScreens) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        dir.Write("settings.ini",
                  "[Software\\Zibo Media\\Zibo Skarvel]\nResolution=" + std::to_string(s.resolution) + "\n");
        kvrtest::EventScript script;
        std::vector<int> expected;
        const auto rest = [&](const SRest& r) {
            const Point p = MenuCell(s, r.cell, r.count, r.dx);
            // Entering from one pixel beside it, as a hand does.
            script.Line("move " + std::to_string(p.x + 1) + " " + std::to_string(p.y));
            script.Line("move " + std::to_string(p.x) + " " + std::to_string(p.y), 4);
            script.Pause(kRestUpdates);
            expected.push_back(r.line);
        };
        script.Wait(kvrtest::kMainMenuPanel);
        // The greeting is spoken first: a line that plays holds back the hover lines.
        script.Pause(150);
        for (const SRest& r : kMainMenu) rest(r);
        script.Line("screenshot " + (dir / "main-menu-help.png"));
        script.Click(MenuCell(s, 2, 4));
        script.Wait(kOptionsPanel);
        script.Pause(150);
        for (const SRest& r : kOptions) rest(r);
        script.Line("screenshot " + (dir / "options-help.png"));
        script.Line("close", 2);
        const std::string events = dir.Write("events.txt", script.Text());
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, events);
        env["SKARVEL_TRACE_MANAGERS"] = dir / "trace.txt";
        env["SKARVEL_EVENTS_RESTART"] = "";
        ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);

        // The controls' lines, in the order the pointer visited them, each once.
        std::vector<int> spoken;
        for (const std::string& line : kvrtest::ReadLines(dir / "trace.txt", "help speech ")) {
            const int id = std::stoi(line.substr(12));
            if (id >= 57800 && id <= 57899) spoken.push_back(id);
        }
        EXPECT_EQ(spoken, expected);
    }
}

}  // namespace
