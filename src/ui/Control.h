#pragma once
// The controls of a slide-out panel. A control knows its panel and its index in the panel's
// data, reads its geometry and looks from that data by index, draws into the panel's overlay and
// tells the panel (CSlideOut::OnControl) when it is clicked. Coordinates are those of the
// panel's picture.
#include <cstdint>
#include <memory>

class CBitmap;
class CSlideOut;
class COverlay;

// A bitmap asset through the installed host, or null when it is missing or damaged.
std::unique_ptr<CBitmap> LoadUiBitmap(int id);

class CControl {
public:
    enum State { kDisabled = 0, kNormal = 1, kActive = 2 };
    enum Type { kPush = 0, kToggle = 1, kTextEdit = 2, kMeter = 3, kTextBox = 4, kSlider = 5, kDummy = 6 };

    CControl(CSlideOut* owner, int index);
    virtual ~CControl();
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    virtual bool OnClick(int x, int y) = 0;
    virtual bool OnMouseDown(int x, int y) {
        (void)x;
        (void)y;
        return false;
    }
    virtual bool OnMouseUp(int x, int y) {
        (void)x;
        (void)y;
        return false;
    }
    virtual bool OnMouseMove(int x, int y) = 0;
    virtual bool OnMouseEnter() = 0;
    virtual bool OnMouseLeave() = 0;
    virtual bool OnChar(int character) = 0;
    virtual bool Highlight() = 0;
    virtual bool Unhighlight() = 0;
    virtual bool SetNormal() = 0;
    virtual bool SetHighlighted() = 0;
    virtual bool Disable() = 0;
    virtual bool Enable() = 0;
    virtual bool Draw(bool flag) = 0;
    virtual void Tick() = 0;
    // Tells the help manager the control's help line while the pointer rests on it. The panel in
    // front asks its control under the pointer in every update, not only on its tick: a panel of
    // n controls ticks each one every n-th update, and with more controls than the help
    // manager's check window (some 20 updates) a resting pointer's line went unannounced for a
    // whole window, was forgotten and was spoken again, every few seconds.
    virtual void AnnounceHelpLine() {}

    // Hot zone when there is one, else the box; right and bottom edges included.
    bool HitTest(int x, int y) const;
    bool SetClickSound();
    void SetClickSoundId(int id) { m_clickSound = id; }
    int GetClickSound() const { return m_clickSound; }
    CSlideOut* GetOwner() const { return m_owner; }
    int GetIndex() const { return m_index; }
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    int GetType() const { return m_type; }
    void SetType(int type) { m_type = type; }
    int GetHelpSpeech() const { return m_helpSpeech; }
    void SetHelpSpeech(int id) { m_helpSpeech = id; }
    void SetSize(int w, int h) {
        m_width = w;
        m_height = h;
    }
    void MoveTo(int x, int y) {
        m_x = x;
        m_y = y;
    }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetActiveX() const { return m_activeX; }
    int GetActiveY() const { return m_activeY; }
    int GetNormalX() const { return m_normalX; }
    int GetNormalY() const { return m_normalY; }

protected:
    // A data value of this control (element = control index), or fallback.
    int32_t ReadInt(int dataId, int32_t fallback) const;
    COverlay* PanelOverlay() const;
    bool PanelActive() const;
    void PlaySound(int id) const;

    int m_width = 0, m_height = 0;
    int m_x = 0, m_y = 0;
    int m_activeX = 0, m_activeY = 0;
    int m_normalX = 0, m_normalY = 0;
    int m_hot[4] = {-1, -1, -1, -1};
    int m_type = -1;
    int m_index;
    CSlideOut* m_owner;
    int m_state = kDisabled;
    int m_clickSound = 0;
    int m_helpSpeech = -1;
};

class CPushButton : public CControl {
public:
    CPushButton(CSlideOut* owner, int index);
    ~CPushButton() override;

    bool OnClick(int x, int y) override;
    bool OnMouseMove(int, int) override { return false; }
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnChar(int) override { return false; }
    bool Highlight() override;
    bool Unhighlight() override;
    bool SetNormal() override;
    bool SetHighlighted() override;
    bool Disable() override;
    bool Enable() override;
    bool Draw(bool skipRestore) override;
    void Tick() override;
    void AnnounceHelpLine() override;

    void LoadPictures();
    void SetActiveBitmap(int id);
    void SetNormalBitmap(int id);
    void SetPressBitmap1(int id);
    void SetPressBitmap2(int id);
    void SetIcon(int id, int dx, int dy);
    void PlayClickSound();
    int GetPressPhase() const { return m_phase; }
    void SetEraseWhenDisabled(bool on) { m_eraseWhenDisabled = on; }

protected:
    bool ChangeState(int state, bool toActivePosition);

    std::unique_ptr<CBitmap> m_active, m_normal, m_pressed, m_hover, m_background, m_icon;
    int m_lastX = -1, m_lastY = -1;
    bool m_backgroundSaved = false;
    int m_phase = 0;  // 0 idle, 1 pressed, 2 hover (toggle: 0 off, 1 on, 2 hover)
    int m_phaseBefore = 0;
    int m_pressTime = 1;
    int m_countdown = 0;
    int m_iconX = 0, m_iconY = 0;
    bool m_eraseWhenDisabled = true;
};

class CToggleButton : public CPushButton {
public:
    CToggleButton(CSlideOut* owner, int index);
    bool OnClick(int x, int y) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    void Tick() override {}
    void AnnounceHelpLine() override;
    void SetChecked(bool on);
    bool IsOn() const { return m_phase == 1; }

private:
    int m_latched = 0;
};
