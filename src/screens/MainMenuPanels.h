#pragma once
// The main menu (slide-out 7) and the play menu (slide-out 8). The main menu leads to the play
// menu, the track editor and the options, asks before quitting and, left alone for 30 seconds,
// starts the attract race; the play menu picks the race mode and leads on.
#include <memory>

#include "ui/SlideOutMan.h"

class CMainScreenSlideOut : public CSlideOut {
public:
    static constexpr int kIdleMs = 30000;
    static constexpr int kGreeting = 57110;
    enum Control { kPlay = 0, kTrackEditor = 1, kOptions = 2, kQuit = 3 };

    using CSlideOut::CSlideOut;
    ~CMainScreenSlideOut() override;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void Update(int dt) override;
    void OnChar(int character) override;
    bool OnMouseMove(int x, int y) override;
    void OnWheel(int delta) override;
    void OnControl(int index) override;
    bool OnMouseButton(int x, int y, int button) override;
    void InitControls() override {}

    int GetIdleTime() const { return m_idleMs; }
    bool IsQuitPending() const { return m_quitPending; }

private:
    std::unique_ptr<CZankMessageBox> m_quitBox;
    bool m_quitPending = false;
    bool m_greetingSpoken = false;
    bool m_layoutSpeechPlayed = false;
    int m_idleMs = 0;
};

class CMainScreen2SlideOut : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}
};
