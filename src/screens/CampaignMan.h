#pragma once
// The campaign: a fixed run of races (nodes) won one after another. The manager holds the nodes
// for the whole run, knows the node being played, keeps the player's progress in the settings
// store ("Campaign_Progress", the number of won nodes), hands out the rewards of won nodes again
// at every start and tells the track editor which palette pieces are still locked. The world map
// picks the node; the race world builds its race from it and reports a win.
#include <array>
#include <memory>
#include <vector>

#include "app/ManagerInterface.h"
#include "assets/ObjectAssets.h"

class CAppSettings;
class CGameStateMan;
struct CRaceSetup;

class CCampaignMan : public CManagerInterface {
public:
    static constexpr int kLockedPieces = 100;
    // The final race, with its own music and baseplate.
    static constexpr int kFinalNode = 20;

    // settings: where the progress is kept; states: whose campaign car a reward changes. Either
    // may be null (no progress kept, no car changed).
    CCampaignMan(CAppSettings* settings, CGameStateMan* states) : m_settings(settings), m_states(states) {}
    ~CCampaignMan() override;

    // Loads the nodes of the campaign asset (0 success, 1 failure: no nodes) and applies the
    // stored progress.
    int StartManager() override { return Start(); }
    int StopManager() override { return Stop(); }
    int Start();
    int Stop();

    uint32_t GetNodeCount() const { return m_nodeCount; }
    void SetCurrentNode(int index) { m_currentNode = index; }
    int GetCurrentNode() const { return m_currentNode; }
    bool FillRaceSetup(int index, CRaceSetup& setup) const;
    int GetNodeState(int index) const;
    void SetNodeState(int index, int state);
    // Won nodes below the progress, the node at it open, the rest locked.
    void ApplyProgress();
    int GetProgress() const { return ReadProgress(); }
    bool IsPieceLocked(int slot, int group, int* position = nullptr) const;
    void SetWorldMapSpeech(int kind) { m_worldMapSpeech = kind; }
    int GetWorldMapSpeech() const { return m_worldMapSpeech; }
    // A win of the current node: it is won and the next one opens.
    void OnRaceWon();

    // The reward car of a node (a car index for the game state manager); -1 for no reward.
    static int RewardCarOf(int node);
    const CCampaignNode* GetNode(int index) const;

private:
    // The stored value within 0 and the node count: damaged settings never index a table.
    int ReadProgress() const;
    void AdvanceProgress(int index);

    CAppSettings* m_settings;
    CGameStateMan* m_states;
    uint32_t m_nodeCount = 0;
    std::vector<std::unique_ptr<CCampaignNode>> m_nodes;
    int m_currentNode = -1;
    std::array<int, kLockedPieces> m_locked{};
    int m_worldMapSpeech = -1;
};
