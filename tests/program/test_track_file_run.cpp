// The editor's working copy "AutoSaved.trk" in the real program, headless: a save cut off by a
// kill leaves the old file or the new one, never a short one; hand-made damage to the working
// copy opens the editor on an empty track or the track, never a crash.
#include "../support/ContentCopy.h"
#include "ScenarioRun.h"

#include <gtest/gtest.h>

#include <signal.h>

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
