/*
 * Keeps the state of the campaign's nodes and the pieces they unlock. Start copies the nodes out
 * of the asset, collects their unlock codes in m_locked and then replays the stored progress
 * through SetNodeState. A win during play takes the same route, so rewards, unlocking and saved
 * progress are handled in one place. Node numbers count from 0, and the progress is the number of
 * the first node not yet won.
 */
#include "screens/CampaignMan.h"

#include <algorithm>

#include "app/AppSettings.h"
#include "app/GameStateMan.h"
#include "app/RaceSetup.h"
#include "assets/AssetIds.h"
#include "assets/ObjectData.h"

namespace {

struct Reward {
    int node;
    int carIndex;
};
// Winning node 4 gives car 4, winning node 9 gives car 7; nodes not listed give none.
constexpr Reward kRewards[] = {{4, 4}, {9, 7}, {14, 6}, {19, 2}, {20, 12}};

}  // namespace

CCampaignMan::~CCampaignMan() { Stop(); }

int CCampaignMan::Start() {
    Stop();
    m_nodeCount = 0;
    m_currentNode = -1;
    // -1 marks an empty slot. After a failed load all slots stay empty, so no piece is locked.
    m_locked.fill(-1);
    CCampaignAsset asset;
    if (!asset.Load(ObjectData(), assetid::kCampaignData) || !asset.CopyNodes(m_nodes)) {
        Stop();
        return 1;
    }
    m_nodeCount = uint32_t(m_nodes.size());
    asset.Clear();
    size_t count = 0;
    for (const auto& node : m_nodes) {
        // Codes beyond the hundredth are dropped: those pieces are never locked.
        if (node->GetUnlockCode() != -1 && count < m_locked.size()) m_locked[count++] = node->GetUnlockCode();
    }
    m_bStarted = true;
    // Must come after the node count and the lock list are set: the progress is clamped to the
    // count, and each node won again takes its code off the list.
    ApplyProgress();
    return 0;
}

int CCampaignMan::Stop() {
    m_nodes.clear();
    m_nodeCount = 0;
    m_currentNode = -1;
    m_bStarted = false;
    return 0;
}

const CCampaignNode* CCampaignMan::GetNode(int index) const {
    return index >= 0 && uint32_t(index) < m_nodeCount ? m_nodes[size_t(index)].get() : nullptr;
}

bool CCampaignMan::FillRaceSetup(int index, CRaceSetup& setup) const {
    const CCampaignNode* node = GetNode(index);
    if (!node) return false;
    node->FillRaceSetup(setup);
    return true;
}

int CCampaignMan::GetNodeState(int index) const {
    const CCampaignNode* node = GetNode(index);
    return node ? node->GetState() : -1;
}

int CCampaignMan::RewardCarOf(int node) {
    for (const Reward& r : kRewards)
        if (r.node == node) return r.carIndex;
    return -1;
}

void CCampaignMan::SetNodeState(int index, int state) {
    if (index < 0 || uint32_t(index) >= m_nodeCount) return;
    CCampaignNode& node = *m_nodes[size_t(index)];
    // The car is given only on the change to won. Nodes are loaded anew by Start, so replaying the
    // progress hands the cars out again.
    if (state == CCampaignNode::kWon && node.GetState() != CCampaignNode::kWon && m_states) {
        const int car = RewardCarOf(index);
        if (car >= 0) m_states->SetCampaignCar(car, 0);
    }
    node.SetState(state);
    if (state != CCampaignNode::kWon) return;
    AdvanceProgress(index);
    const int code = node.GetUnlockCode();
    if (code == -1) return;
    auto it = std::find(m_locked.begin(), m_locked.end(), code);
    // Frees the slot, which unlocks the piece. Only Start fills the list again, so setting a node
    // back to locked does not lock its piece.
    if (it != m_locked.end()) *it = -1;
}

void CCampaignMan::ApplyProgress() {
    const int progress = ReadProgress();
    // With a progress of 3, nodes 0 to 2 become won, node 3 open and the rest locked. When the
    // progress equals the node count, all are won and none is open.
    for (uint32_t i = 0; i < m_nodeCount; ++i) {
        const int n = int(i);
        SetNodeState(n, n < progress ? CCampaignNode::kWon
                                     : (n == progress ? CCampaignNode::kOpen : CCampaignNode::kLocked));
    }
}

void CCampaignMan::OnRaceWon() {
    const int current = m_currentNode;
    if (current < 0 || uint32_t(current) >= m_nodeCount) return;
    SetNodeState(current, CCampaignNode::kWon);
    if (uint32_t(current + 1) < m_nodeCount) SetNodeState(current + 1, CCampaignNode::kOpen);
}

bool CCampaignMan::IsPieceLocked(int slot, int group, int* position) const {
    for (size_t i = 0; i < m_locked.size(); ++i) {
        const uint32_t e = uint32_t(m_locked[i]);
        // A code is group * 100 + slot: 312 is slot 12 of group 3. This needs slots below 100. An
        // empty slot, -1, turns into 4294967295 and so into group 42949672, far from any small
        // group number.
        if (e % 100 == uint32_t(slot) && e / 100 == uint32_t(group)) {
            if (position) *position = int(i);
            return true;
        }
    }
    return false;
}

int CCampaignMan::ReadProgress() const {
    int value = 0;
    if (!m_settings || !m_settings->GetInt(kSettingCampaignProgress, value)) return 0;
    // Without nodes (the asset failed) nothing can have been won.
    return std::clamp(value, 0, int(m_nodeCount));
}

void CCampaignMan::AdvanceProgress(int index) {
    // Progress only grows: with 4 stored, winning node 2 changes nothing and winning node 4 stores
    // 5.
    if (!m_settings || index < ReadProgress()) return;
    m_settings->SetInt(kSettingCampaignProgress, index + 1);
}
