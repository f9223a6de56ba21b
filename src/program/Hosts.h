// The hosts through which the layers below the program reach the managers above them: each is
// installed when its manager starts and removed when it stops.
#pragma once

// The engine manager's host (the window, the event manager and the asset manager) and the game
// meshes of the mesh cache.
void InstallEngineHost();
void RemoveEngineHost();
// The asset manager's host: the end of the run and the engine manager's lighting on a new world
// theme (sound, music, scripts and the campaign answer nothing until they are built).
void InstallAssetHost();
void RemoveAssetHost();
// The world content the scripts of world objects act on (null when the worlds stop).
class CWorldContent;
class CWorldRaceMan;
void SetScriptWorld(CWorldContent* content);

#include "app/ShellServices.h"

struct SOwnedManagers;

// What the shell needs of the subsystems above it, answered by the program's managers.
class CProgramServices : public CShellServices {
public:
    explicit CProgramServices(SOwnedManagers& managers) : m_managers(managers) {}
    bool HasSlideOutMan() override;
    void SetSlideOut(int index) override;
    void ReloadAutoSave() override;
    // The video panel's next video.
    void SetNextVideo(int videoId, int nextState, int keyEnds, int clickEnds, int timeMs,
                      int speechId) override;
    void OnChar(unsigned char c) override;
    void ReshowSlideOuts() override;
    void OnMouseDown(int x, int y, int button) override;
    void OnMouseUp(int x, int y, int button) override;
    void OnMouseWheel(int delta) override;
    bool SetWorldType(int type) override;
    int GetCurrentWorldType() override;
    bool UpdateCurrentWorld(uint32_t dtMs) override;
    // The race world, and its taunt monitor attached anew (after the game was inactive).
    CWorldRaceMan* GetWorldRaceMan();
    void DrawTaunts() override;
    void RestartInput() override;
    int GetDeviceCount() override;
    int GetControllerAssignment(int player) override;
    void SetControllerAssignment(int player, int value) override;
    bool GetVideoPath(int videoId, char* path, std::size_t size) override;
    std::shared_ptr<pf::snd::Mixer> GetSoundMixer() override;
    void RecreatePointer() override;
    // The asset manager's theme: the one road to it for every layer that does not hold the
    // asset manager (the shell, the engine manager).
    int GetWorldTheme() override;
    // The campaign folder's tracks, then the game folder's, under the filter flags.
    bool ListRandomRaceTracks(int filterFlags, std::vector<TrackEntry>& out) override;
    int Rand() override;
    void SpeakHelp(int id, int priority) override;
    // The "Balance" and "Volume" options reach the music and the sound here.
    void SetMusicVolume(int volume) override;
    void SetSoundVolume(int volume) override;
    void ApplyEffectsLevel(int level) override;
    // The campaign manager's progress, current node and races.
    int GetCampaignProgress() override;
    int GetCampaignCurrentNode() override;
    bool FillCampaignRaceSetup(int node, CRaceSetup* setup) override;

private:
    SOwnedManagers& m_managers;
};
