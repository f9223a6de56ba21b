#pragma once
// The driver information panel: one character with its video, name, picture and biography. It
// works in two modes: information on a pre-race pod's character (back and OK return to the
// pods), and a human player's choice of character before the workshop, where the portrait
// button cycles through the four player characters.
#include <memory>

#include "screens/DriverPanelHost.h"
#include "ui/SlideOut.h"

class CDriverInfoSlideOut : public CSlideOut {
public:
    static constexpr int kNone = -2;
    static constexpr int kVideoWidth = 240;
    static constexpr int kVideoHeight = 320;
    static constexpr int kSpeechDelayMs = 3500;
    static constexpr int kChooseSpeech = 57419;
    static constexpr int kPortraitHelp = 57403;

    CDriverInfoSlideOut(int dataId, CSlideOutMan* manager, bool hasHelpPanel);
    ~CDriverInfoSlideOut() override;

    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnControl(int index) override;
    void InitControls() override {}

    void ShowCharacter(int character);
    int GetCharacter() const { return m_character; }
    bool IsChooseMode() const { return m_chooseMode; }
    int GetPlayer() const { return m_player; }
    bool HasVideo() const { return m_video != nullptr; }

    static int VideoOfCharacter(int character);
    static int BiographyOfCharacter(int character);

private:
    void ReadContext();
    void StartVideo();
    void StopVideo();
    void DrawVideoFrame();
    int NextSelectable(int c) const;

    int m_character = kNone;
    bool m_chooseMode = false;
    int m_selectable = 0;
    int m_player = 0;
    std::unique_ptr<CPanelVideo> m_video;
    // A video that could not be started is not asked for again until the panel shows anew.
    bool m_videoFailed = false;
    int m_elapsed = 0;
    bool m_spoken = false;
    int m_stateOnEntry = -1;
    bool m_printLookSet = false;
};
