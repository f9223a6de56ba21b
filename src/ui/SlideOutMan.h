#pragma once
// The slide-out manager owns the nineteen panels, picks each one's data by screen mode, shows one
// panel at a time (with a few fixed pairings: 0 under 1 and 2, 3 under 4, anything under the
// message box 16), routes pointer, keyboard and wheel input to the current panel and turns a long
// press into one "held" call. The message box panel and the message box that asks through it
// live here too.
#include <functional>
#include <memory>
#include <vector>

#include "app/ManagerInterface.h"
#include "app/Message.h"
#include "ui/HelpPanel.h"
#include "ui/SlideOut.h"

class CSlideOutMan;

// A panel no installed factory makes (the interface's own tests and tools install none): its
// picture and controls, no handlers.
class CPanelSlideOut : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    void OnControl(int index) override { (void)index; }
    void InitControls() override { HighlightControls(); }
};

class CMessageBoxSlideOut : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    bool SlideIn(bool immediate) override;
    void SlideOut(bool immediate) override;
    void OnControl(int index) override;
    void InitControls() override {}
    // -1 no answer, 1 the first button (control 1), 0 the second (control 2).
    int GetResult() const { return m_result; }
    // Forgets an answer already read (a notice answered, the next one asked).
    void ResetResult() { m_result = -1; }

private:
    int m_result = -1;
};

class CSlideOutMan : public CManagerInterface {
public:
    static constexpr int kPanelCount = 19;
    static constexpr int kMessageBox = 16;
    static constexpr int kVideo = 17;
    static constexpr int kHeldUpdates = 35;
    enum { kHeldLeft = MOUSE_BUTTON_LEFT, kHeldRight = MOUSE_BUTTON_RIGHT, kHeldNone = 3 };

    // Makes the panel of an index; the screens install theirs, the rest get CPanelSlideOut.
    using PanelFactory =
        std::function<std::unique_ptr<CSlideOut>(int index, int dataId, CSlideOutMan* man, bool help)>;

    CSlideOutMan();
    ~CSlideOutMan() override;

    int StartManager() override { return Init(); }
    int StopManager() override { return Shutdown(); }
    int Init();
    int Shutdown();
    void SetPanelFactory(PanelFactory factory) { m_factory = std::move(factory); }

    // Makes the panel of an index; it is built (CSlideOut::Init) when first looked up.
    bool CreateSlideOut(int index);
    // Data id of a panel in the current screen mode; -1 for another mode or index.
    int GetDataId(int index) const;
    static int ValidateIndex(int index) { return index >= 0 && index < kPanelCount ? index : -1; }
    static bool HasHelpPanel(int index);
    // The panel of an index in the current screen mode, built on its first look-up.
    CSlideOut* FindSlideOut(int index) const;
    CSlideOut* GetSlideOut(int index) const { return FindSlideOut(ValidateIndex(index)); }
    CSlideOut* GetCurrentSlideOut() const { return m_current; }
    int GetCurrentIndex() const { return m_currentIndex; }
    int GetPreviousSlideOut() const { return m_previousIndex; }
    bool ShowSlideOut(int index);
    bool HideSlideOut(int index);
    void HideAll(bool immediate);
    bool SetCurrent(int index);
    bool SetSlideOut(int index);
    void Reshow();
    // True while Reshow hides and shows the panels again: they are not being left.
    bool IsReshowing() const { return m_reshowing; }
    void Update(int dt);

    void OnMouseButton(int x, int y, int button);
    void OnMouseMove(int x, int y);
    void OnMouseDown(int x, int y, int button);
    void OnMouseUp(int x, int y);
    void OnChar(int character);
    void OnMouseWheel(int delta);
    void RepeatHeldButton();

    // The message box shown now (one at a time, program-wide).
    bool IsBoxOpen() const { return m_boxOpen; }
    void SetBoxOpen(bool open) { m_boxOpen = open; }

    // The help panel the help-carrying panels share (made at start, before the panels).
    CHelpPanel* GetHelpPanel() const { return m_helpPanel.get(); }

    // The manager of the run, for the message boxes; null while none is started.
    static CSlideOutMan* Instance();

private:
    std::vector<std::unique_ptr<CSlideOut>> m_slideOuts;
    CSlideOut* m_current = nullptr;
    int m_heldButton = kHeldNone;
    int m_repeatCount = 0;
    int m_currentIndex = -1;
    int m_previousIndex = -1;
    bool m_started = false;
    bool m_boxOpen = false;
    bool m_reshowing = false;
    PanelFactory m_factory;
    std::unique_ptr<CHelpPanel> m_helpPanel;
};

// A question to the player through the message box panel: Show, then Poll every update.
class CZankMessageBox {
public:
    // The first button's looks reading "OK" (active; normal, pressed and hover follow), 640 x 480
    // and 800 x 600: a notice's one button closes the box, it answers no question.
    static constexpr int kNoticeButtonLooks[2] = {39753, 39703};

    // Button layout 0: first button active, second normal; 1: the reverse; 2: both active.
    CZankMessageBox(int firstTextId, int secondTextId, int layout);
    virtual ~CZankMessageBox();
    // False when there is no panel to show it with (no manager, or a screen mode without panels).
    bool Show();
    // -1 not shown, 0 no answer yet, 1 first button, 2 second button (an answer closes the box).
    int Poll();
    bool IsOpen() const { return m_open; }

private:
    bool m_open = false;
    int m_layout;
    int m_secondText;
    int m_firstText;
};
