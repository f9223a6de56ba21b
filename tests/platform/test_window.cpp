/*
 * Drives the window layer with SDL's dummy video driver by default: message packing, event
 * scripts, the message queue, screenshots, and pictures presented through the DirectDraw layer. In
 * the fixture tests a script or a pushed SDL event becomes a queued message, Drain dispatches it,
 * and Record appends it to the list the test compares. A script moves on only when EndOfUpdate is
 * called, so a test parses first, ends an update, then drains. Script, queue and wait query
 * outlive a single test, which is why each test or the fixture clears what it set.
 */
#include "platform/window.h"

#include "platform/ddraw.h"

#include "TempDir.h"

#include <SDL.h>
#include "../support/Golden.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Messages in the order the window procedure got them. The window holds a plain pointer to this
// through its user data, so it must outlive the window or be detached first.
struct Seen {
    std::vector<pf::Message> messages;
};

// Finds its list through the window's user data and drops the message when that is null, which is
// how TearDown silences a window that is about to go.
int64_t Record(pf::Window* w, uint32_t id, uint64_t wParam, int64_t lParam) {
    if (auto* seen = static_cast<Seen*>(w->GetUserData()))
        seen->messages.push_back(pf::Message{w, id, wParam, lParam});
    return 0;
}

// A headless window whose procedure records what it gets.
struct WindowFixture : ::testing::Test {
    Seen seen;
    pf::Window* window = nullptr;
    void SetUp() override {
        // The last argument 0 keeps a value already in the environment, so the tests can be run on
        // a real video driver.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        pf::WindowDesc desc;
        desc.title = "test";
        desc.width = 320;
        desc.height = 200;
        desc.proc = &Record;
        desc.userData = &seen;
        window = pf::Window::Create(desc);
        ASSERT_NE(window, nullptr) << pf::LastError();
        // Messages queued while the window was created would otherwise show up in the first Drain
        // of a test.
        pf::ClearMessageQueue();
    }
    void TearDown() override {
        // Detached before the delete, because destroying a window can still call Record. The
        // pointer is null when Create failed.
        if (window) window->SetUserData(nullptr);
        delete window;
        // The queue outlasts the window, and a message carries its window's pointer; one left here
        // would reach the next test with a dangling pointer.
        pf::ClearMessageQueue();
        std::string none;
        pf::ClearEventScript();  // no script left behind
    }
    // Everything queued, translated and dispatched as the main loop does.
    void Drain() {
        // Peeking with true takes each message off the queue, so the loop ends once it is empty.
        // SDL events waiting at that time are turned into messages here too, without an
        // EndOfUpdate.
        pf::Message m;
        while (pf::PeekMessage(m, true)) {
            pf::TranslateMessage(m);
            pf::DispatchMessage(m);
        }
    }
    // Leaves out lParam, so pointer positions need their own checks.
    std::vector<std::pair<uint32_t, uint64_t>> Ids() const {
        std::vector<std::pair<uint32_t, uint64_t>> out;
        for (const pf::Message& m : seen.messages) out.emplace_back(m.id, m.wParam);
        return out;
    }
};

TEST(WindowMessages, PointsAndWheelDeltasKeepTheirSign) {
    // A negative x beside a positive y shows that the sign of one coordinate does not spill into
    // the other.
    int64_t p = pf::MakePoint(-5, 700);
    EXPECT_EQ(pf::PointX(p), -5);
    EXPECT_EQ(pf::PointY(p), 700);
    EXPECT_EQ(pf::WheelDelta(pf::MakeWheel(-240)), -240);
    EXPECT_EQ(pf::WheelDelta(pf::MakeWheel(120)), 120);
}

TEST(WindowMessages, KeyNamesGiveTheGamesKeyCodes) {
    struct Case {
        const char* name;
        int vk;
    };
    // Names match in either case, and -1 means no such key. A single digit is the key with that
    // digit, so "5" gives 53 and "0" gives 48, while a longer number is the code itself: "112" is
    // 112, the same as F1, and "300" is out of range. Numpad6 is 96 + 6 = 102.
    const std::vector<Case> cases = {
        {"A", 65},      {"z", 90},        {"5", 53},        {"F1", 112},   {"f12", 123}, {"Escape", 27},
        {"return", 13}, {"Backspace", 8}, {"Tab", 9},       {"Space", 32}, {"Left", 37}, {"Up", 38},
        {"Right", 39},  {"Down", 40},     {"Numpad6", 102}, {"112", 112},  {"F13", -1},  {"F1x", -1},
        {"Bogus", -1},  {"", -1},         {"0", 48},        {"300", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::VirtualKeyFromName(c.name), c.vk) << c.name;
}

TEST(WindowMessages, ScriptErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;  // part of the message
    };
    const std::vector<Case> cases = {
        {"0 jump", "line 1: unknown event 'jump'"},
        {"# comment\n\n3 key Q sideways", "line 3: key state must be down or up"},
        {"1 key Nope down", "unknown key 'Nope'"},
        {"1 press 10 20 middle", "button must be left or right"},
        {"1 move 10", "'move' takes 2 arguments"},
        {"1 char 300", "character code must be 0 to 255"},
        {"5 close\n4 close", "line 2: frames must not go backwards"},
        {"x close", "frame must be a number"},
        {"-1 close", "frame must be a number"},
        // Frames that do not fit the update count's arithmetic once a wait shifts them.
        {"2147483648 close", "line 1: frame must be a number from 0 to 2147483647"},
        {"0 wait panel 0\n9223372036854775807 close", "line 2: frame must be a number"},
        {"18446744073709551615 close", "frame must be a number"},
        {"99999999999999999999999 close", "frame must be a number"},
        {"1 screenshot", "line 1: 'screenshot' takes a file name"},
        {"1 wheel 99999", "wheel delta"},
        {"1 move 10 99999", "bad coordinate"},
        {"1 wait panel 19", "panel index must be 0 to 18"},
        {"1 wait 7", "'wait' takes 'panel', a panel index"},
        {"1 wait slide 7", "'wait' takes 'panel', a panel index"},
        {"1 wait panel 7 600 1", "'wait' takes 'panel', a panel index"},
        {"1 wait panel 7 0", "updates to wait must be 1 to 100000"},
        {"1 wait panel 7 100001", "updates to wait must be 1 to 100000"},
        {"1 focus away", "focus must be lost or gained"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by an earlier one cannot satisfy the
        // search.
        std::string error;
        EXPECT_FALSE(pf::ParseEventScript(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
    // The highest frame accepted, one below the 2147483648 refused above.
    std::string error;
    EXPECT_TRUE(pf::ParseEventScript("2147483647 close", error)) << error;
    // A script that parses stays loaded, and this test has no fixture to clear it afterwards.
    pf::ClearEventScript();
    EXPECT_FALSE(pf::LoadEventScript("/nonexistent/events.txt", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// A line of white space the word splitter skips (vertical tab, form feed) is blank like any
// other, and the events around it are read.
TEST(WindowMessages, ScriptLinesOfAnyWhiteSpaceAreBlank) {
    // In the last text white space comes before the comment mark, so that line must count as blank
    // too.
    for (const char* text :
         {"\v\n0 close\n", "0 move 1 2\n\f\n1 close\n", " \v\f\t\r\n0 close", "\v# note\n0 close"}) {
        std::string error;
        EXPECT_TRUE(pf::ParseEventScript(text, error)) << error;
        pf::ClearEventScript();
    }
}

TEST_F(WindowFixture, ScriptedEventsArriveAfterTheirFrame) {
    std::string error;
    ASSERT_TRUE(
        pf::ParseEventScript("# a comment\n"
                             "0 key Escape down   # trailing comment\n"
                             "0 key A down\n"
                             "1 char 97\n"
                             "1 press 10 20 left\n"
                             "1 release 10 20 left\n"
                             "2 move -5 7\n"
                             "2 press -5 7 right\n"
                             "2 wheel -120\n"
                             "2 close\n",
                             error))
        << error;
    // Parsing alone delivers nothing; even events of frame 0 wait for the end of the first update.
    Drain();
    EXPECT_TRUE(seen.messages.empty());

    pf::EndOfUpdate();  // frame 0
    Drain();
    // Each key brings the character it types in a window.
    EXPECT_EQ(Ids(),
              (std::vector<std::pair<uint32_t, uint64_t>>{
                  {pf::MSG_KEYDOWN, 27}, {pf::MSG_CHAR, 27}, {pf::MSG_KEYDOWN, 65}, {pf::MSG_CHAR, 97}}));

    seen.messages.clear();
    pf::EndOfUpdate();  // frame 1: the pointer travels to where it presses
    Drain();
    // Four messages for three script lines: the press at 10,20 brings a move first, and the
    // release at the same spot adds none. The assertion stops the test before the indexing below
    // could run past the end.
    ASSERT_EQ(seen.messages.size(), 4u);
    EXPECT_EQ(seen.messages[0].id, pf::MSG_CHAR);
    EXPECT_EQ(seen.messages[0].wParam, 97u);
    EXPECT_EQ(seen.messages[1].id, pf::MSG_MOUSEMOVE);
    EXPECT_EQ(seen.messages[2].id, pf::MSG_LBUTTONDOWN);
    EXPECT_EQ(pf::PointX(seen.messages[2].lParam), 10);
    EXPECT_EQ(pf::PointY(seen.messages[2].lParam), 20);
    EXPECT_EQ(seen.messages[3].id, pf::MSG_LBUTTONUP);

    seen.messages.clear();
    pf::EndOfUpdate();  // frame 2
    Drain();
    // The press at -5,7 adds no move of its own, since the line before has already taken the
    // pointer there.
    ASSERT_EQ(seen.messages.size(), 4u);
    EXPECT_EQ(seen.messages[0].id, pf::MSG_MOUSEMOVE);
    EXPECT_EQ(pf::PointX(seen.messages[0].lParam), -5);
    EXPECT_EQ(seen.messages[1].id, pf::MSG_RBUTTONDOWN);
    EXPECT_EQ(seen.messages[2].id, pf::MSG_MOUSEWHEEL);
    EXPECT_EQ(pf::WheelDelta(seen.messages[2].wParam), -120);
    EXPECT_EQ(seen.messages[3].id, pf::MSG_CLOSE);
    // The count is the number of updates ended, so it stands one above the frame just played.
    EXPECT_EQ(pf::UpdateCount(), 3u);
}

// A scripted key types what the same key types in a window: letters (capitals under Shift),
// digits and the space bar; the keys that type nothing there type nothing.
TEST_F(WindowFixture, ScriptedKeysTypeTheirCharacters) {
    struct Case {
        const char* script;
        std::vector<uint64_t> typed;
    };
    // Held keys carry over from line to line: in the second case the first Q falls between Shift
    // down and Shift up and types a capital, the next one a small letter.
    const Case cases[] = {
        {"0 key Q down\n0 key Q up", {'q'}},
        {"0 key Shift down\n0 key Q down\n0 key Shift up\n0 key Q down", {'Q', 'q'}},
        {"0 key 7 down\n0 key Space down", {'7', ' '}},
        {"0 key Up down\n0 key F1 down\n0 key Shift down\n0 key Numpad5 down", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        ASSERT_TRUE(pf::ParseEventScript(c.script, error)) << error;
        seen.messages.clear();
        pf::EndOfUpdate();
        Drain();
        std::vector<uint64_t> typed;
        // Key messages are recorded as well; only the characters matter here.
        for (const auto& m : seen.messages)
            if (m.id == pf::MSG_CHAR) typed.push_back(m.wParam);
        EXPECT_EQ(typed, c.typed);
        pf::ClearEventScript();
    }
}

namespace {
int g_stillAfter = 0;  // updates the panel takes to come to rest
// Times the query has been asked about panel 7 in the current case. It has to be reset along with
// g_stillAfter.
int g_asked = 0;
// The panel is tested first, so a question about another panel is not counted. With g_stillAfter
// at 10 the first ten questions get false and the eleventh true.
bool PanelStillAfterSomeUpdates(int panel) { return panel == 7 && ++g_asked > g_stillAfter; }
}  // namespace

// A wait holds the lines after it until the game says the panel is still; they then count their
// frames from there. A panel that never comes ends the run as failed after 600 updates, or after
// the number of updates the line gives (a whole race's length).
TEST_F(WindowFixture, ScriptWaitsForAPanel) {
    struct Case {
        int stillAfter;  // -1: never
        // Appended to the wait line as it stands, hence the leading space; empty leaves the
        // default of 600 updates.
        const char* limit;
        uint64_t charAt;  // the update after which the character arrives (0 = never)
        bool failed;
    };
    // The wait starts at frame 1 and asks once an update; the character stands two frames later in
    // the script. Still at once: 1 + 2 = 3. Still after 10 refusals: the eleventh question falls
    // in update 11, and 11 + 2 = 13. After 650 refusals it is 651 + 2 = 653, which needs the limit
    // of 1000, while a limit of 5 is too short even for 10.
    const Case cases[] = {{0, "", 3, false},     {10, "", 13, false},        {-1, "", 0, true},
                          {650, "", 0, true},    {650, " 1000", 653, false}, {10, " 5", 0, true},
                          {-1, " 1000", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stillAfter) + c.limit);
        // 1 << 30 refusals are far more than the loop below can reach, so it stands for never.
        g_stillAfter = c.stillAfter < 0 ? 1 << 30 : c.stillAfter;
        g_asked = 0;
        pf::SetScriptWaitQuery(&PanelStillAfterSomeUpdates);
        std::string error;
        ASSERT_TRUE(pf::ParseEventScript("1 wait panel 7" + std::string(c.limit) + "\n3 char 65\n", error))
            << error;
        // Zero can mean "not arrived" because the character's line is at frame 3 and cannot come
        // in update 0.
        uint64_t arrived = 0;
        int updates = 0;
        // 1100 leaves room for the longest limit of 1000 to run out. A close message sets the
        // counter to the same bound to end the loop early, so the two numbers must change
        // together.
        for (; updates < 1100 && !arrived; ++updates) {
            seen.messages.clear();
            pf::EndOfUpdate();
            Drain();
            // EndOfUpdate has already raised the count, so the update that delivered the character
            // is the count less one. The count starts over for each case.
            for (const auto& m : seen.messages)
                if (m.id == pf::MSG_CHAR)
                    arrived = pf::UpdateCount() - 1;
                else if (m.id == pf::MSG_CLOSE)
                    updates = 1100;
        }
        EXPECT_EQ(arrived, c.charAt);
        // Read before the script is cleared, since clearing also resets the failure.
        EXPECT_EQ(pf::ScriptFailed(), c.failed);
        pf::SetScriptWaitQuery(nullptr);
        pf::ClearEventScript();
        EXPECT_FALSE(pf::ScriptFailed());
    }
}

TEST_F(WindowFixture, QuitMessageEndsGetMessage) {
    pf::PostMessage(window, pf::MSG_USER + 1, 0, 0);
    pf::PostQuitMessage(0);
    pf::Message m;
    // Peeking with false leaves the message queued, so GetMessage below returns the same one.
    ASSERT_TRUE(pf::PeekMessage(m, false));
    EXPECT_EQ(m.id, pf::MSG_USER + 1u);
    EXPECT_TRUE(pf::GetMessage(m));
    EXPECT_EQ(m.id, pf::MSG_USER + 1u);
    // The quit message comes after what was posted before it. GetMessage still fills in m but
    // returns false, which is what ends a main loop.
    EXPECT_FALSE(pf::GetMessage(m));
    EXPECT_EQ(m.id, pf::MSG_QUIT);
    EXPECT_FALSE(pf::PeekMessage(m, true));
}

// Leaves the outputs untouched when the file cannot be read.
bool ReadPng(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
    pf::Image image;
    if (!golden::ReadPng(path, image)) return false;
    w = image.width;
    h = image.height;
    rgb = std::move(image.rgb);
    return true;
}

TEST(WindowPicture, PngRoundTrip) {
    TempDir dir;
    pf::Image img;
    img.width = 3;
    img.height = 2;
    // Three bytes a pixel, row by row: 3 x 2 x 3 = 18. The second row's values all differ, so
    // swapped channels or pixels would show.
    img.rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(pf::WritePng(dir / "a.png", img)) << pf::LastError();
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(dir / "a.png", w, h, rgb));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(rgb, img.rgb);

    pf::Image bad;
    bad.width = 2;
    bad.height = 2;
    // A 2x2 picture needs 12 bytes; a buffer of another size is refused.
    bad.rgb.resize(5);
    EXPECT_FALSE(pf::WritePng(dir / "b.png", bad));
    EXPECT_FALSE(pf::WritePng(dir / "missing/c.png", img));
    EXPECT_FALSE(std::ifstream(dir / "missing/c.png.tmp").good());
}

TEST_F(WindowFixture, ScreenshotIsThePresentedPicture) {
    TempDir dir;
    std::string error;
    // The first name contains a space, so a file name is not cut at the first blank.
    ASSERT_TRUE(pf::ParseEventScript(
        "0 screenshot " + (dir / "black frame.png") + "\n1 screenshot " + (dir / "presented.png") + "\n",
        error));
    // The picture is written during EndOfUpdate itself; no Drain is needed before reading it back.
    pf::EndOfUpdate();
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(dir / "black frame.png", w, h, rgb));
    EXPECT_EQ(w, 320);  // nothing presented yet: a black frame of the window's size
    EXPECT_EQ(h, 200);
    EXPECT_EQ(rgb, std::vector<unsigned char>(320 * 200 * 3, 0));

    // Gives a fixed 2x1 picture. Exactly its six bytes are expected in the file, so the screenshot
    // takes the source's size and not the window's.
    struct Source : pf::PresentedImageSource {
        bool Read(pf::Image& out) override {
            out.width = 2;
            out.height = 1;
            out.rgb = {10, 20, 30, 40, 50, 60};
            return true;
        }
    } source;
    pf::SetPresentedImageSource(&source);
    pf::EndOfUpdate();
    // The source is a local object registered by pointer, so it is taken out before it goes out of
    // scope.
    pf::SetPresentedImageSource(nullptr);
    ASSERT_TRUE(ReadPng(dir / "presented.png", w, h, rgb));
    EXPECT_EQ(rgb, (std::vector<unsigned char>{10, 20, 30, 40, 50, 60}));
}

}  // namespace

namespace {

// The colour the window shows at one of its pixels.
std::vector<int> Shown(pf::Window* window, int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(window->GetSDLWindow());
    if (!s) return {};
    // Starts at zero because the copy fills only as many bytes as the format has per pixel. Rows
    // are stepped by pitch, as they may be padded.
    Uint32 v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return {r, g, b};
}

// Takes window pixels, not game pixels. The window ID ties the event to this window, and SDL
// copies the event, so a local one will do.
void PushMotion(pf::Window* window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(window->GetSDLWindow());
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

}  // namespace

// A 32x32 picture in a 64x32 window: centred between black bands, colours widened exactly, and
// real mouse positions brought back to game pixels.
TEST_F(WindowFixture, PresentedPictureIsLetterboxedWithExactColoursAndMousePositionsInGamePixels) {
    // Replaces the fixture's window; TearDown then deletes the new one. User data is still
    // attached here, so closing messages may land in the list.
    delete window;
    pf::WindowDesc desc;
    desc.width = 64;
    desc.height = 32;
    desc.proc = &Record;
    desc.userData = &seen;
    window = pf::Window::Create(desc);
    ASSERT_NE(window, nullptr) << pf::LastError();
    seen.messages.clear();  // the first window's end

    pf::DirectDraw* dd = nullptr;
    ASSERT_EQ(pf::DirectDrawCreate(nullptr, &dd), pf::DD_OK);
    pf::Surface* primary = nullptr;
    ASSERT_EQ(dd->SetCooperativeLevel(window->GetSDLWindow(), pf::DDSCL_EXCLUSIVE | pf::DDSCL_FULLSCREEN),
              pf::DD_OK);
    // At 32x32 the picture fits the 64x32 window unscaled, leaving (64 - 32) / 2 = 16 columns of
    // black on each side: the picture covers columns 16 to 47.
    ASSERT_EQ(dd->SetDisplayMode(32, 32, 16, 0, 0), pf::DD_OK);
    pf::SurfaceDesc sd;
    sd.flags = pf::DDSD_CAPS;
    sd.caps.caps = pf::DDSCAPS_PRIMARYSURFACE;
    ASSERT_EQ(dd->CreateSurface(&sd, &primary), pf::DD_OK);

    // 0x8410 holds red 16 of 31, green 32 of 63 and blue 16 of 31. 16 x 255 / 31 = 131.6 gives 132
    // and 32 x 255 / 63 = 129.5 gives 130.
    struct Case {
        uint32_t fill;  // RGB565
        std::vector<int> rgb;
    };
    // Full intensity must stay 255; mid values round as the screenshots do.
    const std::vector<Case> cases = {
        {0xFFFF, {255, 255, 255}}, {0x8410, {132, 130, 132}}, {0x0841, {8, 8, 8}}, {0xF800, {255, 0, 0}}};
    for (const Case& c : cases) {
        pf::BltFx fx;
        fx.fillColor = c.fill;
        ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, pf::DDBLT_COLORFILL, &fx), pf::DD_OK);
        // Opposite corners of the picture, then the band columns right next to it, so an offset
        // wrong by one pixel fails. A fill of the primary surface shows without any flip.
        EXPECT_EQ(Shown(window, 16, 0), c.rgb) << std::hex << c.fill;
        EXPECT_EQ(Shown(window, 47, 31), c.rgb) << std::hex << c.fill;
        EXPECT_EQ(Shown(window, 15, 10), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(Shown(window, 48, 10), (std::vector<int>{0, 0, 0}));
    }

    // The band's 16 columns come off x: 40 becomes 24, and 8 becomes -8, which is passed on and
    // not clamped to the picture.
    PushMotion(window, 40, 8);
    PushMotion(window, 8, 31);
    Drain();
    ASSERT_EQ(seen.messages.size(), 2u);
    EXPECT_EQ(seen.messages[0].id, pf::MSG_MOUSEMOVE);
    EXPECT_EQ(pf::PointX(seen.messages[0].lParam), 24);
    EXPECT_EQ(pf::PointY(seen.messages[0].lParam), 8);
    EXPECT_EQ(pf::PointX(seen.messages[1].lParam), -8);  // in the band, left of the picture
    EXPECT_EQ(pf::PointY(seen.messages[1].lParam), 31);

    primary->Release();
    dd->Release();
}

// A scripted run must replay the same whatever happens at the real keyboard and mouse, and
// whatever focus the desktop gives the window (an X server gives it when the window appears; the
// script's own focus lines stand for the person's).
TEST_F(WindowFixture, RealInputIsIgnoredWhileAScriptDrivesTheRun) {
    // One of each kind of real input: a move, focus lost and gained, a key, and the desktop's
    // request to close.
    auto pushReal = [&] {
        PushMotion(window, 5, 6);
        for (const Uint8 change : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
            SDL_Event focus{};
            focus.type = SDL_WINDOWEVENT;
            focus.window.windowID = SDL_GetWindowID(window->GetSDLWindow());
            focus.window.event = change;
            SDL_PushEvent(&focus);
        }
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = SDL_GetWindowID(window->GetSDLWindow());
        key.key.keysym.sym = SDLK_q;
        SDL_PushEvent(&key);
        SDL_Event close{};
        close.type = SDL_QUIT;
        SDL_PushEvent(&close);
    };
    std::string error;
    ASSERT_TRUE(pf::ParseEventScript("0 move 100 50\n", error)) << error;
    // Pushed before the update ends, yet the close is expected behind the scripted move.
    pushReal();
    pf::EndOfUpdate();
    Drain();
    // Only the script's move; the desktop's close request still gets through.
    std::vector<std::pair<uint32_t, uint64_t>> scripted = {{pf::MSG_MOUSEMOVE, 0}, {pf::MSG_CLOSE, 0}};
    ASSERT_EQ(Ids(), scripted);
    EXPECT_EQ(pf::PointX(seen.messages[0].lParam), 100);

    seen.messages.clear();
    pf::ClearEventScript();
    // The same events again with no script loaded, so any difference comes from the script alone.
    // Focus lost and gained arrive as MSG_ACTIVATEAPP with 0 and 1.
    pushReal();
    Drain();
    std::vector<std::pair<uint32_t, uint64_t>> real = {{pf::MSG_MOUSEMOVE, 0},
                                                       {pf::MSG_ACTIVATEAPP, 0},
                                                       {pf::MSG_ACTIVATEAPP, 1},
                                                       {pf::MSG_KEYDOWN, 'Q'},
                                                       {pf::MSG_CLOSE, 0}};
    // Unlike a scripted key, the pushed key brings no MSG_CHAR with it.
    EXPECT_EQ(Ids(), real);
}
