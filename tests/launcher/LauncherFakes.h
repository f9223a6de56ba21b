/*
 * Test doubles for the launcher's dialogs, program starts and run-time set-up, with the gtest
 * fixture that owns one of each. A test scripts a fake by setting its public fields, runs the
 * launcher code, then reads back the calls the fake recorded. Services() bundles the dialog and
 * program fakes with the fixture's paths, but not the set-up fake, which a test passes on itself.
 * Those paths are empty until SetUp has run, so a derived fixture calls LauncherFolder::SetUp
 * before it touches them.
 */
#pragma once
// Fakes of the launcher's services and a private folder for each test: its settings file, its
// install folder, its disc.
#include "launcher/LauncherServices.h"
#include "launcher/ProductInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace launchertest {

namespace fs = std::filesystem;

struct Box {
    std::string text, caption;
    pf::MbIcon icon;
    pf::MbButtons buttons;
    bool defaultNo;
};

// Answers from a queue (then the first button) and records every box.
class FakeUi : public porvex::CLauncherUi {
public:
    pf::MbAnswer Ask(const std::string& text, const std::string& caption, pf::MbIcon icon,
                     pf::MbButtons buttons, bool defaultNo) override {
        boxes.push_back({text, caption, icon, buttons, defaultNo});
        // A queued answer is returned without checking it against the buttons shown. With answers
        // = {No}, two YesNo boxes get No, then Yes.
        if (!answers.empty()) {
            pf::MbAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == pf::MbButtons::YesNo ? pf::MbAnswer::Yes : pf::MbAnswer::Ok;
    }
    void BringToFront() override { ++raised; }
    std::deque<pf::MbAnswer> answers;
    std::vector<Box> boxes;
    int raised = 0;
};

// Programs "run" until the test ends them; a program path that does not exist is not found.
class FakeRunner : public porvex::CProgramRunner {
public:
    Result Start(const std::vector<std::string>& argv, bool track) override {
        // argv must hold at least the program. A start that is not found is left out of started.
        if (!fs::exists(argv.front())) return Result::NotFound;
        started.push_back(argv);
        // An untracked start leaves running as it was, so it does not count as the child.
        if (track) running = true;
        return Result::Started;
    }
    bool IsChildRunning() override { return running; }
    // An exitStatus set in advance stays hidden behind -1 until the test clears running.
    int TrackedExitStatus() override { return running ? -1 : exitStatus; }
    Result Open(const std::string& what) override {
        opened.push_back(what);
        return openResult;
    }
    // The exchange empties the list, so each failure is reported once.
    std::vector<std::string> TakeFailedOpens() override { return std::exchange(failedOpens, {}); }
    std::string OpenerName() const override { return "xdg-open"; }
    bool Replace(const std::string& program) override {
        replaced.push_back(program);
        return replaceWorks;
    }
    bool IsProgramRunning(const std::string& name) override { return name == runningProgram; }
    // Adds up the requested time without waiting.
    void Sleep(int ms) override { slept += ms; }

    std::vector<std::vector<std::string>> started;
    std::vector<std::string> opened, replaced;
    Result openResult = Result::Started;
    std::vector<std::string> failedOpens;  // openers that "ended" in failure, taken by the poll
    bool running = false, replaceWorks = false;
    int exitStatus = 0;
    std::string runningProgram;
    int slept = 0;
};

class FakeSetup : public porvex::CRuntimeSetup {
public:
    bool GetVersion(std::uint32_t& v, std::uint32_t& r) override {
        // Both numbers are filled in even when present is false.
        v = version;
        r = revision;
        return present;
    }
    int Setup(const std::string& source) override {
        sources.push_back(source);
        return result;
    }
    bool present = true;
    std::uint32_t version = 0x00040007, revision = 716;
    int result = 0;
    std::vector<std::string> sources;
};

// A game program file carrying the version marker (or none).
inline void WriteGame(const fs::path& path, const std::string& version) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // Puts the marker at offset 101, so a reader has to search for it; the zero byte after the
    // version separates it from the filler.
    out << std::string(100, '\x7f') << '\0';
    if (!version.empty()) out << porvex::kFileVersionMarker << version << '\0';
    out << std::string(50, 'x');
}

class LauncherFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char templ[] = "/tmp/launcher-test-XXXXXX";
        root = ::mkdtemp(templ);
        // Only the path is set: each test starts without a settings file.
        settings = (root / "settings.ini").string();
        disc = root / "disc";
        fs::create_directories(disc);
        std::ofstream(disc / "resource.cfg") << "[Library]\n";
        std::ofstream(disc / "_isetup") << "#!/bin/sh\n";
    }
    void TearDown() override { fs::remove_all(root); }

    porvex::LauncherServices Services() {
        return porvex::LauncherServices{ui, runner, settings, (root / "cwd").string(), {disc.string()}};
    }
    void SetPath(const std::string& path) { pf::Settings(settings).WriteString("Path", path); }
    std::string SettingsText() {
        // A missing file reads as an empty string, just like an empty one.
        std::ifstream in(settings);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root, disc;
    std::string settings;
    FakeUi ui;
    FakeRunner runner;
    FakeSetup setup;
};

}  // namespace launchertest
