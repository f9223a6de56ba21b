#pragma once
// The driver taunts of the race display: a 100 x 100 clip from a character's game video, framed
// by a colour-keyed bitmap, drawn every race frame onto the race panel's overlay, with a spoken
// taunt. Each of the 13 characters has one video (asset 39900 + c) and one taunt text (asset
// 39950 + c) that says which frames of the video belong to each taunt kind:
//   {Brake=120-135}      kind Brake plays frames 120 to 135 (blanks anywhere are ignored)
//   {SOUND=130-54001}    sound 54001 at frame 130 (kept; the taunt sound comes from a table)
// The taunt event queue decides what to show.
#include <array>
#include <memory>

#include "platform/ddraw.h"

class CAssetMan;
class CBitmap;
class CMVDPlayer;

// The taunt kinds: the index into a character's taunt data.
enum ETauntKind {
    TAUNT_NORMAL_DRIVING = 0,
    TAUNT_LOOK_LEFT,
    TAUNT_LOOK_RIGHT,
    TAUNT_BRAKE,
    TAUNT_TURN_LEFT,
    TAUNT_TURN_RIGHT,
    TAUNT_BUMPS,
    TAUNT_SEVERE_BUMPS,
    TAUNT_JUMP,
    TAUNT_IMPACT,
    TAUNT_ACCELERATE_HARD,
    TAUNT_SCARED,
    TAUNT_BARREL_ROLL,
    TAUNT_HAPPY,
    TAUNT_YAHOO,
    TAUNT_ANGRY,
    TAUNT_REVERSE,
    TAUNT_BORED1,
    TAUNT_BORED2,
    TAUNT_WAITING,
    TAUNT_INVISIBLE,
    TAUNT_RESPAWN,
    TAUNT_COLLISION,
    TAUNT_HAPPY_TAUNT,
    TAUNT_IMPACT_TAUNT,
    TAUNT_ANGRY_TAUNT,
    TAUNT_SPECIAL,
    TAUNT_LANDING,
    TAUNT_KIND_COUNT  // 28: also "none"
};

// What the taunt event queue asks of the monitor (the monitor, or a test's stand-in).
class ITauntDisplay {
public:
    virtual ~ITauntDisplay() = default;
    virtual bool PlayTaunt(int kind, int character, bool loop, bool hold) = 0;
    virtual bool IsPlaying() const = 0;
    virtual int GetCurrentKind() const = 0;
    virtual bool IsHolding() const = 0;
    virtual void ClearPlaying() = 0;
};

class CTauntMonitor : public ITauntDisplay {
public:
    static constexpr int kCharacterCount = 13;
    static constexpr int kSoundFrames = 2000;
    static constexpr int kFrameBitmap = 39666;
    static constexpr int kLapOfHonourFrameBitmap = 39665;
    static constexpr int kFirstVideo = 39900;
    static constexpr int kFirstTauntText = 39950;
    static constexpr int kClipSize = 100;

    struct TauntRecord {
        std::array<int, TAUNT_KIND_COUNT> startFrame;
        std::array<int, TAUNT_KIND_COUNT> endFrame;
        std::array<int, kSoundFrames> soundByFrame;
        TauntRecord() { Clear(); }
        void Clear() {
            startFrame.fill(-1);
            endFrame.fill(-1);
            soundByFrame.fill(-1);
        }
    };

    // Loads both frame bitmaps and the 13 taunt texts. assets may be null (nothing loads: no
    // frame, no clips).
    explicit CTauntMonitor(CAssetMan* assets);
    ~CTauntMonitor() override;
    CTauntMonitor(const CTauntMonitor&) = delete;
    CTauntMonitor& operator=(const CTauntMonitor&) = delete;

    // At every race start: a new video surface (the previous one released) and a new player.
    void Attach(pf::DirectDraw* directDraw, pf::Surface* targetSurface);
    void Detach();
    bool PlayTaunt(int kind, int character, bool loop, bool hold) override;
    // Once per race frame: advances the clip and draws it, framed, onto the target.
    void Draw();

    bool IsPlaying() const override { return m_bPlaying; }
    int GetCurrentKind() const override { return m_iCurrentKind; }
    bool IsHolding() const override { return m_bHold; }
    void ClearPlaying() override { m_bPlaying = false; }
    int GetCurrentCharacter() const { return m_iCurrentCharacter; }
    bool IsAttached() const { return m_bAttached; }
    // The frame's top-left corner on the target; taken by the next Attach.
    void SetPosition(int x, int y) {
        m_x = x;
        m_y = y;
    }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    const TauntRecord& GetRecord(int character) const { return m_characters[character]; }
    CMVDPlayer* GetPlayer() const { return m_pPlayer.get(); }
    pf::Surface* GetVideoSurface() const { return m_pVideoSurface; }

    // Reads a taunt text into a record (ranges and sounds it names replace what it held).
    static void ParseTauntText(const char* text, TauntRecord& record);
    // The taunt sound of (character, kind); -1 when there is none.
    static int GetTauntSound(int character, int kind);
    // Frames a hold taunt loops once its clip has ended.
    static int HoldFrames(int kind);

private:
    CAssetMan* m_pAssets;
    std::unique_ptr<CMVDPlayer> m_pPlayer;
    pf::Surface* m_pTarget = nullptr;        // not owned
    pf::Surface* m_pVideoSurface = nullptr;  // owned (one reference)
    CBitmap* m_pFrames[2] = {nullptr, nullptr};
    bool m_bPlaying = false;
    int m_x = 0;
    int m_y = 0;
    std::array<TauntRecord, kCharacterCount> m_characters;
    int m_iCurrentCharacter = -2;
    int m_iCurrentKind = TAUNT_KIND_COUNT;
    bool m_bHold = false;
    bool m_bAttached = false;
};
