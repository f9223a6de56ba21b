#pragma once
// The pre-race panel: four driver pods, one per car of the race. The human players' pods show
// the characters and cars they chose; the others are filled with computer opponents picked from
// the characters that may race (at random in single and multiplayer races, in order otherwise),
// and a pod's next button offers another opponent while more characters may race than places
// are free. The race button hands the opponents to the race set-up and starts the race, after
// the campaign's cut-scene where its node calls for one.
#include "ui/SlideOut.h"

class CPreRaceSlideOut : public CSlideOut {
public:
    static constexpr int kPods = 4;
    static constexpr int kCharacters = 13;
    static constexpr int kNone = -2;

    class CCharacterPod {
    public:
        virtual ~CCharacterPod() = default;
        void Set(CPreRaceSlideOut* owner, int index, bool large);
        // Empty: no character, no car, skin or tyre.
        void Clear();
        void Take(int character, int car, int skin, int tyre, bool editable);
        void Draw();

        int inUse = 0;
        int podIndex = -1;
        CPreRaceSlideOut* owner = nullptr;
        int character = kNone;
        int car = -1;
        int skin = -1;
        int tyre = -1;
        bool large = false;
        bool editable = false;
    };

    CPreRaceSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override;

    void FillPods();
    // The next character after c (wrapping from 12 to 0) whose bit the selectable mask sets;
    // c itself when there is no other.
    int NextSelectable(int c) const;
    // A random character 0 to 8 that may race and no pod holds; -2 when there is none.
    int RandomFreeCharacter() const;
    // Pod i takes the next character that may race and no other pod holds.
    void NextFreeCharacter(int pod);
    void StartRace();
    const CCharacterPod& GetPod(int i) const { return m_pods[i]; }
    int GetSelectableMask() const { return m_selectable; }

    // The campaign's cut-scene before the race at a node; -1 none.
    static int CutSceneForNode(int node);

private:
    bool HeldByAnotherPod(int character, int pod) const;

    int m_selectable = 0;
    CCharacterPod m_pods[kPods];
};
