/*
 * Decides when a help line is spoken and what the presenter in the help panel does meanwhile.
 * Controls announce a line again and again through SetHoverItem; Update lets it ripen and hands it
 * to Speak, which settles who gets the speech channel. Speak switches to the talking clip mode,
 * and ClipStep, run from Update while help is on, leaves that mode once speech has ended. Waiting
 * times are sums of the ms passed to Update, so they advance only as it is called.
 */
#include "ui/HelpManager.h"

#include "app/AppSettings.h"
#include "ui/HelpPanel.h"
#include "ui/UiHost.h"

namespace {
CHelpManager* g_helpManager = nullptr;
}  // namespace

CHelpManager::CHelpManager(CAppSettings* settings) : m_settings(settings) {}

CHelpManager::~CHelpManager() {
    if (g_helpManager == this) g_helpManager = nullptr;
}

CHelpManager* CHelpManager::Instance() { return g_helpManager; }

int CHelpManager::StartManager() {
    m_helpOn = true;
    m_hoverItem = -1;
    m_hoverMs = m_idleMs = m_helpOnMs = m_nudges = m_updates = 0;
    m_hoverSpoken = m_nudged = m_hoverSeen = false;
    m_lastHoverLine = -1;
    m_clipMode = kClipIdle;
    m_speechPriority = 0;
    m_bStarted = true;
    g_helpManager = this;
    return 0;
}

int CHelpManager::StopManager() {
    m_helpOn = true;
    m_hoverMs = 0;
    m_hoverSpoken = false;
    m_speechPriority = 0;
    m_bStarted = false;
    if (g_helpManager == this) g_helpManager = nullptr;
    return 0;
}

void CHelpManager::Update(int ms) {
    if (++m_updates > 40) {
        // A control that stopped announcing itself may be spoken again.
        if (!m_hoverSeen) m_lastHoverLine = -1;
        m_updates = 0;
        m_hoverSeen = false;
    }
    CHelpPanel* panel = GetGlobalHelpPanel();
    if (panel) panel->Update(ms);
    if (m_helpOn) ClipStep();
    if (m_helpOn && m_hoverItem != -1) {
        m_hoverMs += ms;
        if (!m_hoverSpoken && m_hoverMs > kHoverMs) {
            m_hoverSpoken = true;
            const int line = m_hoverItem;
            Speak(line, 1);
            // Remembered even when Speak refused the line, so a resting pointer does not ask for
            // it again at once.
            m_lastHoverLine = line;
            m_hoverItem = -1;
        }
    }
    if (m_helpOn) {
        m_helpOnMs += ms;
        return;
    }
    m_idleMs += ms;
    if (panel && panel->IsAttached() && m_idleMs > kNudgeMs && m_nudges == 0) {
        // Set before ToggleHelp so that SetHelp holds back its own help-on line. ToggleHelp in
        // turn comes before Speak, which refuses while help is off.
        m_nudged = true;
        ++m_nudges;
        panel->ToggleHelp();
        Speak(kLineNudge, 1);
        m_clipMode = kClipTalking;
    }
}

void CHelpManager::ClipStep() {
    CHelpPanel* panel = GetGlobalHelpPanel();
    if (!panel || !panel->IsAttached()) return;
    CUiHost& host = UiHost();
    switch (m_clipMode) {
    case kClipIdle:
        panel->PlayIdleClip();
        if (m_helpOnMs > kAttentionMs) {
            m_clipMode = kClipAttention;
            host.SpeakLooped(kLineAttention);
        }
        break;
    case kClipAttention:
        panel->PlayAttentionClip();
        if (m_helpOnMs >= kAttentionEndMs) {
            m_clipMode = kClipIdle;
            m_helpOnMs = 0;
            host.StopSpeech();
        }
        break;
    case kClipTalking:
        if (host.IsSpeechPlaying()) {
            panel->PlayTalkClip();
            break;
        }
        m_clipMode = kClipIdle;
        m_helpOnMs = 0;
        m_speechPriority = 0;
        if (m_nudged) {
            panel->ToggleHelp();
            m_nudged = false;
            m_clipMode = kClipOff;
        }
        break;
    default: break;
    }
}

void CHelpManager::SetHoverItem(int id) {
    // Noted before the early returns: a line that is still being announced must keep Update from
    // clearing m_lastHoverLine, or it would be spoken again.
    m_hoverSeen = true;
    if (id == m_lastHoverLine || !m_helpOn || id == m_hoverItem) return;
    if (m_clipMode != kClipAttention && UiHost().IsSpeechPlaying()) return;
    m_hoverItem = id;
    m_hoverMs = 0;
    m_hoverSpoken = false;
}

void CHelpManager::ClearHoverItem(int id) {
    // Only the waiting item can be cleared, so a control that is left late does not cancel its
    // neighbour's wait.
    if (!m_helpOn || id != m_hoverItem) return;
    m_hoverItem = -1;
    m_hoverMs = 0;
    m_hoverSpoken = false;
}

void CHelpManager::ResetHover() {
    m_hoverItem = -1;
    m_hoverMs = 0;
    m_hoverSpoken = false;
}

void CHelpManager::SetHelp(bool on, bool speak) {
    m_helpOn = on;
    m_idleMs = m_helpOnMs = 0;
    UiHost().StopSpeech();
    if (on) {
        m_clipMode = kClipIdle;
        if (!m_nudged && speak) Speak(kLineHelpOn, 1);
        return;
    }
    // Goes straight to the host because Speak refuses once m_helpOn is false.
    if (!m_nudged && speak) UiHost().Speak(kLineHelpOff);
    m_clipMode = kClipOff;
    ResetHover();
}

bool CHelpManager::Speak(int id, int priority) {
    CUiHost& host = UiHost();
    if (!host.IsValidAsset(id) || !m_helpOn) return false;
    // While a priority 1 line plays, another 1 is refused and a 0 gets through. The looped
    // attention line gives way to any priority.
    if (m_clipMode != kClipAttention && host.IsSpeechPlaying() && priority >= m_speechPriority) return false;
    host.Speak(id);
    m_speechPriority = priority;
    m_clipMode = kClipTalking;
    return true;
}

void CHelpManager::SaveHelpState() {
    if (m_settings) m_settings->SetInt(kSettingHelpOnBeforeRestart, m_helpOn ? 1 : 0);
}

void CHelpManager::RestoreHelpState() {
    int on = 0;
    // A missing setting counts as 0; a stored 1 leaves the current state alone.
    if (!m_settings || !m_settings->GetInt(kSettingHelpOnBeforeRestart, on) || on == 0) SetHelp(false, false);
}
