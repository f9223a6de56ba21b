#pragma once
// What the track editor reaches around it: the pointer, the screen mode, the game state, the
// help speech and sounds, the settings store, the texts, the route manager, the camera and the
// construction panel. The program installs one when the screen worlds start; tests install
// fakes. Every default does nothing and answers "none".
#include <string>

#include "base/HostSlot.h"
#include "render/Vector.h"

class CConstSlideOut;
class CEventMan;
class CRouteNodeMan;
class CWorldConstructMan;

// The camera the editor drives (the engine's camera controller in the game).
class CEditorCamera {
public:
    virtual ~CEditorCamera() = default;
    virtual CVector GetPosition() const = 0;
    virtual CVector GetDirection() const = 0;
    virtual CVector GetUp() const = 0;
    virtual void SetPosition(const CVector& position) = 0;
    // A smooth move over a number of updates to a place, a direction and an up vector.
    virtual void MoveTo(int steps, const CVector& position, const CVector& direction, const CVector& up) = 0;
    virtual bool IsMoving() const = 0;
};

class CEditorHost {
public:
    virtual ~CEditorHost() = default;
    // 0: 640 x 480, 1: 800 x 600.
    virtual int GetResolution() { return 0; }
    virtual int GetMouseX() { return 0; }
    virtual int GetMouseY() { return 0; }
    virtual int GetGameState() { return -1; }
    virtual int GetPreviousState() { return -1; }
    virtual void SetState(int /*state*/) {}
    // The world type shown now (2: the editor).
    virtual int GetCurrentWorldType() { return -1; }
    virtual bool IsCurrentWorld(const CWorldConstructMan* /*world*/) { return false; }
    virtual CEventMan* GetEvents() { return nullptr; }
    virtual CRouteNodeMan* GetRoute() { return nullptr; }
    virtual CEditorCamera* GetCamera() { return nullptr; }
    virtual CWorldConstructMan* GetWorld() { return nullptr; }
    // The construction panel (slide-out 0) while it exists, and whether it is the one in front.
    virtual CConstSlideOut* GetPanel() { return nullptr; }
    virtual bool IsPanelInFront() { return false; }
    virtual void Speak(int /*id*/, int /*priority*/) {}
    virtual void SetHoverHelp(int /*id*/) {}
    virtual void ClearHoverHelp(int /*id*/) {}
    virtual void PlayUISound(int /*id*/) {}
    virtual void StartAmbience() {}
    virtual void StopAmbience() {}
    virtual void SpawnParticles(int /*id*/, const CVector& /*at*/) {}
    virtual void ResetPickups() {}
    virtual void RefreshLights() {}
    virtual bool GetSetting(const std::string& /*name*/, std::string& /*value*/) { return false; }
    virtual void SetSetting(const std::string& /*name*/, const std::string& /*value*/) {}
    virtual std::string LoadText(int /*id*/) { return {}; }
    virtual int GetCampaignProgress() { return 0; }
    virtual bool IsPieceLocked(int /*key*/, int /*group*/) { return false; }
    virtual float GetDataFloat(int /*assetId*/, int /*dataId*/, float fallback) { return fallback; }
    virtual int GetDataInt(int /*assetId*/, int /*dataId*/, int fallback) { return fallback; }
    virtual bool IsPrintingAvailable() { return false; }
    // Writes the name across the top of the screen and prints it.
    virtual void PrintScreen(const std::string& /*name*/) {}
    // The thumbnail "AutoSaved" of the grid from above, before a save.
    virtual void MakeThumbnail() {}
    virtual void SetSelectorMode(int /*mode*/) {}
    // The track file screen has just saved (cleared when taken, kept when only asked).
    virtual bool TakeJustSaved() { return false; }
    virtual bool IsJustSaved() { return false; }
};

inline CEditorHost& EditorHost() { return HostSlotOf<CEditorHost>().Get(); }
inline void SetEditorHost(CEditorHost* host) { HostSlotOf<CEditorHost>().Set(host); }
