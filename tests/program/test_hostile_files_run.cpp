// The real program meets files it cannot use where it expects its own: a FIFO nobody writes in
// place of the settings file, the editor's working copy, a saved track's thumbnail or a recorded
// race. Each run goes on without it and ends normally; none hangs, and the FIFO stays a FIFO,
// except where the game writes its own file there: the editor's save on the way out puts the
// working copy in its place, the start the user list and the font (which the end removes).
// A settings file of junk far larger than any settings file is read only in part.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>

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
        {"user list", "ZANK.usr", "2 close\n", false, Case::File},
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
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << c.name;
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
