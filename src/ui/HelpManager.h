#pragma once
// Spoken help: whether help is on, how long the pointer has rested on a control before its help
// line is spoken, which of two lines wins the speech channel (smaller priority numbers win),
// which presenter clips the help panel plays, the one nudge of an idle player after three
// minutes, and the help setting kept over the program's restart for a new resolution.
#include "app/ManagerInterface.h"

class CAppSettings;
class CHelpPanel;

class CHelpManager : public CManagerInterface {
public:
    // Clip modes: which presenter clips the help panel plays.
    enum { kClipTalking = 0, kClipIdle = 1, kClipAttention = 2, kClipOff = -1 };
    static constexpr int kHoverMs = 1300;
    static constexpr int kNudgeMs = 180000;
    static constexpr int kAttentionMs = 180000;
    static constexpr int kAttentionEndMs = 195001;
    enum Line {
        kLineHotZone = 57100,
        kLineHelpButton = 57101,
        kLineNudge = 57108,
        kLineHelpOff = 57109,
        kLineAttention = 57118,
        kLineHelpOn = 57119,
    };

    // settings: where the help setting is kept over a restart (null: nothing kept).
    explicit CHelpManager(CAppSettings* settings = nullptr);
    ~CHelpManager() override;

    int StartManager() override;
    int StopManager() override;
    // Called twice in every update of the game: both calls count.
    void Update(int ms);

    void SetHoverItem(int id);
    void ClearHoverItem(int id);
    void ResetHover();
    void SetHelp(bool on, bool speak);
    bool IsHelpOn() const { return m_helpOn; }
    bool Speak(int id, int priority);
    void SaveHelpState();
    void RestoreHelpState();

    int GetClipMode() const { return m_clipMode; }
    int GetHoverItem() const { return m_hoverItem; }
    int GetLastHoverLine() const { return m_lastHoverLine; }

    // The started help manager, null while none is.
    static CHelpManager* Instance();

private:
    void ClipStep();

    CAppSettings* m_settings;
    bool m_helpOn = true;
    int m_hoverItem = -1;
    int m_hoverMs = 0;
    bool m_hoverSpoken = false;
    int m_speechPriority = 0;
    int m_idleMs = 0;
    int m_helpOnMs = 0;
    bool m_nudged = false;
    int m_nudges = 0;
    int m_lastHoverLine = -1;
    int m_clipMode = kClipIdle;
    bool m_hoverSeen = false;
    int m_updates = 0;
};
