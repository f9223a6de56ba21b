/*
 * Each update handles the editor's messages, passes a latched click and the pointer to the current
 * cursor mode, steps the world and then colours the piece the route check reports. Activate loads
 * the working copy, then resets mode, camera and hand and builds the route; Deactivate puts a held
 * start piece back before it saves that copy. m_mode chooses which of three mode objects gets
 * clicks and updates, and those objects exist only between StartManager and StopManager. Panel,
 * camera, route and events are fetched from EditorHost() at each use and tested for null, since
 * the host may have none.
 */
#include "editor/WorldConstructMan.h"

#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/ScreenMode.h"
#include "assets/PieceTables.h"
#include "assets/TrackFileList.h"
#include "editor/ConstPanels.h"
#include "editor/CursorModes.h"
#include "editor/EditorHost.h"
#include "render/ShadowMan.h"
#include "world/Placement.h"
#include "world/RouteNodeMan.h"
#include "world/TrackObject.h"
#include "world/WorldContent.h"
#include "world/WorldGrid.h"
#include "world/WorldObject.h"
#include "world/WorldServices.h"

namespace {

// Recognises a start piece by its palette slot, the first entry of the track group, so the answer
// does not depend on the theme's asset id. A null piece or one without a slot gives false.
bool StartSlot(const CTrackObject* piece) {
    int group = -1, index = -1;
    return piece && piece->GetPaletteSlot(group, index) && group == CPieceTables::kTrackGroup && index == 0;
}

}  // namespace

CWorldConstructMan::CWorldConstructMan(CWorldContent& content) : CWorldMan(content) {}

CWorldConstructMan::~CWorldConstructMan() = default;

int CWorldConstructMan::StartManager() {
    CWorldMan::StartManager();
    m_heldItem = -1;
    m_eraser = std::make_unique<CEraserMode>(*this);
    m_addItem = std::make_unique<CAddItemMode>(*this);
    m_pickup = std::make_unique<CPickupMode>(*this);
    // Until the settings say otherwise (LoadTrackName, at the first activation).
    m_trackSaved = true;
    // While this is false, the next SetTrackSaved writes the setting even if the value equals
    // m_trackSaved.
    m_trackSavedStored = false;
    return 0;
}

int CWorldConstructMan::StopManager() {
    m_eraser.reset();
    m_addItem.reset();
    m_pickup.reset();
    return CWorldMan::StopManager();
}

bool CWorldConstructMan::IsCurrent() const { return EditorHost().IsCurrentWorld(this); }

// Null in kNoMode and kLoadSave, and in every mode before StartManager or after StopManager, so
// callers must test the result.
CWorldConstructMan::CCursorMode* CWorldConstructMan::CurrentMode() const {
    switch (m_mode) {
    case kAddItem: return m_addItem.get();
    case kEraser: return m_eraser.get();
    case kPickUp: return m_pickup.get();
    default: return nullptr;
    }
}

// Leaves m_mode unchanged when this world is not shown or the mode objects do not exist; they are
// made together, so testing one is enough. The other modes are deactivated before the new one is
// activated, so two never work the view at once.
void CWorldConstructMan::SetMode(int mode) {
    if (!IsCurrent() || !m_addItem) return;
    CConstSlideOut* panel = EditorHost().GetPanel();
    if (mode != kAddItem && panel) panel->SetHeldAsset(-1);
    switch (mode) {
    case kAddItem:
        m_eraser->Deactivate();
        m_pickup->Deactivate();
        m_addItem->Activate();
        // SetHeldItem only stores the id while another mode is current, so the add mode has to be
        // given it here.
        m_addItem->SetItem(m_heldItem, false);
        break;
    case kEraser:
        m_addItem->Deactivate();
        m_pickup->Deactivate();
        m_eraser->Activate();
        break;
    case kPickUp:
        m_addItem->Deactivate();
        m_eraser->Deactivate();
        m_pickup->Activate();
        break;
    default:
        m_addItem->Deactivate();
        m_eraser->Deactivate();
        m_pickup->Deactivate();
        break;
    }
    // Set last: GetMode() still answers the old mode during the calls above.
    m_mode = mode;
}

void CWorldConstructMan::SetHeldItem(int assetId, bool startHidden) {
    m_heldItem = assetId;
    if (m_addItem && m_mode == kAddItem) m_addItem->SetItem(assetId, startHidden);
}

// The id depends on the world's theme, so a value kept across a theme change no longer matches.
int CWorldConstructMan::GetStartPieceId() const {
    return CPieceTables::GetStartPieceId(
        const_cast<CWorldConstructMan*>(this)->Content().Services().GetWorldTheme());
}

// Asks for the add mode's own item, not m_heldItem, which can keep an id while another mode is
// current.
bool CWorldConstructMan::IsHoldingStartPiece() const {
    return m_mode == kAddItem && m_addItem && m_addItem->GetItem() >= 0 &&
           m_addItem->GetItem() == GetStartPieceId();
}

// IsInside is tested first, so GetPiece is not asked about a cell outside the grid.
bool CWorldConstructMan::IsStartPieceAt(int x, int z) const {
    CWorldGrid* grid = const_cast<CWorldConstructMan*>(this)->Content().GetWorldGrid();
    return grid && grid->IsInside(x, z) && StartSlot(grid->GetPiece(x, z));
}

bool CWorldConstructMan::HasPlacedStartPiece() const {
    CWorldGrid* grid = const_cast<CWorldConstructMan*>(this)->Content().GetWorldGrid();
    if (!grid) return false;
    for (int x = 0; x < int(grid->GetWidth()); ++x)
        for (int z = 0; z < int(grid->GetDepth()); ++z)
            if (IsStartPieceAt(x, z)) return true;
    return false;
}

bool CWorldConstructMan::IsTrackCostOverLimit() const {
    CConstSlideOut* panel = EditorHost().GetPanel();
    return panel && panel->GetCostMeter().IsOverLimit();
}

int CWorldConstructMan::GetModeCursorImage(int mode) const {
    switch (mode) {
    case kAddItem: return m_addItem ? m_addItem->GetCursorImage() : 0;
    case kEraser: return m_eraser ? m_eraser->GetCursorImage() : 0;
    case kPickUp: return m_pickup ? m_pickup->GetCursorImage() : 0;
    default: return 0;
    }
}

void CWorldConstructMan::SetAddModeCursorImage(int id) {
    if (m_addItem) m_addItem->SetCursorImage(id);
}

void CWorldConstructMan::SetTrackName(const std::string& name) {
    // A name of 70 characters keeps its first 64; the panel and the settings both get the
    // shortened one.
    m_trackName = name.substr(0, kMaxNameLength);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->SetTrackName(m_trackName);
    EditorHost().SetSetting(kTrackNameSetting, m_trackName);
}

void CWorldConstructMan::SetTrackSaved(bool saved) {
    // Written only when it changes: every placement clears it.
    if (m_trackSavedStored && saved == m_trackSaved) return;
    m_trackSaved = saved;
    EditorHost().SetSetting(kTrackSavedSetting, saved ? "1" : "0");
    m_trackSavedStored = true;
}

void CWorldConstructMan::LoadTrackName() {
    std::string value;
    if (!EditorHost().GetSetting(kTrackNameSetting, value) || value.empty())
        SetDefaultTrackName();
    else
        SetTrackName(value);
    // A missing value (settings of an older game) counts as saved, as the flag always did.
    std::string saved;
    // Any value but "0" counts as saved. The member is set directly, so reading the flag does not
    // write it back.
    m_trackSaved = !(EditorHost().GetSetting(kTrackSavedSetting, saved) && saved == "0");
    m_trackSavedStored = true;
}

bool CWorldConstructMan::OpenThemeForProgress() {
    CWorldServices& services = Content().Services();
    const int theme = services.GetWorldTheme();
    const int open = CConstSlideOut::OpenTheme(theme, EditorHost().GetCampaignProgress());
    if (open == theme) return false;
    SetTheme(open);
    if (CConstSlideOut* panel = EditorHost().GetPanel()) panel->ShowTheme(open);
    return true;
}

void CWorldConstructMan::SetDefaultTrackName() { SetTrackName(EditorHost().LoadText(7650)); }

// A cell's ground object is reached only where no piece stands; below a piece it keeps its
// highlight.
void CWorldConstructMan::ClearHighlights() {
    CWorldGrid* grid = Content().GetWorldGrid();
    if (!grid) return;
    for (int x = 0; x < int(grid->GetWidth()); ++x)
        for (int z = 0; z < int(grid->GetDepth()); ++z) {
            CWorldObject* o = grid->GetPiece(x, z);
            if (!o) o = grid->GetGroundObject(x, z);
            if (o) o->SetHighlight(CWorldObject::kHighlightOff);
        }
}

// The check flag is raised for this one build only, so that it is not left on for a build started
// elsewhere.
void CWorldConstructMan::BuildRoute() {
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    route->SetEditorCheck(true);
    route->BuildRoute(Content());
    route->SetEditorCheck(false);
}

std::pair<int, int> CWorldConstructMan::GetNewTrackStartCell() const {
    return const_cast<CWorldConstructMan*>(this)->Content().GetGridSizeIndex() == gridsize::kLarge
               ? std::pair{8, 8}
               : std::pair{4, 4};
}

// The theme is settled first because GetStartPieceId reads it: the other way round, the track
// could begin with a start piece of a theme that is then replaced.
void CWorldConstructMan::MakeNewTrack() {
    OpenThemeForProgress();
    ClearTrack(Content());
    const auto [x, z] = GetNewTrackStartCell();
    PlaceTrackPiece(Content(), GetStartPieceId(), x, z, 1);
    Content().RelightWorld();
    SetTrackSaved(true);
}

// Each further place is tried only when the one before gave no piece. A start piece lifted from
// (3, 5) with rotation 2 returns there; if that fails it goes to the ghost's cell with the held
// rotation, and last to (4, 4), or (8, 8) on a large grid, with rotation 1. False means either
// that no start piece was in hand or that no place took it.
bool CWorldConstructMan::PutBackStartPiece() {
    if (!IsHoldingStartPiece()) return false;
    const int start = GetStartPieceId();
    CWorldContent& world = Content();
    // The hand goes first, so that no ghost of the start piece stays in the world.
    const auto ghostCell = m_addItem->GetGhostCell();
    const int heldRotation = m_heldRotation;
    m_heldItem = -1;
    m_addItem->SetItem(-1, false);
    CTrackObject* placed = nullptr;
    // The last lift may have been another piece, or a start piece of another theme; its cell is
    // then not used.
    if (m_lifted.assetId == start)
        placed = PlaceTrackPiece(world, start, m_lifted.x, m_lifted.z, m_lifted.rotation);
    if (!placed) placed = PlaceTrackPiece(world, start, ghostCell.first, ghostCell.second, heldRotation);
    if (!placed) {
        const auto [x, z] = GetNewTrackStartCell();
        placed = PlaceTrackPiece(world, start, x, z, 1);
    }
    // Runs only after a successful placement, so a failed one cannot cost the track a start piece
    // it still has.
    if (placed) RemoveOtherStartPieces(world, *placed);
    return placed != nullptr;
}

bool CWorldConstructMan::SaveWorkingCopy() {
    return Content().SaveTrack(kAutoSaveName, filestore::kSavedTracks);
}

// A waiting click is dropped first, or it would act on the reloaded track. When the load fails the
// track is left empty, without a start piece, and the result is false.
bool CWorldConstructMan::ReloadAutoSave() {
    if (CEventMan* events = EditorHost().GetEvents())
        events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, nullptr);
    if (Content().LoadTrack(kAutoSaveName, filestore::kSavedTracks)) return true;
    OpenThemeForProgress();
    ClearTrack(Content());
    return false;
}

void CWorldConstructMan::SetTheme(int theme) {
    CWorldMan::SetTheme(theme);
    EditorHost().StopAmbience();
    EditorHost().StartAmbience();
}

void CWorldConstructMan::Activate() {
    CWorldMan::Activate();
    // HandleEditorClick wants the panel in front in two updates running, so no click of the first
    // update after activation reaches the track.
    m_panelWasInFront = false;
    CEditorHost& host = EditorHost();
    if (CEventMan* events = host.GetEvents())
        while (events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, nullptr)) {
        }
    if (!Content().LoadTrack(kAutoSaveName, filestore::kSavedTracks)) {
        // No working copy: the empty track is begun in a theme the player may load back.
        OpenThemeForProgress();
        ClearTrack(Content());
    }
    // The loaded track's theme is known only now: its ambience starts after the load.
    host.StartAmbience();
    SetMode(kPickUp);
    // Read after the load, so that the camera and the cost limit fit the grid of the track now in
    // the world.
    CVector lo, hi;
    Content().GetWorldBounds(lo, hi);
    m_camera.SetGrid(lo, hi, Content().GetGridSizeIndex() == gridsize::kLarge);
    if (CEditorCamera* camera = host.GetCamera()) m_camera.Reset(*camera);
    SetHeldItem(-1, false);
    LoadTrackName();
    if (CConstSlideOut* panel = host.GetPanel())
        panel->SetCostLimit(Content().GetGridSizeIndex() == gridsize::kLarge);
    BuildRoute();
}

void CWorldConstructMan::Deactivate() {
    // PutBackStartPiece must run before SetMode, because it acts only while the mode is still
    // kAddItem.
    if (EditorHost().GetCurrentWorldType() == CWorldManagers::kConstructType || IsCurrent()) {
        EditorHost().StopAmbience();
        // The start piece in hand goes back before the track is stored: no way out loses it.
        PutBackStartPiece();
        SetMode(kLoadSave);
        // SetMode returns early when this world is no longer the one shown; the assignment makes
        // the mode kLoadSave in that case too.
        m_mode = kLoadSave;
        SaveWorkingCopy();
        m_camera.Stop();
    }
    CWorldMan::Deactivate();
}

// The order of the tests decides between messages of the same update: load/save activated and
// deactivated together end in pick-up mode, add and erase together in the eraser, and a new track
// overrides them all with pick-up.
void CWorldConstructMan::PreUpdate() {
    CWorldMan::PreUpdate();
    CEventMan* events = EditorHost().GetEvents();
    if (!events) return;
    CMessage m;
    auto take = [&](int id) { return events->GetMessage(id, &m, true); };
    if (take(ZANKMSG_EDITOR_THEME_CHANGED) && m_heldItem >= 0) {
        // The held id belongs to the old theme. Without the remap the hand would keep that theme's
        // piece, and IsHoldingStartPiece, which compares with the new theme's id, would miss a
        // held start piece.
        SetHeldItem(Content().Services().RemapPieceToTheme(m_heldItem, Content().Services().GetWorldTheme()),
                    false);
        EditorHost().ResetPickups();
        EditorHost().RefreshLights();
    }
    if (take(ZANKMSG_STATE_LOADSAVE_ACTIVATED)) SetMode(kLoadSave);
    if (take(ZANKMSG_STATE_LOADSAVE_DEACTIVATED)) SetMode(kPickUp);
    CEditorCamera* camera = EditorHost().GetCamera();
    if (take(ZANKMSG_EDITOR_NEXT_VIEW) && camera) m_camera.NextView(*camera);
    if (take(ZANKMSG_EDITOR_RESET_VIEW2) && camera) m_camera.ToggleDistance(*camera);
    if (take(ZANKMSG_EDITOR_RESET_VIEW) && camera) m_camera.ToggleDistance(*camera);
    if (take(ZANKMSG_EDITOR_ADD_MODE)) SetMode(kAddItem);
    if (take(ZANKMSG_EDITOR_ERASE_MODE)) SetMode(kEraser);
    if (take(ZANKMSG_EDITOR_NEW_TRACK)) {
        EditorHost().PlayUISound(kSoundNewTrack);
        // The add mode is left before the grid is cleared, so it is no longer active while the new
        // track is laid.
        SetMode(kPickUp);
        MakeNewTrack();
        CVector lo, hi;
        Content().GetWorldBounds(lo, hi);
        m_camera.SetGrid(lo, hi, Content().GetGridSizeIndex() == gridsize::kLarge);
        if (CConstSlideOut* panel = EditorHost().GetPanel())
            panel->SetCostLimit(Content().GetGridSizeIndex() == gridsize::kLarge);
        BuildRoute();
    }
}

// Messages are handled in every case, but clicks, pointer and route highlight wait until the panel
// is fully shown; until then the world only steps. The route highlight comes last, so it overrides
// what a cursor mode set on the same piece in this update.
void CWorldConstructMan::Tick(uint32_t dtMs) {
    PreUpdate();
    CEditorHost& host = EditorHost();
    if (host.GetCurrentWorldType() != CWorldManagers::kConstructType || !host.GetPanel() ||
        host.GetPanel()->GetState() != CSlideOut::kShown) {
        Update(dtMs);
        return;
    }
    HandleEditorClick();
    UpdateCameraAndMode(dtMs);
    Update(dtMs);
    UpdateRouteHighlight();
}

void CWorldConstructMan::Update(uint32_t dtMs) {
    CWorldContent& world = Content();
    world.Update(dtMs);
    world.UpdateObjects(dtMs);
    world.StepActiveObjects(dtMs);
    world.FinishActiveObjects(dtMs);
    // Shadows follow the object steps, so they are updated from this update's positions.
    if (CShadowMan* shadows = GetGlobalShadowMan()) shadows->UpdateAll();
}

void CWorldConstructMan::HandleEditorClick() {
    CEditorHost& host = EditorHost();
    CEventMan* events = host.GetEvents();
    CConstSlideOut* panel = host.GetPanel();
    CMessage click;
    if (!events || !events->TakeLatched(ZANKMSG_EDITOR_MOUSE_CLICKED, &click) || !panel) {
        // Recorded in updates without a click too, otherwise the next click would be compared with
        // an old state.
        m_panelWasInFront = host.IsPanelInFront();
        return;
    }
    // A click on a panel in front (the new-track or load/save box, a question) was meant for
    // it, also the one whose button brought the construction panel back in this update: kept,
    // it would land on the track under that button.
    const bool front = host.IsPanelInFront();
    // If a box closes in the update of the click, front is true and wasFront false, so the click
    // is dropped; one in the next update passes.
    const bool wasFront = m_panelWasInFront;
    m_panelWasInFront = front;
    if (!front || !wasFront) return;
    // Clicks on the panel's visible parts never reach the 3D view.
    if (!panel->IsTransparentAt(click.GetParamInt(0), click.GetParamInt(1))) return;
    CCursorMode* mode = CurrentMode();
    if (!mode) return;
    const int button = click.GetParamInt(2);
    if (button == MOUSE_BUTTON_LEFT)
        mode->OnClick();
    else if (button == MOUSE_BUTTON_RIGHT)
        mode->OnRightClick();
}

void CWorldConstructMan::UpdateCameraAndMode(uint32_t dtMs) {
    CEditorHost& host = EditorHost();
    // The divisors are a little smaller than the screen, so the far edges give values above 1: at
    // 640 x 480 a pointer at x 310 gives 0.5, at 620 gives 1 and at 639 about 1.03.
    const bool small = host.GetResolution() == kScreen640;
    const float x = float(host.GetMouseX()) / (small ? 620.0f : 770.0f);
    const float y = float(host.GetMouseY()) / (small ? 460.0f : 570.0f);
    if (CEditorCamera* camera = host.GetCamera()) m_camera.Update(*camera, dtMs, x, y, true);
    if (CCursorMode* mode = CurrentMode()) mode->Update(dtMs);
}

// A status object that is no track piece, or has no palette slot, is left unlit. The piece under
// the eraser or pick-up cursor shows the steady highlight instead of the pulse.
void CWorldConstructMan::UpdateRouteHighlight() {
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    CWorldObject* status = route->GetStatusObject();
    if (!status) return;
    auto* piece = dynamic_cast<CTrackObject*>(status);
    int group = -1, index = -1;
    if (!piece || !piece->GetPaletteSlot(group, index)) {
        status->SetHighlight(CWorldObject::kHighlightOff);
        return;
    }
    const bool underCursor = (m_mode == kEraser && m_eraser->GetTargetObject() == status) ||
                             (m_mode == kPickUp && m_pickup->GetTargetObject() == status);
    if (underCursor) {
        status->SetHighlight(CWorldObject::kHighlightOff);
        status->SetHighlight(CWorldObject::kHighlightSteady);
        return;
    }
    const int s = route->GetBuildStatus();
    // The second test is a range, so it depends on the order of the TRACK_STATUS values: one added
    // between its ends would pulse too. A status outside both tests leaves the highlight as it is.
    if (s == TRACK_STATUS_NO_ROUTE_PIECE || s == TRACK_STATUS_NO_START_PIECE)
        status->SetHighlight(CWorldObject::kHighlightPulseB);
    else if (s >= TRACK_STATUS_NO_EXIT && s <= TRACK_STATUS_PLACED_OBJECT)
        status->SetHighlight(CWorldObject::kHighlightPulseA);
}

// Highlights go off before the rebuild because the route may then report another object, and the
// old one would stay lit. A problem is spoken only when it lies at the clicked cell, a good track
// after any click.
void CWorldConstructMan::SpeakRouteStatusAfterClick(int x, int z) {
    ClearHighlights();
    BuildRoute();
    CRouteNodeMan* route = EditorHost().GetRoute();
    if (!route) return;
    CWorldGrid* grid = Content().GetWorldGrid();
    CWorldObject* here = grid && grid->IsInside(x, z) ? grid->GetPiece(x, z) : nullptr;
    // Testing here first keeps an empty cell from matching a null status object.
    if ((here && here == route->GetStatusObject()) || route->GetBuildStatus() == TRACK_STATUS_GOOD) {
        const int id = route->GetStatusHelpTextId();
        if (id != -1 && id != 57230) EditorHost().Speak(id, 1);
    }
}
