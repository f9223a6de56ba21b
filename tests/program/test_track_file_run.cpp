// The editor's working copy "AutoSaved.trk" in the real program, headless: a save cut off by a
// kill leaves the old file or the new one, never a short one; hand-made damage to the working
// copy opens the editor on an empty track or the track, never a crash.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/PieceTables.h"
#include "base/BrevanBytes.h"
#include "world/TrackFile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecord = 65576;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TrackFileRun : public ::testing::Test {
protected:
    TempDir m_dir;

    void SetUp() override {
        ASSERT_TRUE(CopyContentSet(m_dir.Path())) << "no content set: the build makes it in build*/content";
    }
    fs::path WorkingCopy() const { return fs::path(m_dir.Path()) / "SavedTracks" / "AutoSaved.trk"; }
    // A game track as the working copy, with its reserved field set: the editor's save on the
    // way out writes it as 0, so the saved file differs from the old one.
    std::vector<uint8_t> PutWorkingCopy() {
        std::vector<uint8_t> bytes = ReadBytes(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk");
        EXPECT_EQ(bytes.size(), std::size_t(kRecord));
        if (bytes.size() == std::size_t(kRecord)) brevan::Put32(bytes.data() + 32, 1);
        WriteBytes(WorkingCopy(), bytes);
        return bytes;
    }
    // Main menu, the track editor's button, the editor's panel, a look, then the window closed.
    std::string EditorScript(const std::string& shot = "") {
        std::ostringstream s;
        s << "0 wait panel 7\n0 press 320 204 left\n1 release 320 204 left\n30 wait panel 0\n";
        if (!shot.empty()) s << "40 screenshot " << shot << "\n";
        s << "45 close\n";
        return m_dir.Write("events.txt", s.str());
    }
    bool Readable(const std::vector<uint8_t>& bytes) {
        CPieceTables tables;
        tables.Build({}, {});
        trackfile::STrackLayout layout;
        return trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, layout, nullptr);
    }
};

}  // namespace

TEST_F(TrackFileRun, AKillInTheMiddleOfTheWorkingCopysSaveLeavesTheOldFile) {
    const std::vector<uint8_t> old = PutWorkingCopy();
    kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, EditorScript());
    env["SKARVEL_SAVE_PAUSE_MS"] = "20000";
    const pid_t pid = kvrtest::SpawnKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    // The save on the way out has written half of the new file under a temporary name.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool midway = false;
    while (!midway && std::chrono::steady_clock::now() < end) {
        for (const auto& e : fs::directory_iterator(WorkingCopy().parent_path()))
            if (e.path().filename().string().rfind("AutoSaved.trk.", 0) == 0 && fs::file_size(e.path()) > 0)
                midway = true;
        if (!midway) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    EXPECT_EQ(kvrtest::WaitForExit(pid, 30), 128 + SIGKILL);
    ASSERT_TRUE(midway) << "the game never began to save its working copy";
    EXPECT_EQ(ReadBytes(WorkingCopy()), old) << "the working copy was damaged by the cut-off save";

    // Unhindered, the same way out saves the new file whole.
    env.erase("SKARVEL_SAVE_PAUSE_MS");
    ASSERT_EQ(kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    const std::vector<uint8_t> saved = ReadBytes(WorkingCopy());
    ASSERT_EQ(saved.size(), std::size_t(kRecord));
    EXPECT_EQ(brevan::Get32(saved.data() + 32), 0u);
    EXPECT_TRUE(Readable(saved));
}

TEST_F(TrackFileRun, HandMadeDamageOpensTheEditorOnAnEmptyTrackOrTheTrack) {
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
    } cases[] = {
        {"cut short", [](std::vector<uint8_t>& r) { r.resize(30000); }},
        {"an unknown version", [](std::vector<uint8_t>& r) { brevan::Put32(r.data() + 12, 9); }},
        {"pieces of another theme",
         [](std::vector<uint8_t>& r) {
             // Every city piece id becomes the jungle's of the same place in the tables.
             for (std::size_t at = 36 + 4; at < 65572; at += 16) {
                 const uint32_t id = brevan::Get32(r.data() + at);
                 if (id >= 17000 && id < 18000) brevan::Put32(r.data() + at, id - 2000);
             }
         }},
        {"rotations out of range",
         [](std::vector<uint8_t>& r) {
             for (std::size_t at = 36 + 8; at < 65572; at += 16) brevan::Put32(r.data() + at, 7);
         }},
        {"a 300-character name", [](std::vector<uint8_t>&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = PutWorkingCopy();
        c.damage(bytes);
        WriteBytes(WorkingCopy(), bytes);
        // A picture of the working copy cut short, and a name far beyond any box.
        std::vector<uint8_t> picture = ReadBytes(fs::path(m_dir.Path()) / "GameTracks/Images/city ring.tga");
        picture.resize(picture.size() / 3);
        WriteBytes(fs::path(m_dir.Path()) / "SavedTracks/Images/AutoSaved.tga", picture);
        m_dir.Write("settings.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nAutoSave_Track_Name=" +
                                        std::string(300, 'n') + "\n");
        const std::string shot = m_dir / (std::string("editor-") + c.name + ".png");
        ASSERT_EQ(
            kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, kvrtest::HeadlessEnv(m_dir, EditorScript(shot))),
            0);
        EXPECT_TRUE(fs::exists(shot)) << "the editor never showed";
        // The way out saved whatever the editor opened as a whole, readable track.
        const std::vector<uint8_t> saved = ReadBytes(WorkingCopy());
        EXPECT_EQ(saved.size(), std::size_t(kRecord));
        EXPECT_TRUE(Readable(saved));
        if (const char* keep = std::getenv("SKARVEL_SHOTS"))
            fs::copy_file(shot, fs::path(keep) / fs::path(shot).filename(),
                          fs::copy_options::overwrite_existing);
    }
}

// ---- the player's track files and the editor's saved state, as a player meets them ----

namespace {

class PlayerTracksRun : public TrackFileRun {
protected:
    void SetUp() override {
        TrackFileRun::SetUp();
        if (IsSkipped()) return;
        std::error_code ec;
        fs::remove_all(Saved(), ec);
        fs::create_directories(Saved());
        Settings(21);
    }
    // With SKARVEL_SHOTS set, the run's screenshots are kept there under the test's name.
    void TearDown() override {
        const char* keep = std::getenv("SKARVEL_SHOTS");
        if (!keep || IsSkipped()) return;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            if (e.path().extension() == ".png")
                fs::copy_file(e.path(), fs::path(keep) / (test + "-" + e.path().filename().string()),
                              fs::copy_options::overwrite_existing);
    }
    fs::path Saved() const { return fs::path(m_dir.Path()) / "SavedTracks"; }
    void Settings(int progress, const std::string& more = "") {
        m_dir.Write("settings.ini", "[Software\\Zibo Media\\Zibo Skarvel]\nCampaign_Progress=" +
                                        std::to_string(progress) + "\n" + more);
    }
    // A script from lines whose frames count on from the line before: "+N <event>".
    std::string Script(const std::string& lines, const std::string& name = "events.txt") {
        std::istringstream in(lines);
        std::string out;
        int frame = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            const std::size_t space = line.find(' ');
            frame += std::stoi(line.substr(1, space - 1));
            out += std::to_string(frame) + " " + line.substr(space + 1) + "\n";
        }
        return m_dir.Write(name, out);
    }
    int Run(const std::string& script, kvrtest::Env extra = {}) {
        kvrtest::Env env = kvrtest::HeadlessEnv(m_dir, script);
        env["SKARVEL_TRACE_MANAGERS"] = m_dir / "trace.txt";
        for (const auto& [k, v] : extra) env[k] = v;
        return kvrtest::RunKvr(m_dir.Path(), {"/NOINTROVIDEO"}, env);
    }
    std::string Setting(const std::string& name) {
        for (const std::string& l : kvrtest::ReadLines(m_dir / "settings.ini", name + "="))
            return l.substr(name.size() + 1);
        return {};
    }
    bool ReadLayout(const fs::path& path, trackfile::STrackLayout& out) {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        CPieceTables tables;
        tables.Build({}, {});
        return trackfile::ParseTrackRecord(bytes.data(), bytes.size(), 0, tables, out, nullptr);
    }
};

// Main menu to the editor; a new small track; the load/save panel.
const char* kIntoEditor = "+0 wait panel 7\n+0 press 320 204 left\n+1 release 320 204 left\n+30 wait panel 0\n";
const char* kNewSmallTrack =
    "+10 press 588 240 left\n+1 release 588 240 left\n+20 wait panel 2\n+10 press 320 210 left\n"
    "+1 release 320 210 left\n+30 wait panel 0\n";
const char* kLoadSave = "+10 press 588 268 left\n+1 release 588 268 left\n+20 wait panel 1\n";

}  // namespace

// A file of the saved tracks named "..\GameTracks\city ring.trk" reached the game track through
// the store's separators: listed as "city ring", deleted that track. It holds a whole track here,
// so that nothing but its name keeps it off the list.
TEST_F(PlayerTracksRun, ANameThatIsAPathIsNotListedAndItsTargetNotDeleted) {
    const fs::path game = fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk";
    ASSERT_TRUE(fs::exists(game));
    WriteBytes(Saved() / "..\\GameTracks\\city ring.trk", ReadBytes(game));
    // Delete, the first line, OK (the question's first answer deletes), then away.
    const std::string script = Script(std::string(kIntoEditor) + kLoadSave +
                                      "+10 press 320 270 left\n+1 release 320 270 left\n+20 wait panel 11\n"
                                      "+20 press 555 94 left\n+1 release 555 94 left\n"
                                      "+10 press 420 430 left\n+1 release 420 430 left\n+40 press 320 252 left\n"
                                      "+1 release 320 252 left\n+30 screenshot delete.png\n+5 close\n");
    ASSERT_EQ(Run(script), 0);
    EXPECT_TRUE(fs::exists(game)) << "the game track was deleted through the saved track's name";
    EXPECT_FALSE(fs::exists(Saved() / "GameTracks"));
}

// A race on a track the reader refuses (here a theme outside 0 to 3) said nothing and left the
// player on bare ground; now the race is left for the menu it came from.
TEST_F(PlayerTracksRun, ARaceWhoseTrackDoesNotLoadGoesBackToTheMenu) {
    std::vector<uint8_t> bytes = ReadBytes(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk");
    ASSERT_EQ(bytes.size(), std::size_t(kRecord));
    brevan::Put32(bytes.data() + 24, 7);
    WriteBytes(fs::path(m_dir.Path()) / "GameTracks" / "odd ring.trk", bytes);
    // The main menu left alone starts the demo race on that track.
    // The box that says so (slide-out 16) over the race; its answer leaves for the main menu.
    const std::string script = Script(
        "+0 wait panel 7\n+900 wait panel 16 1200\n+10 screenshot failed.png\n+10 press 320 252 left\n"
        "+1 release 320 252 left\n+30 wait panel 7\n+20 screenshot after.png\n+5 close\n");
    ASSERT_EQ(Run(script, {{"SKARVEL_RACE_TRACK", "odd ring.trk"}, {"SKARVEL_TRACE_RACE", m_dir / "race.txt"}}), 0);
    const std::string race = kvrtest::ReadText(m_dir / "race.txt");
    EXPECT_NE(race.find("track-failed\todd ring.trk"), std::string::npos) << race;
    EXPECT_NE(race.find("end"), std::string::npos) << race;
    const std::vector<std::string> panels = kvrtest::ReadLines(m_dir / "trace.txt", "slideout");
    ASSERT_FALSE(panels.empty());
    EXPECT_EQ(panels.back(), "slideout 7") << "the game did not come back to the main menu";
}

// Tracks whose header the reader takes but which hold no race: every cell empty with the route
// byte set, or the start piece alone. The demo race stood with no cars, or one, for good; now
// it says so as a track that does not load does, and goes back to the menu.
TEST_F(PlayerTracksRun, ARaceOnATrackWithNoRaceInItGoesBackToTheMenu) {
    std::vector<uint8_t> ring = ReadBytes(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk");
    CPieceTables tables;
    tables.Build({}, {});
    trackfile::STrackLayout layout;
    ASSERT_TRUE(trackfile::ParseTrackRecord(ring.data(), ring.size(), 0, tables, layout, nullptr));
    struct Case {
        const char* name;
        bool startPiece;
    };
    for (const Case& c : {Case{"empty", false}, Case{"start only", true}}) {
        SCOPED_TRACE(c.name);
        trackfile::STrackLayout bare;
        bare.Reset(layout.gridSizeIndex, layout.theme);
        bare.routeComplete = true;
        if (c.startPiece) {
            bare.At(4, 4).piece = CPieceTables::GetStartPieceId(layout.theme);
            bare.At(4, 4).rotation = 1;
        }
        const std::string file = std::string(c.name) + ".trk";
        WriteBytes(fs::path(m_dir.Path()) / "GameTracks" / file, trackfile::WriteTrackRecord(bare));
        fs::remove(m_dir / "race.txt");
        fs::remove(m_dir / "trace.txt");
        const std::string script = Script(
            "+0 wait panel 7\n+900 wait panel 16 1200\n+10 screenshot failed.png\n+10 press 320 252 left\n"
            "+1 release 320 252 left\n+30 wait panel 7\n+5 close\n");
        EXPECT_EQ(Run(script, {{"SKARVEL_RACE_TRACK", file}, {"SKARVEL_TRACE_RACE", m_dir / "race.txt"}}), 0);
        const std::string race = kvrtest::ReadText(m_dir / "race.txt");
        EXPECT_NE(race.find("track-failed\t" + file), std::string::npos) << race;
        const std::vector<std::string> panels = kvrtest::ReadLines(m_dir / "trace.txt", "slideout");
        ASSERT_FALSE(panels.empty());
        EXPECT_EQ(panels.back(), "slideout 7") << "the game did not come back to the main menu";
    }
}

// The construction panel's Light changes the track (its lighting is saved with it) but left it
// marked saved: New then threw the change away without the question.
TEST_F(PlayerTracksRun, LightMarksTheTrackUnsavedAndNewAsks) {
    const std::string script = Script(
        std::string(kIntoEditor) + kNewSmallTrack +
        "+10 screenshot panel.png\n+10 press 588 212 left\n+1 release 588 212 left\n+30 press 588 240 left\n"
        "+1 release 588 240 left\n+30 wait panel 16\n+10 screenshot asked.png\n+10 close\n");
    EXPECT_EQ(Run(script), 0) << "New did not ask";
    EXPECT_EQ(Setting("AutoSave_Track_Saved"), "0");
}

// Links among the saved tracks that lead out of their folder: to a game track (saving under its
// name and answering Yes overwrote the game track) and to a file not made yet outside the game
// (the save made it, without a question). Such a name is one that is a path: never written
// through; the save says it failed.
TEST_F(PlayerTracksRun, ALinkOutOfTheSavedTracksIsNeverWrittenThrough) {
    const fs::path game = fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk";
    const std::vector<uint8_t> ring = ReadBytes(game);
    TempDir outside;
    struct Case {
        const char* name;
        std::string target;
    };
    const Case cases[] = {{"evil", "../GameTracks/city ring.trk"}, {"dang", outside / "created.trk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink(c.target, Saved() / (std::string(c.name) + ".trk"));
        // The track files' Save, the default name rubbed out and the link's name typed; the box
        // that follows (the question whether to overwrite, or the failed save) answered first.
        std::ostringstream lines;
        lines << kIntoEditor << kNewSmallTrack << kLoadSave
              << "+10 press 320 230 left\n+1 release 320 230 left\n+20 wait panel 11\n";
        for (int i = 0; i < 20; ++i) lines << "+1 char 8\n";
        for (const char ch : std::string(c.name)) lines << "+1 char " << int(ch) << "\n";
        lines << "+1 key Return down\n+1 key Return up\n+30 press 320 252 left\n+1 release 320 252 left\n"
                 "+40 close\n";
        Run(Script(lines.str(), std::string(c.name) + ".txt"));
        EXPECT_TRUE(ReadBytes(game) == ring) << "the game track was overwritten";
        EXPECT_FALSE(fs::exists(outside / "created.trk")) << "a file was made outside the game";
        EXPECT_TRUE(fs::is_symlink(Saved() / (std::string(c.name) + ".trk")));
    }
}

// A piece placed, the game closed and started again: New track asks before throwing the track
// away, as it does within one run.
TEST_F(PlayerTracksRun, AfterARestartNewTrackStillAsksAboutUnsavedWork) {
    const std::string place = Script(std::string(kIntoEditor) + kNewSmallTrack +
                                         "+10 press 531 268 left\n+1 release 531 268 left\n+40 press 522 49 left\n"
                                         "+1 release 522 49 left\n+8 move 318 190\n+4 move 319 190\n"
                                         "+14 press 318 190 left\n+1 release 318 190 left\n+30 close\n",
                                     "place.txt");
    ASSERT_EQ(Run(place), 0);
    EXPECT_EQ(Setting("AutoSave_Track_Saved"), "0");
    // The question box (slide-out 16) shows first; its first answer goes on to the new-track
    // panel, which is left by the window's close (the track is kept as the working copy).
    const std::string again = Script(std::string(kIntoEditor) +
                                         "+10 press 588 240 left\n+1 release 588 240 left\n+30 wait panel 16\n"
                                         "+10 press 320 252 left\n+1 release 320 252 left\n+30 wait panel 2\n"
                                         "+10 close\n",
                                     "again.txt");
    ASSERT_EQ(Run(again), 0);
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadLayout(Saved() / "AutoSaved.trk", t));
    int pieces = 0;
    for (const auto& c : t.cells) pieces += c.piece >= 0;
    EXPECT_EQ(pieces, 2) << "the start piece and the placed straight are kept";
}

// The working copy cannot be written (its name is taken by a folder): Save says so and saves
// nothing under a name; Load takes no track the reader refuses (a version it does not know).
TEST_F(PlayerTracksRun, SaveAndLoadSayTheirFailureAndChangeNothing) {
    fs::create_directories(Saved() / "AutoSaved.trk");
    const std::string save = Script(std::string(kIntoEditor) + kLoadSave +
                                        "+10 press 320 230 left\n+1 release 320 230 left\n+30 wait panel 16\n"
                                        "+10 press 320 252 left\n+1 release 320 252 left\n+30 wait panel 1\n"
                                        "+10 close\n",
                                    "save.txt");
    ASSERT_EQ(Run(save), 0);
    for (const auto& e : fs::directory_iterator(Saved()))
        EXPECT_TRUE(e.path().filename() == "AutoSaved.trk" || e.path().filename() == "Images") << e.path();

    fs::remove_all(Saved() / "AutoSaved.trk");
    std::vector<uint8_t> bytes = ReadBytes(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk");
    ASSERT_EQ(bytes.size(), std::size_t(kRecord));
    WriteBytes(Saved() / "good.trk", bytes);
    brevan::Put32(bytes.data() + 12, 6);
    WriteBytes(Saved() / "bad.trk", bytes);
    const std::string load = Script(std::string(kIntoEditor) + kLoadSave +
                                        "+10 press 320 190 left\n+1 release 320 190 left\n+20 wait panel 11\n"
                                        "+20 press 555 94 left\n+1 release 555 94 left\n"
                                        "+10 press 420 430 left\n+1 release 420 430 left\n+20 wait panel 0\n"
                                        "+10 close\n",
                                    "load.txt");
    ASSERT_EQ(Run(load), 0);
    EXPECT_EQ(Setting("AutoSave_Track_Name"), "good");
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadLayout(Saved() / "AutoSaved.trk", t));
    EXPECT_EQ(t.theme, 3);
}

// A saved track whose route is broken: back on the construction panel the editor says so; of a
// closed route (a game track's, as the working copy) it says nothing.
TEST_F(PlayerTracksRun, SavingABrokenRouteIsSaidOnTheWayBack) {
    struct Case {
        const char* name;
        bool ring;
        bool said;
    } const cases[] = {{"a new small track", false, true}, {"the city ring", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ring)
            WriteBytes(Saved() / "AutoSaved.trk", ReadBytes(fs::path(m_dir.Path()) / "GameTracks" / "city ring.trk"));
        const std::string script =
            Script(std::string(kIntoEditor) + (c.ring ? "" : kNewSmallTrack) + kLoadSave +
                   "+10 press 320 230 left\n+1 release 320 230 left\n+20 wait panel 11\n"
                   "+20 key Return down\n+1 key Return up\n+20 wait panel 0\n+40 close\n");
        fs::remove(m_dir / "trace.txt");
        ASSERT_EQ(Run(script), 0);
        // Saved under the name the box offers for a city track of its size.
        if (c.ring) {
            EXPECT_TRUE(fs::exists(Saved() / "CityRing1.trk")) << "the ring was not saved";
        }
        const std::vector<std::string> spoken = kvrtest::ReadLines(m_dir / "trace.txt", "editor speech");
        EXPECT_EQ(std::find(spoken.begin(), spoken.end(), "editor speech 57176") != spoken.end(), c.said);
    }
}

// A new player's first track is begun in a theme the campaign has opened: saved, it loads back.
TEST_F(PlayerTracksRun, ANewPlayersTrackIsBegunInAnOpenTheme) {
    Settings(0);
    const std::string script = Script(std::string(kIntoEditor) + "+10 screenshot first.png\n" + kNewSmallTrack +
                                      "+10 screenshot new.png\n+5 close\n");
    ASSERT_EQ(Run(script), 0);
    trackfile::STrackLayout t;
    ASSERT_TRUE(ReadLayout(Saved() / "AutoSaved.trk", t));
    EXPECT_EQ(t.theme, 3);
    EXPECT_EQ(t.At(4, 4).piece, CPieceTables::GetStartPieceId(3));
}
