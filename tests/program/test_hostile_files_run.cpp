// The real program meets files it cannot use where it expects its own: a FIFO nobody writes in
// place of the settings file, the editor's working copy, a saved track's thumbnail or a recorded
// race. Each run goes on without it and ends normally; none hangs, and the FIFO stays a FIFO,
// except where the game writes its own file there: the editor's save on the way out puts the
// working copy in its place, the start the user list and the font (which the end removes).
// A settings file of junk far larger than any settings file is read only in part.
#include "../support/ContentCopy.h"
#include "../support/PlantedNodes.h"
#include "ScenarioRun.h"
#include "assets/TrackFileList.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Into the editor from the main menu, on a new small track.
const std::string kIntoEditor =
    "0 wait panel 7\n0 press 320 204 left\n1 release 320 204 left\n30 wait panel 0\n";

TEST(HostileFilesRun, AFifoInPlaceOfAFileIsPassedOverWithoutWaiting) {
    struct Case {
        const char* name;
        const char* fifo;  // relative to the content copy
        std::string script;
        bool playback;
        enum After { Fifo, File, Gone } after = Fifo;  // File: the game's own file took its place
    };
    const Case cases[] = {
        {"settings file", "settings.ini", "2 close\n", false},
        {"working copy", "SavedTracks/AutoSaved.trk", kIntoEditor + "50 close\n", false, Case::File},
        // A list that is there but cannot be read is kept (and said): it is no list to rewrite.
        {"user list", "ZANK.usr", "2 close\n", false},
        // The font is put in its place at the start and removed at the end.
        {"font file", "Balonxb.ttf", "2 close\n", false, Case::Gone},
        // The track file screen in its load mode, the first line selected: its picture is read.
        {"thumbnail", "SavedTracks/Images/a.tga",
         kIntoEditor +
             "40 press 588 268 left\n41 release 588 268 left\n52 wait panel 1\n62 press 320 190 left\n"
             "63 release 320 190 left\n74 wait panel 11\n94 press 555 94 left\n95 release 555 94 left\n"
             "120 close\n",
         false},
        // Into a race with the recorded input played back.
        {"recorded input", "IO1.log",
         "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n30 wait panel 8\n"
         "30 press 320 284 left\n31 release 320 284 left\n60 wait panel 3\n100 close\n",
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
        fs::create_directories(dir / "SavedTracks/Images");
        fs::copy_file(dir / "GameTracks/city ring.trk", dir / "SavedTracks/a.trk");
        const std::string fifo = dir / c.fifo;
        ASSERT_TRUE(planted::Plant(planted::Node::Fifo, fifo)) << c.name;
        kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", c.script));
        env["SKARVEL_TRACE_MANAGERS"] = dir / "trace.txt";
        if (c.playback) {
            env["SKARVEL_INPUT_PLAYBACK"] = "1";
            env["SKARVEL_RACE_TRACK"] = "city ring.trk";
        }
        EXPECT_EQ(kvrtest::WaitForExit(kvrtest::SpawnKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 90), 0)
            << c.name << " (-1: it hung and was killed)";
        struct stat st;
        const bool present = ::lstat(fifo.c_str(), &st) == 0;
        EXPECT_EQ(present, c.after != Case::Gone) << c.name;
        if (present) {
            EXPECT_EQ(S_ISFIFO(st.st_mode), c.after == Case::Fifo) << c.name;
            EXPECT_EQ(S_ISREG(st.st_mode), c.after == Case::File) << c.name;
        }
        // The run got where the FIFO is read.
        const std::string trace = kvrtest::ReadText(dir / "trace.txt");
        if (std::string(c.name) == "thumbnail") {
            EXPECT_NE(trace.find("slideout 11"), std::string::npos) << trace;
        }
        if (c.playback) {
            EXPECT_NE(trace.find("slideout 3"), std::string::npos) << trace;
        }
    }
}

// A settings file of many megabytes of junk with a section of its own at the end: the game
// reads only its start, says so in one line, starts as ever, and writes nothing back (it wrote
// back its first megabyte, the section at the end lost).
TEST(HostileFilesRun, ASettingsFileOfJunkIsReadOnlyInPartAndNotWrittenBack) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    std::string text;
    {
        std::string line;
        for (int i = 0; i < 120; ++i) line += static_cast<char>('!' + (i * 37) % 90);
        line += '\n';
        while (text.size() < 8 * pf::Settings::kMaxFileBytes) text += line;
        text += "[Somebody else]\nKept=1\n";
        std::ofstream(dir / "settings.ini", std::ios::binary) << text;
    }
    // A start and a close: the game writes its settings on the way.
    kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", "2 close\n"));
    const std::string err = dir / "stderr.txt";
    EXPECT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env, {true, err}), 0);
    EXPECT_NE(kvrtest::ReadText(err).find("skarvel: the settings file " + (dir / "settings.ini") +
                                          " is larger than 1 MB: only its start is read, and settings will "
                                          "not be saved this time"),
              std::string::npos)
        << kvrtest::ReadText(err);
    EXPECT_TRUE(kvrtest::ReadText(dir / "settings.ini") == text) << "the settings file was rewritten";
}

// Links in place of the game's own files, each to a file outside the content folder: the
// unpacked font, the user list of the resource table and a race's recording. The game wrote
// each through its link (the font's 709 KB, the recording, the list) into the file outside.
TEST(HostileFilesRun, LinksInPlaceOfTheGamesOwnFilesAreNeverWrittenThrough) {
    TempDir dir;
    ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
    TempDir outside;
    const char* names[] = {"Balonxb.ttf", "ZANK.usr", "IO1.log"};
    for (const char* name : names) {
        outside.Write(name, "outside");
        fs::create_symlink(outside / name, dir / name);
    }
    // Into a race (its first player's input recorded, as asked), then the window closed.
    kvrtest::Env env = kvrtest::HeadlessEnv(
        dir, dir.Write("events.txt",
                       "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n"
                       "30 wait panel 8\n30 press 320 284 left\n31 release 320 284 left\n"
                       "60 wait panel 3\n100 close\n"));
    env["SKARVEL_RACE_TRACK"] = "city ring.trk";
    env["SKARVEL_INPUT_RECORD"] = "1";
    ASSERT_EQ(kvrtest::RunKvr(dir.Path(), {"/NOINTROVIDEO"}, env), 0);
    for (const char* name : names)
        EXPECT_TRUE(kvrtest::ReadText(outside / name) == "outside")
            << name << " was written through its link";
    // The recording took the link's place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "IO1.log")));
    EXPECT_GT(fs::file_size(dir / "IO1.log"), 0u);
}

}  // namespace

namespace {

using planted::Node;
using planted::TypeAt;

// A file the game writes in a run, and what stands at its name at the end (0: nothing).
struct Written {
    std::string name;  // in the content folder
    mode_t after;
    bool plantAtName = false;  // the plant stands at the file's own name, not its temporary's
};
constexpr mode_t kAny = ~mode_t(0);

// Lines "+N <event>" whose frames count on from the line before.
std::string Frames(const std::string& lines) {
    std::istringstream in(lines);
    std::string out;
    int frame = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t space = line.find(' ');
        frame += std::stoi(line.substr(1, space - 1));
        out += std::to_string(frame) + " " + line.substr(space + 1) + "\n";
    }
    return out;
}

}  // namespace

// Every file the game writes is first written under a temporary name beside it. It opened that
// name as it found it: a link there was written through (the font, the user list, the settings,
// the working copy, a saved track and its picture, a converted mesh each overwrote the player's
// file, and the link was renamed into the file's place), a FIFO held the game up for ever, and a
// device took the bytes and was renamed into the file's place (or failed the save). The engine's
// log was opened at its own name as found. Now each is made afresh under another name (the
// recordings already were): the player's file keeps its bytes, nothing hangs, what was planted
// stays as it was, and the game's files are files.
TEST(HostileFilesRun, WhatStandsAtTheTemporaryNamesOfTheGamesFilesIsNeverOpened) {
    // The editor on the city ring (the working copy), its load/save panel, Save under the name
    // the box offers, back to the construction panel, and the window closed (the working copy
    // saved on the way out).
    const std::string saveTrack = Frames(
        "+0 wait panel 7\n+0 press 320 204 left\n+1 release 320 204 left\n+30 wait panel 0\n"
        "+10 press 588 268 left\n+1 release 588 268 left\n+20 wait panel 1\n"
        "+10 press 320 230 left\n+1 release 320 230 left\n+20 wait panel 11\n"
        "+20 key Return down\n+1 key Return up\n+20 wait panel 0\n+40 close");
    // Into a race with its first player's input recorded, then the window closed.
    const std::string race =
        "0 wait panel 7\n0 press 320 164 left\n1 release 320 164 left\n30 wait panel 8\n"
        "30 press 320 284 left\n31 release 320 284 left\n60 wait panel 3\n100 close\n";
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> args;
        kvrtest::Env env;
        std::vector<Written> files;  // written in the run besides the start's
        const char* savedTrack;      // a track the run saves, whole, in the content folder; null: none
        const char* logSays;         // what the engine's log says of the run; null: nothing asked
    } scenarios[] = {
        {"a track saved in the editor",
         saveTrack,
         {"/NOINTROVIDEO"},
         {},
         {{"SavedTracks/AutoSaved.trk", S_IFREG},
          {"SavedTracks/Images/AutoSaved.tga", kAny},  // the working copy's picture, gone once saved
          {"SavedTracks/CityRing1.trk", S_IFREG},
          {"SavedTracks/Images/CityRing1.tga", S_IFREG}},
         "SavedTracks/CityRing1.trk",
         nullptr},
        {"a race recorded",
         race,
         {"/NOINTROVIDEO"},
         {{"SKARVEL_RACE_TRACK", "city ring.trk"}, {"SKARVEL_INPUT_RECORD", "1"}},
         {{"IO1.log", S_IFREG}},
         nullptr,
         nullptr},
        // The loose meshes converted at the start: one converts, the other is damaged, which the
        // engine logs (the run's first entry replaces what stands at the log's own name too).
        {"meshes converted and the engine's log",
         "2 close\n",
         {"/NOINTROVIDEO", "/QAFTOQBF"},
         {},
         {{"loose.QBF", S_IFREG}, {"quorlo.log", S_IFREG}, {"quorlo.log", S_IFREG, true}},
         nullptr,
         "damaged.qaf: damaged QAF mesh"},
    };
    // The start unpacks the font (removed at the end) and writes the user list; the settings are
    // written on the way.
    const std::vector<Written> startFiles = {
        {"Balonxb.ttf", 0}, {"ZANK.usr", S_IFREG}, {"settings.ini", S_IFREG}};
    const struct {
        const char* name;
        Node kind;
    } plants[] = {{"links", Node::LinkToFile}, {"FIFOs", Node::Fifo}, {"devices", Node::Device}};
    for (const auto& scenario : scenarios) {
        for (const auto& plant : plants) {
            SCOPED_TRACE(std::string(scenario.name) + ", " + plant.name + " at the temporary names");
            if (!planted::CanPlant(plant.kind)) continue;  // devices need root
            TempDir dir;
            ASSERT_TRUE(CopyContentSet(dir.Path())) << "no content set: the build makes it in build*/content";
            fs::create_directories(dir / "SavedTracks/Images");
            fs::copy_file(dir / "GameTracks/city ring.trk", dir / "SavedTracks/AutoSaved.trk");
            dir.Write("loose.qaf", "not a mesh\n");
            dir.Write("damaged.qaf", "material\n");
            TempDir outside;
            const std::string players = outside.Write("player.txt", "the player's");
            std::vector<Written> files = startFiles;
            files.insert(files.end(), scenario.files.begin(), scenario.files.end());
            const auto plantedAt = [&](const Written& f, pid_t pid) {
                return f.plantAtName ? dir / f.name : (dir / f.name) + ".tmp." + std::to_string(pid);
            };
            kvrtest::SpawnOptions options;
            options.inChild = [&] {
                for (const Written& f : files)
                    if (!planted::Plant(plant.kind, plantedAt(f, ::getpid()), players)) _exit(125);
            };
            kvrtest::Env env = kvrtest::HeadlessEnv(dir, dir.Write("events.txt", scenario.script));
            for (const auto& [k, v] : scenario.env) env[k] = v;
            const pid_t pid = kvrtest::SpawnKvr(dir.Path(), scenario.args, env, options);
            const int status = kvrtest::WaitForExit(pid, 90);
            EXPECT_EQ(status, 0) << "(-1: it hung and was killed; 125: not planted)";
            if (status != 0) continue;
            EXPECT_TRUE(kvrtest::ReadText(players) == "the player's") << "written through a link";
            for (const Written& f : files) {
                SCOPED_TRACE(f.name);
                if (!f.plantAtName) {
                    EXPECT_EQ(TypeAt(plantedAt(f, pid)), planted::TypeOf(plant.kind))
                        << "what was planted changed";
                }
                if (f.after != kAny) {
                    EXPECT_EQ(TypeAt(dir / f.name), f.after);
                }
            }
            if (scenario.savedTrack) {
                EXPECT_EQ(fs::file_size(dir / scenario.savedTrack), CTrackFileList::kTrackBytes)
                    << "not saved whole";
            }
            if (scenario.logSays) {
                EXPECT_NE(kvrtest::ReadText(dir / "quorlo.log").find(scenario.logSays), std::string::npos);
            }
            // No temporary of the game's is left: only what was planted.
            for (const auto& e : fs::recursive_directory_iterator(dir.Path())) {
                const std::string name = e.path().filename();
                if (name.find(".tmp.") != std::string::npos) {
                    EXPECT_EQ(name.substr(name.size() - std::to_string(pid).size()), std::to_string(pid))
                        << e.path() << " was left";
                }
            }
        }
    }
}
