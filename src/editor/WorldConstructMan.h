#pragma once
// The track editor's world (type 2): it keeps the working track in "AutoSaved.trk" of the saved
// tracks, remembers the track's name in the settings, turns the construction panel's messages
// into cursor modes, camera moves, a theme change or a new track, hands the player's clicks on
// the 3D view to the current cursor mode and highlights the piece where the route check stopped.
// Three cursor modes work the view, at most one active: the add-item mode places the item in
// hand (and raises ground), the eraser deletes pieces (and lowers ground), the pick-up mode lifts
// a placed piece into the hand (editor/CursorModes.h).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "editor/ConstCamHelper.h"
#include "world/WorldMan.h"

class CWorldConstructMan : public CWorldMan {
public:
    static constexpr const char* kAutoSaveName = "AutoSaved.trk";
    static constexpr const char* kTrackNameSetting = "AutoSave_Track_Name";
    // Beside the name: whether the working copy has changes no save holds ("0") or not ("1"),
    // so that a restart still asks before New track or Load throws them away.
    static constexpr const char* kTrackSavedSetting = "AutoSave_Track_Saved";
    // The longest track name kept (the name box and the file name take no more).
    static constexpr std::size_t kMaxNameLength = 64;
    enum Mode { kAddItem = 0, kEraser = 1, kNoMode = 3, kLoadSave = 5, kPickUp = 4 };
    enum { kPointerEraser = 28000, kPointerHand = 28001 };
    enum Sounds { kSoundPlace = 49908, kSoundNewTrack = 49909, kSoundErase = 49910 };
    enum Speech {
        kSpeechStartPiece = 57015,
        kSpeechTooHigh = 57231,
        kSpeechTooCostly = 57232,
        kSpeechHover = 57211
    };
    static constexpr int kEraseParticles = 9015;
    static constexpr float kRaiseStep = 8.0f;
    static constexpr float kMaxRaise = 24.0f;

    // The cursor modes (editor/CursorModes.h).
    class CCursorMode;
    class CAddItemMode;
    class CEraserMode;
    class CPickupMode;

    // A lifted piece: what the exit (and any other way out) puts back while the start piece is
    // in hand.
    struct SLiftedPiece {
        int assetId = -1;
        int x = 0, z = 0;
        int rotation = 0;
    };

    explicit CWorldConstructMan(CWorldContent& content);
    ~CWorldConstructMan() override;

    int StartManager() override;
    int StopManager() override;
    void SetTheme(int theme) override;
    void Update(uint32_t dtMs) override;
    void Activate() override;
    void Deactivate() override;
    void PreUpdate() override;
    void Tick(uint32_t dtMs) override;
    virtual bool ReloadAutoSave();

    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    void SetHeldItem(int assetId, bool startHidden);
    int GetHeldItem() const { return m_heldItem; }
    bool IsHoldingStartPiece() const;
    bool IsStartPieceAt(int x, int z) const;
    // A start piece stands on the grid (the test drive needs one).
    bool HasPlacedStartPiece() const;
    bool IsTrackCostOverLimit() const;
    int GetModeCursorImage(int mode) const;
    void SetAddModeCursorImage(int id);
    // Kept in the settings with the track's name.
    void SetTrackSaved(bool saved);
    bool IsTrackSaved() const { return m_trackSaved; }
    std::string GetTrackName() const { return m_trackName; }
    void SetTrackName(const std::string& name);
    void LoadTrackName();
    void SetDefaultTrackName();
    // The world's theme becomes one the campaign has opened (the theme button's cycle decides
    // which) when it is not; true when it changed. A track is begun only in an open theme.
    bool OpenThemeForProgress();
    void ClearHighlights();
    // The theme's start piece and where a new track puts it.
    int GetStartPieceId() const;
    std::pair<int, int> GetNewTrackStartCell() const;
    // The new track of message 51: a flat grid with the start piece.
    void MakeNewTrack();
    // While the start piece is in hand it goes back on the grid: where it was lifted, else
    // where the ghost stands, else where a new track puts it. Every way out of the editor runs
    // this before the working copy is saved.
    bool PutBackStartPiece();
    // Builds the route as the editor does: the previous problem's highlight goes off first.
    void BuildRoute();
    void RecordLift(int assetId, int x, int z, int rotation) { m_lifted = {assetId, x, z, rotation}; }
    const SLiftedPiece& GetLastLifted() const { return m_lifted; }
    int GetHeldRotation() const { return m_heldRotation; }
    void SetHeldRotation(int rotation) { m_heldRotation = rotation & 3; }

    CAddItemMode& AddItemMode() { return *m_addItem; }
    CEraserMode& EraserMode() { return *m_eraser; }
    CPickupMode& PickupMode() { return *m_pickup; }
    CCursorMode* CurrentMode() const;
    CConstCamHelper& Camera() { return m_camera; }
    // Saves the working copy (the way out, the test drive and the save panel use it).
    bool SaveWorkingCopy();

    void HandleEditorClick();
    void UpdateCameraAndMode(uint32_t dtMs);
    void UpdateRouteHighlight();
    // Whether this world is the one shown (the mode is changed only then).
    bool IsCurrent() const;

private:
    void SpeakRouteStatusAfterClick(int x, int z);
    friend class CAddItemMode;

    int m_heldItem = -1;
    std::string m_trackName;
    bool m_trackSaved = true;
    bool m_trackSavedStored = false;  // the settings hold m_trackSaved
    int m_mode = kNoMode;
    std::unique_ptr<CEraserMode> m_eraser;
    std::unique_ptr<CAddItemMode> m_addItem;
    std::unique_ptr<CPickupMode> m_pickup;
    std::string m_heldScriptPath;
    CConstCamHelper m_camera;
    int m_heldRotation = 0;
    SLiftedPiece m_lifted;
    bool m_panelWasInFront = false;
};
