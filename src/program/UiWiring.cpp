/*
 * Connects the front end's panels to the running game. One static host object forwards requests
 * for pictures, texts, fonts, sounds, overlays and pointer input to the manager concerned, found
 * anew at each call; where that manager is missing, the answer is false, null or zero, or nothing
 * happens. The mouse buttons work the other way round: their state is pushed into the host from
 * outside and read from there. Installing the host also registers the query with which the event
 * script waits for a panel to come to rest.
 */
#include "program/UiWiring.h"

#include "app/App.h"
#include "app/DStr.h"
#include "app/EventMan.h"
#include "app/GameStateMan.h"
#include "app/Message.h"
#include "app/Win.h"
#include "assets/AssetMan.h"
#include "engine/RenderDevice.h"
#include "media/GameSoundController.h"
#include "platform/window.h"
#include "program/GameManagers.h"
#include "program/Trace.h"
#include "render/EngineMan.h"
#include "ui/SlideOutMan.h"
#include "ui/UiHost.h"

namespace {

class CProgramUiHost : public CUiHost {
public:
    // Indexed by button number, 0 to 2. SetUiMouseButton writes it whether or not the host is
    // installed.
    bool buttons[3] = {false, false, false};

    pf::DirectDraw* GetDirectDraw() override {
        CEngineMan* engine = Engine();
        return engine ? engine->GetDirectDraw() : nullptr;
    }
    // Overlays blit onto the back buffer, which takes only its own pixel format.
    const pf::PixelFormat* GetPixelFormat() override {
        CEngineMan* engine = Engine();
        // Engine, device and back buffer can each be missing; all three cases end in a null
        // format.
        pf::Surface* back = engine && engine->GetDevice() ? engine->GetDevice()->GetBackBuffer() : nullptr;
        if (!back) return nullptr;
        // The format is copied into a member so that the returned pointer stays valid after the
        // call. The next call overwrites the same member, so a caller that must keep a format has
        // to copy it.
        m_format = back->Format();
        return &m_format;
    }
    bool LoadAsset(int id, std::vector<uint8_t>& out) override {
        CAssetMan* assets = Assets();
        return assets && assets->LoadAsset(id, out);
    }
    bool GetDataInt(int asset, int dataId, int32_t& out, int index) override {
        CAssetMan* assets = Assets();
        return assets && assets->GetDataInt(asset, dataId, out, index);
    }
    bool GetDataVector(int asset, int dataId, float out[3], int index) override {
        CAssetMan* assets = Assets();
        return assets && assets->GetDataVector(asset, dataId, out, index);
    }
    int GetDataCount(int asset, int dataId) override {
        CAssetMan* assets = Assets();
        return assets ? assets->GetDataCount(asset, dataId) : 0;
    }
    bool LoadText(int id, std::string& out) override {
        CAssetMan* assets = Assets();
        CDStr text;
        // The caller's string is written only on success; after a failure it still holds its old
        // content.
        if (!assets || !assets->LoadAssetText(id, text)) return false;
        out = text.Str();
        return true;
    }
    pf::text::Font* GetFont(int index) override {
        CAssetMan* assets = Assets();
        // Fonts 0 to 3 are passed on; -1 or 4 gives null without asking the asset manager.
        return assets && index >= 0 && index < 4 ? assets->GetFont(index) : nullptr;
    }
    void PlayUISound(int id) override {
        if (CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr)
            sound->PlayUISound(id);
    }
    void Speak(int id) override {
        // The trace shows every help line started (a control's or a placed piece's spoken help).
        TraceManagers("help speech " + std::to_string(id));
        if (CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr)
            sound->PlaySpeech(id, false);
    }
    void StopSpeech() override {
        if (CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr)
            sound->StopSpeech();
    }
    void SpeakLooped(int id) override {
        // Uses the same words as Speak, so the trace does not tell a looped line from a single
        // one. It is written before the sound controller is looked up and so appears even when
        // there is none.
        TraceManagers("help speech " + std::to_string(id));
        if (CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr)
            sound->PlaySpeech(id, true);
    }
    bool IsSpeechPlaying() override {
        CGameSoundController* sound = g_pApp ? ProgramManagers().gameSoundController : nullptr;
        return sound && sound->IsSpeechPlaying();
    }
    bool IsValidAsset(int id) override { return CAssetMan::IsValidAssetId(id); }
    bool GetAssetPath(int id, std::string& out) override {
        CAssetMan* assets = Assets();
        return assets && assets->GetAssetPath(id, out);
    }
    int GetResolution() override { return g_pApp ? g_pApp->GetResolution() : 0; }
    void AddOverlay(COverlayBase* overlay) override {
        if (CEngineMan* engine = Engine()) engine->AddOverlay(overlay);
    }
    void RemoveOverlay(COverlayBase* overlay) override {
        if (CEngineMan* engine = Engine()) engine->RemoveOverlay(overlay);
    }
    // Without an application or a window the position is 0, which a caller cannot tell from a
    // pointer at the edge.
    int GetMouseX() override { return g_pApp && g_pApp->GetWin() ? g_pApp->GetWin()->GetMouseX() : 0; }
    int GetMouseY() override { return g_pApp && g_pApp->GetWin() ? g_pApp->GetWin()->GetMouseY() : 0; }
    void PresentNow() override {
        if (CEngineMan* engine = Engine()) {
            // The overlays are updated first, so that the frame rendered next can show their
            // latest state.
            engine->UpdateOverlays();
            engine->RenderFrame();
        }
    }
    // The range test comes first, so a button number outside 0 to 2 reads as not pressed and does
    // not index past the array.
    bool IsMouseButtonDown(int button) override { return button >= 0 && button < 3 && buttons[button]; }
    bool TakeClick(int& x, int& y, int& button) override {
        CMessage m;
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        // With no latched click the three outputs stay untouched. Otherwise parameters 120, 45, 0
        // come out as x 120, y 45, button 0.
        if (!events || !events->TakeLatched(ZANKMSG_UI_MOUSE_CLICKED, &m)) return false;
        x = m.GetParamInt(0);
        y = m.GetParamInt(1);
        button = m.GetParamInt(2);
        return true;
    }
    bool TakeMove(int& x, int& y) override {
        CMessage m;
        CEventMan* events = g_pApp ? g_pApp->GetEventMan() : nullptr;
        if (!events || !events->TakeLatched(ZANKMSG_UI_MOUSE_MOVED, &m)) return false;
        x = m.GetParamInt(0);
        y = m.GetParamInt(1);
        return true;
    }
    void SetGameState(int state) override {
        if (CGameStateMan* states = g_pApp ? g_pApp->GetGameStateMan() : nullptr) states->SetState(state);
    }

private:
    static CEngineMan* Engine() { return g_pApp ? ProgramManagers().engineMan : nullptr; }
    static CAssetMan* Assets() { return g_pApp ? ProgramManagers().assetMan : nullptr; }
    pf::PixelFormat m_format;
};

CProgramUiHost g_uiHost;

// The event script's "wait panel": that panel is the current one and has stopped sliding.
bool PanelIsStill(int index) {
    CSlideOutMan* man = g_pApp ? ProgramManagers().slideOutMan : nullptr;
    CSlideOut* panel = man ? man->FindSlideOut(index) : nullptr;
    // A panel that was found implies a manager, so man needs no test of its own here. An unknown
    // index, a panel that is not current and one still sliding all answer false.
    return panel && man->GetCurrentSlideOut() == panel && panel->GetState() == CSlideOut::kShown;
}

}  // namespace

void InstallUiHost() {
    SetUiHost(&g_uiHost);
    pf::SetScriptWaitQuery(&PanelIsStill);
}

void RemoveUiHost() {
    // Undone in the reverse order of the install: the script's query goes before the host.
    pf::SetScriptWaitQuery(nullptr);
    SetUiHost(nullptr);
    // The host object is static and outlives its removal; without this a button marked down would
    // still read as down at the next install.
    for (bool& b : g_uiHost.buttons) b = false;
}

void SetUiMouseButton(int button, bool down) {
    // Other button numbers are ignored, since the array has room for three.
    if (button >= 0 && button < 3) g_uiHost.buttons[button] = down;
}
