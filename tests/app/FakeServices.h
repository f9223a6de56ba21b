// A record of what the shell asked of the subsystems above it, with answers set by the test.
#pragma once

#include "app/RaceSetup.h"
#include "app/ShellServices.h"

#include <deque>
#include <string>
#include <vector>

// Stands in for the shell's services during a test: constructing one installs it through
// SetShellServices, and destroying it passes null. The destructor does so without checking which
// object is installed, so two fakes should not overlap in life. Requests go out as text into one
// shared list, which keeps their order across different methods, or into a counter or list of
// their own. Answers come from public fields that a test sets before running the shell code.
class FakeServices : public CShellServices {
public:
    FakeServices() { SetShellServices(this); }
    ~FakeServices() override { SetShellServices(nullptr); }

    bool HasSlideOutMan() override { return haveSlideOuts; }
    void SetSlideOut(int index) override { calls.push_back("slideout " + std::to_string(index)); }
    void SetNextVideo(int videoId, int nextState, int f1, int f2, int timeMs, int speech) override {
        calls.push_back("video " + std::to_string(videoId) + " " + std::to_string(nextState) + " " +
                        std::to_string(f1) + " " + std::to_string(f2) + " " + std::to_string(timeMs) + " " +
                        std::to_string(speech));
    }
    bool SetWorldType(int type) override {
        calls.push_back("world " + std::to_string(type));
        return true;
    }
    void ReloadAutoSave() override { calls.push_back("reload"); }
    void RestartInput() override { ++inputRestarts; }
    int GetDeviceCount() override { return deviceCount; }
    int GetCampaignProgress() override { return progress; }
    void SpeakHelp(int id, int priority) override {
        calls.push_back("help " + std::to_string(id) + " " + std::to_string(priority));
    }
    int GetCampaignCurrentNode() override { return currentNode; }
    // The node is recorded before the range check, so refused nodes show up in filledNodes too.
    // Nodes 0 to 19 are accepted; for others setup is left untouched.
    bool FillCampaignRaceSetup(int node, CRaceSetup* setup) override {
        filledNodes.push_back(node);
        if (node < 0 || node >= 20) return false;
        // Three cars take slots 0 to 2, but only slots 1 and 2 are assigned here; slot 0 is left
        // to the caller.
        setup->carCount = 3;
        setup->character[1] = 4;
        setup->driverKind[1] = 1;
        setup->character[2] = -1;
        setup->driverKind[2] = 2;
        SetRaceSetupTrack(setup, "camp07.trk");
        setup->trackFolder = 4;
        setup->worldTheme = 2;
        setup->raceFlags = 5;
        return true;
    }
    int GetWorldTheme() override { return theme; }
    // The flags are kept even when the listing fails, and out is then unchanged. Success may still
    // give an empty list.
    bool ListRandomRaceTracks(int flags, std::vector<TrackEntry>& out) override {
        listFlags = flags;
        if (!listOpens) return false;
        out = tracks;
        return true;
    }
    // Values are handed out in the order queued; once they run out, each further draw is 0.
    int Rand() override {
        if (randValues.empty()) return 0;
        int v = randValues.front();
        randValues.pop_front();
        return v;
    }
    void SetMusicVolume(int v) override { musicVolumes.push_back(v); }
    void SetSoundVolume(int v) override { soundVolumes.push_back(v); }
    void ApplyEffectsLevel(int v) override { effectsLevels.push_back(v); }

    bool haveSlideOuts = true;
    std::vector<std::string> calls;
    int inputRestarts = 0;
    int deviceCount = 4;
    int progress = 0;
    // Outside the range FillCampaignRaceSetup accepts, so a test that wants a campaign race must
    // set it.
    int currentNode = -1;
    std::vector<int> filledNodes;
    int theme = 1;
    bool listOpens = true;
    int listFlags = -1;
    std::vector<TrackEntry> tracks;
    std::deque<int> randValues;
    std::vector<int> musicVolumes, soundVolumes, effectsLevels;
};
