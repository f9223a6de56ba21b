#pragma once
// What the panels and their controls take from the managers around them: the panel data and
// pictures of the asset manager, the fonts, the interface sounds and speech, the engine manager's
// overlay list and mouse, the latched pointer messages and the game state. The game program
// installs a host that forwards to the real managers; until then (and in tests that install a
// fake) the front end runs on its own: no data, no pictures, no sound.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddraw.h"

class COverlayBase;
namespace pf::text {
class Font;
}

class CUiHost {
public:
    virtual ~CUiHost() = default;
    // Where overlay surfaces are made; null: overlays get no surface and draw nothing.
    virtual pf::DirectDraw* GetDirectDraw() { return nullptr; }
    // The pixel format of overlay surfaces (null: the display's).
    virtual const pf::PixelFormat* GetPixelFormat() { return nullptr; }
    virtual bool LoadAsset(int id, std::vector<uint8_t>& out) {
        (void)id;
        (void)out;
        return false;
    }
    // A panel data value; false leaves out untouched (the callers start from their defaults).
    virtual bool GetDataInt(int asset, int dataId, int32_t& out, int index) {
        (void)asset;
        (void)dataId;
        (void)out;
        (void)index;
        return false;
    }
    virtual bool GetDataVector(int asset, int dataId, float out[3], int index) {
        (void)asset;
        (void)dataId;
        (void)out;
        (void)index;
        return false;
    }
    // Elements the asset stores of the data id (0 when none or missing).
    virtual int GetDataCount(int asset, int dataId) {
        (void)asset;
        (void)dataId;
        return 0;
    }
    virtual bool LoadText(int id, std::string& out) {
        (void)id;
        (void)out;
        return false;
    }
    // One of the game's four fonts (0..3), or null.
    virtual pf::text::Font* GetFont(int index) {
        (void)index;
        return nullptr;
    }
    virtual void PlayUISound(int id) { (void)id; }
    virtual void Speak(int id) { (void)id; }
    // The speech channel: a line played over and over until stopped, and whether one plays.
    virtual void SpeakLooped(int id) { Speak(id); }
    virtual void StopSpeech() {}
    virtual bool IsSpeechPlaying() { return false; }
    // Whether an asset id is one the resource table can hold (help lines are checked first).
    virtual bool IsValidAsset(int id) { return id > 0 && id < 65536; }
    // The file of an asset (the help presenter's video); false when it has none.
    virtual bool GetAssetPath(int id, std::string& out) {
        (void)id;
        (void)out;
        return false;
    }
    // 0: 640x480, 1: 800x600, 2: 1024x768.
    virtual int GetResolution() { return 0; }
    virtual void AddOverlay(COverlayBase* overlay) { (void)overlay; }
    virtual void RemoveOverlay(COverlayBase* overlay) { (void)overlay; }
    virtual int GetMouseX() { return 0; }
    virtual int GetMouseY() { return 0; }
    // Draws the overlays and presents a frame at once (a button's pressed look).
    virtual void PresentNow() {}
    // The asynchronous state of mouse button 0 (left) or 2 (right): down, or pressed since the
    // last question.
    virtual bool IsMouseButtonDown(int button) {
        (void)button;
        return false;
    }
    // The latched click (x, y, button) and move (x, y) of the last dispatch, taken.
    virtual bool TakeClick(int& x, int& y, int& button) {
        (void)x;
        (void)y;
        (void)button;
        return false;
    }
    virtual bool TakeMove(int& x, int& y) {
        (void)x;
        (void)y;
        return false;
    }
    virtual void SetGameState(int state) { (void)state; }
};

// The installed host, a do-nothing one when none is. The caller keeps ownership.
CUiHost& UiHost();
void SetUiHost(CUiHost* host);
