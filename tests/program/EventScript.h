// A SKARVEL_EVENTS script built line by line, as a player would click through the menus
// (docs/running.md has the format), and where the content set puts the buttons the program tests
// click at 640 x 480 (tools/mkcontent: panels.cpp, drivers.cpp, campaign.cpp lay them out).
#pragma once

#include <array>
#include <sstream>
#include <string>

namespace kvrtest {

struct Point {
    int x, y;
};

// The full-screen menus stack their buttons in one column in a card from (162, 144), 40 pixels
// apart (two columns past five buttons).
constexpr Point MenuButton(int control, int count) {
    if (count <= 5) return {320, 164 + 40 * control};
    return {162 + 79 + 158 * (control / 6), 164 + 40 * (control % 6)};
}
constexpr Point kPlay = MenuButton(0, 4), kCampaign = MenuButton(2, 5);
constexpr Point kDriverOk{547, 430}, kNextCar{550, 110}, kNextSkin{550, 160}, kNextTyres{550, 210},
    kWorkshopRandom{550, 330}, kWorkshopDone{550, 430};
constexpr Point kRaceGo{529, 420};
constexpr Point kOptionsBack = MenuButton(0, 12);
// The world map's race buttons by node (22 x 22, top left corner), as the content's map layout
// places them; a region's last race (nodes 4, 9, 14, 19 and the final, 20) is its landmark button.
constexpr std::array<Point, 21> kMapNodeButtons = {
    {{304, 220}, {279, 232}, {252, 233}, {251, 260}, {255, 292}, {201, 169}, {208, 141},
     {177, 140}, {149, 136}, {152, 108}, {367, 97},  {398, 101}, {417, 126}, {418, 161},
     {387, 176}, {444, 235}, {476, 236}, {500, 269}, {474, 311}, {443, 310}, {288, 134}}};
// The in-race menu's buttons.
constexpr Point kContinue{320, 284}, kLeave{320, 244};
// The message box's first button (its yes, or the notice's one answer).
constexpr Point kMessageOk{320, 252};

// The panels (slide-outs) a script waits for, as the program's trace numbers them.
constexpr int kMainMenuPanel = 7, kPlayMenuPanel = 8, kWorldMapPanel = 13;

class EventScript {
public:
    // Counts of updates given to the calls below are of 33 ms updates; a script for a game run at
    // another update length (SKARVEL_FRAME_MS) says so here, and every count becomes the same
    // time in its updates.
    explicit EventScript(int updateMs = 33) : m_updateMs(updateMs > 0 ? updateMs : 33) {}
    int Updates(int at33Ms) const { return (at33Ms * 33 + m_updateMs - 1) / m_updateMs; }

    // Waits until the panel is up (at most `updates` updates when given); the frames after a wait
    // count from the update at which it ended.
    void Wait(int panel, int updates = 0) {
        m_text << m_frame << " wait panel " << panel;
        if (updates) m_text << " " << Updates(updates);
        m_text << "\n";
    }
    // A left click; the pressed look of a button must end before it takes the next click.
    void Click(Point p, int gap = 30) {
        m_text << m_frame << " press " << p.x << " " << p.y << " left\n";
        m_text << m_frame + 1 << " release " << p.x << " " << p.y << " left\n";
        m_frame += Updates(gap);
    }
    void Key(const std::string& name, int gap = 30) {
        m_text << m_frame << " key " << name << " down\n" << m_frame + 1 << " key " << name << " up\n";
        m_frame += Updates(gap);
    }
    void Line(const std::string& event, int after = 0) {
        m_frame += Updates(after);
        m_text << m_frame << " " << event << "\n";
    }
    void Pause(int updates) { m_frame += Updates(updates); }
    // From the main menu through the play menu's campaign to the world map.
    void ToTheMap() {
        Wait(kMainMenuPanel);
        Click(kPlay);
        Wait(kPlayMenuPanel);
        Click(kCampaign);
        Wait(kWorldMapPanel);
    }
    void Clear() {
        m_text.str("");
        m_frame = 0;
    }
    std::string Text() const { return m_text.str(); }

    // For lines the builder has no call for (screenshots, moves, focus): the stream and the frame
    // the next line is at.
    std::ostringstream& Out() { return m_text; }
    int& Frame() { return m_frame; }

private:
    int m_updateMs;
    std::ostringstream m_text;
    int m_frame = 0;
};

}  // namespace kvrtest
