/*
 * Fills four pods with the human players and computer opponents, paints them, and starts the race.
 * SlideIn sets the pods' layout, refills them through FillPods only when the workshop is the state
 * being left, and then draws them. OnControl sends presses on: a next button changes one pod and
 * redraws it, and the race button goes to StartRace, which writes the computer drivers into the
 * race set-up before the state changes. The opponent searches share m_selectable, a bit mask of
 * characters that FillPods reads from the game state manager, so it must have run before a next
 * button can find anything.
 */
#include "screens/PreRacePanel.h"

#include <algorithm>
#include <bit>

#include "app/GameStateMan.h"
#include "app/RaceSetup.h"
#include "assets/ObjectAssets.h"
#include "assets/PodPictures.h"
#include "screens/DriverPanelHost.h"
#include "screens/PanelDrawing.h"
#include "ui/Control.h"
#include "ui/UiHost.h"

namespace {

// Indexed by layout row, then pod, then x and y; pod 2 at the larger layout has its name plate at
// (413, 159).
constexpr int kNamePlate[2][4][2] = {{{52, 127}, {191, 127}, {330, 127}, {469, 127}},
                                     {{65, 159}, {239, 159}, {413, 159}, {587, 159}}};
constexpr int kCarPicture[2][4][2] = {{{52, 243}, {191, 243}, {330, 243}, {469, 243}},
                                      {{65, 304}, {239, 304}, {413, 304}, {587, 304}}};
constexpr int kNextBackdrop[2][4][2] = {{{41, 56}, {180, 56}, {319, 56}, {458, 56}},
                                        {{53, 72}, {227, 72}, {401, 72}, {575, 72}}};
constexpr int kNextBackdropBitmap[2] = {32303, 32203};
constexpr int kNamePlateBase[2] = {34020, 35020};
constexpr int kCarPictureBase[2] = {39000, 39200};
constexpr int kNextButtonBase[2] = {32323, 32223};
constexpr uint32_t kComputerNameColour = 0x9DD5A8;
constexpr uint32_t kPlayerNameColour = 0xFFFFFF;
constexpr int kCharacterNames = 7000;
constexpr int kPlayerNames = 7405;

// Control indices: 0 to 3 are the pods themselves, 6 to 9 their next buttons and 11 to 14 their
// name boxes, so adding the pod index to a base finds its control.
enum { kWorkshopButton = 4, kRaceButton = 5, kFirstNextButton = 6, kFirstNameBox = 11 };

bool IsCharacter(int c) { return c >= 0 && c < CPreRaceSlideOut::kCharacters; }
bool IsPlayerCharacter(int c) { return c >= 9 && c <= 12; }
// Turns a car id into a car index, 60003 into 3 for example; a negative id stays -1.
int CarOfCharacter(int c) {
    const int id = GetCharacterCarId(c);
    return id < 0 ? -1 : id - 60000;
}

// The state the panel is entered from: the game state manager moves to the new state after the
// panel has been asked to slide in, but answers either way.
int StateLeft(const CGameStateMan& states, int own) {
    return states.GetState() == own ? states.GetPreviousState() : states.GetState();
}

}  // namespace

// ---- pods ------------------------------------------------------------------------------------

void CPreRaceSlideOut::CCharacterPod::Set(CPreRaceSlideOut* o, int index, bool l) {
    // Leaves character, car, skin and tyre alone, so InitControls can run at each slide-in without
    // emptying the pods.
    inUse = 1;
    owner = o;
    podIndex = index;
    large = l;
}

void CPreRaceSlideOut::CCharacterPod::Clear() { Take(kNone, -1, -1, -1, false); }

// Brings values that are out of range to "none" here, so that Draw can index its tables with what
// it finds. An empty pod is never editable, whatever the caller asks.
void CPreRaceSlideOut::CCharacterPod::Take(int c, int k, int s, int t, bool e) {
    character = IsCharacter(c) ? c : kNone;
    car = k >= 0 && k < kCharacters ? k : -1;
    skin = s >= 0 && s < kCharacters ? s : -1;
    tyre = t >= 0 && t <= 2 ? t : -1;
    editable = e && character != kNone;
}

void CPreRaceSlideOut::CCharacterPod::Draw() {
    if (!owner || podIndex < 0 || podIndex >= kPods) return;
    CSlideOut& panel = *owner;
    const int row = large ? 1 : 0;
    const int* plate = kNamePlate[row][podIndex];
    const int* picture = kCarPicture[row][podIndex];
    // Characters use the offsets 0 to 12 from the plate base; offset 14 is the picture of an empty
    // pod, also used below in place of the car.
    const int none = kNamePlateBase[row] + 14;
    DrawPanelBitmap(panel, IsCharacter(character) ? kNamePlateBase[row] + character : none, plate[0],
                    plate[1]);

    // Each car has 13 consecutive pictures, one per skin: car 2 with skin 5 at the smaller layout
    // is 39000 + 26 + 5 = 39031.
    if (skin != -1 && car != -1) {
        DrawPanelBitmap(panel, kCarPictureBase[row] + 13 * car + skin, picture[0], picture[1]);
        const int* overlays = assetid::kPodCarOverlays[row][car];
        if (overlays[0] != -1) DrawPanelBitmap(panel, overlays[0], picture[0], picture[1]);
        // The computer drivers race on the tyres of the track's world.
        if (!IsPlayerCharacter(character))
            tyre = CCarAsset::TyreForTheme(DriverPanelHost().GetSelectedTrackTheme());
        // A tyre other than these two, -1 included, gets no picture of its own.
        const int tyrePicture = tyre == CCarAsset::kTyreStandard ? overlays[2]
                                : tyre == CCarAsset::kTyreSpeed  ? overlays[1]
                                                                 : -1;
        if (tyrePicture != -1) DrawPanelBitmap(panel, tyrePicture, picture[0], picture[1]);
    } else {
        DrawPanelBitmap(panel, none, picture[0], picture[1]);
    }

    if (CPushButton* next = PanelButton(panel, kFirstNextButton + podIndex)) {
        // Only characters 0 to 8 have next-button pictures, three in a row for each: character 4
        // at the larger layout uses 32235, 32236 and 32237. The normal look is left as it was.
        if (editable && IsCharacter(character) && character <= 8) {
            const int* at = kNextBackdrop[row][podIndex];
            DrawPanelBitmap(panel, kNextBackdropBitmap[row], at[0], at[1]);
            const int base = kNextButtonBase[row] + 3 * character;
            SetButtonLooks(*next, base, base + 1, base + 2);
            next->SetHighlighted();
            next->Draw(false);
        } else {
            next->SetNormal();
        }
    }
    // The name is cleared for an empty pod, goes by character for a computer driver and by pod for
    // a human, so the player in pod 2 gets text 7407 whichever character was chosen.
    if (!IsCharacter(character)) {
        if (CPushButton* pod = PanelButton(panel, podIndex)) pod->SetNormal();
        SetPanelText(panel, kFirstNameBox + podIndex, -1, kPlayerNameColour);
    } else if (GetCharacterDriverKind(character) == 1) {
        SetPanelText(panel, kFirstNameBox + podIndex, kCharacterNames + character, kComputerNameColour);
    } else {
        SetPanelText(panel, kFirstNameBox + podIndex, kPlayerNames + podIndex, kPlayerNameColour);
    }
}

// ---- panel -----------------------------------------------------------------------------------

CPreRaceSlideOut::CPreRaceSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel)
    : CSlideOut(dataId, manager, hasHelpPanel) {
    // The smaller layout is a starting value; InitControls sets the real one at each slide-in.
    for (int i = 0; i < kPods; ++i) m_pods[i].Set(this, i, false);
}

void CPreRaceSlideOut::InitControls() {
    for (int i = 0; i < kPods; ++i) m_pods[i].Set(this, i, PanelLayoutRow() == 1);
}

int CPreRaceSlideOut::CutSceneForNode(int node) {
    switch (node) {
    case 4: return 5125;
    case 9: return 5122;
    case 14: return 5126;
    case 19: return 5123;
    case 20: return 5124;
    default: return -1;
    }
}

bool CPreRaceSlideOut::SlideIn(bool immediate) {
    if (IsActive()) return true;
    if (!CSlideOut::SlideIn(immediate)) return false;
    // Comes before the pods are drawn, because their layout flag chooses both positions and
    // bitmaps.
    InitControls();
    HighlightControls();
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    // Coming back from another screen, such as driver info, keeps the opponents already shown;
    // filling again would replace them.
    if (states && StateLeft(*states, STATE_PRE_RACE) == STATE_WORKSHOP) FillPods();
    DrawControls(false);
    // The pods paint after the panel's controls, because they restyle and redraw some of those
    // controls themselves.
    for (CCharacterPod& pod : m_pods) pod.Draw();
    for (int i : {6, 7, 8, 9, 4, 0, 1, 2, 3}) SetControlSound(i);
    return true;
}

void CPreRaceSlideOut::SlideOut(bool immediate) {
    if (IsActive()) CSlideOut::SlideOut(immediate);
}

// Passing -1 as the pod leaves none out, so the test then covers all four.
bool CPreRaceSlideOut::HeldByAnotherPod(int character, int pod) const {
    for (int i = 0; i < kPods; ++i)
        if (i != pod && m_pods[i].character == character) return true;
    return false;
}

int CPreRaceSlideOut::NextSelectable(int c) const {
    // From "none" the search starts at character 0.
    int at = IsCharacter(c) ? c : -1;
    // Thirteen steps visit each character once, wrapping past 12. With only bits 2 and 5 set, a
    // search from 5 runs through 12 and 0 and stops at 2. The start itself is skipped, so an empty
    // mask gives back c, which may be "none".
    for (int step = 0; step < kCharacters; ++step) {
        at = at >= kCharacters - 1 ? 0 : at + 1;
        if (at != c && (m_selectable >> at) & 1) return at;
    }
    return c;
}

// The remainder of 9 keeps the player characters, 9 to 12, out of the draw.
int CPreRaceSlideOut::RandomFreeCharacter() const {
    const int r = DriverPanelHost().Rand() % 9;
    // Nine tries from r + 1 round to r itself, so that a free r is found too.
    for (int step = 1; step <= 9; ++step) {
        const int c = (r + step) % 9;
        if ((m_selectable >> c) & 1 && !HeldByAnotherPod(c, -1)) return c;
    }
    return kNone;
}

void CPreRaceSlideOut::FillPods() {
    CGameStateMan* states = DriverPanelHost().GetGameStateMan();
    // Returns before anything is touched, so the pods keep what they held.
    if (!states) return;
    m_selectable = states->GetSelectableDriverMask();
    // Counts the 13 character bits only. With one player and five selectable characters, three
    // places are free and the pods are editable, as 3 < 5; with three selectable characters the
    // places use them up and the next buttons stay off.
    const int n = std::popcount(uint32_t(m_selectable) & 0x1FFFu);
    const int p = std::clamp(states->GetPlayerCount(), 0, kPods);
    const int free = std::min(kPods - p, n);

    // All the pods are reset before an opponent is chosen; otherwise RandomFreeCharacter would
    // count the previous opponents as held.
    for (int i = 0; i < kPods; ++i) {
        int c = kNone, carId = -1, skin = -1, tyre = -1;
        states->GetPlayerSetup(i, &c, &carId, &skin, &tyre);
        // A slot without a human player starts empty: nothing of an earlier race stays behind.
        if (IsCharacter(c) && GetCharacterDriverKind(c) == 0)
            m_pods[i].Take(c, carId - 60000, skin, tyre, false);
        else
            m_pods[i].Clear();
    }

    const bool random =
        states->GetRaceMode() == RACE_MODE_SINGLE || states->GetRaceMode() == RACE_MODE_MULTIPLAYER;
    const bool editable = kPods - p < n;
    int opponent = random ? RandomFreeCharacter() : NextSelectable(kNone);
    // The next opponent is looked up after Take, so a random pick sees the one just placed and
    // cannot repeat it. If no character is found, the pod stays empty. Tyre 0 is provisional: Draw
    // replaces it for computer drivers with the one for the track.
    for (int i = p; i < p + free; ++i) {
        if (IsCharacter(opponent))
            m_pods[i].Take(opponent, CarOfCharacter(opponent), GetCharacterDefaultSkin(opponent), 0,
                           editable);
        opponent = random ? RandomFreeCharacter() : NextSelectable(opponent);
    }
}

void CPreRaceSlideOut::NextFreeCharacter(int pod) {
    if (pod < 0 || pod >= kPods || !m_pods[pod].editable) return;
    int c = m_pods[pod].character;
    // Steps over characters that other pods hold: with 1, 2 and 3 selectable, this pod on 1 and
    // another on 2, it lands on 3. The loop can also run out on a held character, which is why the
    // test is repeated below before the pod is changed.
    for (int step = 0; step < kCharacters; ++step) {
        c = NextSelectable(c);
        if (!HeldByAnotherPod(c, pod)) break;
    }
    if (!IsCharacter(c) || HeldByAnotherPod(c, pod)) return;
    m_pods[pod].Take(c, CarOfCharacter(c), GetCharacterDefaultSkin(c), 0, true);
}

// Only pods with a computer driver are written to the set-up; the human players' slots are left as
// they are.
void CPreRaceSlideOut::StartRace() {
    CDriverPanelHost& host = DriverPanelHost();
    CGameStateMan* states = host.GetGameStateMan();
    if (states)
        for (int i = 0; i < kPods; ++i)
            if (GetCharacterDriverKind(m_pods[i].character) == 1)
                states->SetPlayerDriver(m_pods[i].character, i);
    // The campaign's node stays set after a campaign race is left for the play menu: only a
    // campaign race plays its cut-scene, not the single race that follows.
    const bool campaign = states && states->GetRaceMode() == RACE_MODE_CAMPAIGN;
    const int video = campaign ? CutSceneForNode(host.GetCampaignNode()) : -1;
    // The video and the state that follows it are set before the switch to STATE_VIDEO. Node 9
    // plays 5122 first, while node 5 has no cut-scene and goes straight to the race.
    if (video != -1) {
        host.SetNextVideo(video, STATE_RACE, true, true, 0, -1);
        UiHost().SetGameState(STATE_VIDEO);
    } else {
        UiHost().SetGameState(STATE_RACE);
    }
}

void CPreRaceSlideOut::OnControl(int index) {
    if (index >= 0 && index < kPods) {
        // A press on an empty pod does nothing, since there is no driver to show.
        if (!IsCharacter(m_pods[index].character)) return;
        if (CGameStateMan* states = DriverPanelHost().GetGameStateMan())
            states->SetSelectedCharacter(m_pods[index].character);
        UiHost().SetGameState(STATE_DRIVER_INFO);
    } else if (index == kWorkshopButton) {
        UiHost().SetGameState(STATE_WORKSHOP);
    } else if (index == kRaceButton) {
        StartRace();
    } else if (index >= kFirstNextButton && index < kFirstNextButton + kPods) {
        const int pod = index - kFirstNextButton;
        // The pod is redrawn even if no other character was free, which shows the same opponent
        // again.
        NextFreeCharacter(pod);
        m_pods[pod].Draw();
    }
}
