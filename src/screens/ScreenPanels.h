#pragma once
// The front end's panel classes, made for the slide-out manager by index (its panel factory), and
// what the panels share for the run: the video panel's next video. The program owns one
// CScreenPanels and installs its factory before the slide-out manager starts; an index without a
// class of its own here gets the slide-out manager's plain panel.
#include <functional>
#include <memory>
#include <string>

#include "ui/SlideOutMan.h"

class CApp;
class CGameStateMan;

// What the next entry into the video state plays (CVideoSlideout::SetNextVideo).
struct SVideoRequest {
    int videoId = -1;
    int nextState = 23;  // STATE_NONE
    bool keyEnds = false;
    bool clickEnds = false;
    int delay = 0;  // ms / 25, counted down in ms once the player has no more frames
    int speechId = -1;
};

class CScreenPanels {
public:
    // The panel class of a slide-out index; null leaves the index to the manager's own panels.
    std::unique_ptr<CSlideOut> Make(int index, int dataId, CSlideOutMan* man, bool help);
    // Installs Make as the manager's factory (the manager must not outlive this object's use).
    void Install(CSlideOutMan& man);

    SVideoRequest& Video() { return m_video; }
    // The delay is kept divided by 25, as the video panel counts it down.
    void SetNextVideo(int videoId, int nextState, bool keyEnds, bool clickEnds, int delayMs, int speechId);

    // Where the panels say what they do (the program's trace); nothing without one.
    void SetTrace(std::function<void(const std::string&)> trace) { m_trace = std::move(trace); }
    void Trace(const std::string& line) const {
        if (m_trace) m_trace(line);
    }

private:
    SVideoRequest m_video;
    std::function<void(const std::string&)> m_trace;
};

// The application's managers as the panels use them; each does nothing without them.
namespace screens {
CApp* App();
CGameStateMan* GameStates();
void SetState(int state);
void SetRaceMode(int mode);
// Queues a message on the event manager.
void Post(int id);
// Takes the latched message of the id (true when there was one).
bool TakeLatched(int id);
// A help line through the help manager (false when it was not started).
bool SpeakHelp(int id, int priority);
int GetOption(int index);
void SetOption(int index, int value);
// Assignment values on offer (listed devices + 2), and each player's device.
int DeviceCount();
int GetControllerAssignment(int player);
void SetControllerAssignment(int player, int value);
// The program restarts itself (a new screen resolution); the help setting is kept over it.
void RequestRestart();
void SaveHelpState();
// This run is such a restart.
bool IsRestart();
// The display could not take the stored resolution and fell back to 640 x 480.
bool ResolutionFallback();
}  // namespace screens
