#pragma once
// The text, meter and slider controls of the panels: word-wrapped text boxes, a one-line text
// field with a caret, a level meter showing one of a run of pictures, and a horizontal slider.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"

class CBitmap;
namespace pf::text {
class Font;
}

// Lays out text in lines of at most lineLength characters: spaces separate words, a carriage
// return (13) forces a break, a word longer than a line ends the text there. Lines are joined by
// carriage returns. Empty when nothing fits. Characters are counted as the text is drawn: one a
// code point when the text reads as UTF-8, else one a byte (pf::text::IsUtf8).
std::string WrapText(const std::string& text, int lineLength);

// A text cut to fit one line of a box: at most lineLength characters (counted as WrapText
// counts them; 0 or less: any number) and, given a font and a width, at most that many pixels
// wide as the font draws it. A cut text ends in "..." (a line of 3 characters or fewer has no
// room for them), its blanks before the dots dropped. The cut falls between characters and
// keeps the text's reading: a UTF-8 text stays UTF-8, and a text read one character a byte is
// never cut into one that reads as UTF-8 (the cut then goes back further). Names are made
// UTF-8 where they are read (pf::text::TextAsUtf8), so that the second rule is a safeguard. A
// text that fits is left as it is.
std::string FitText(const std::string& text, int lineLength, const pf::text::Font* font = nullptr,
                    int width = 0);

// The end of a text that fits a width in a font, for a field typed into at its end: the text
// as it is when it fits (or when there is no font or width), else "..." and the most characters
// of its end that fit after them, its blanks after the dots dropped. The cut falls between
// characters as the text reads. The result is UTF-8 (pf::text::TextAsUtf8), so that a cut can
// never change how the rest reads.
std::string FitTextEnd(const std::string& text, const pf::text::Font* font, int width);

// Draws text into the panel overlay's first part that wholly holds the box (picture
// coordinates), with the three-pass halo of the panels; false when no part holds it.
bool DrawPanelText(COverlay* overlay, const pf::text::Font* font, int left, int top, int right, int bottom,
                   const std::string& text, uint32_t colour, uint32_t background, unsigned format,
                   bool erase);

class CTextBoxControl : public CControl {
public:
    CTextBoxControl(CSlideOut* owner, int index);
    ~CTextBoxControl() override;

    bool OnClick(int x, int y) override;
    bool OnMouseMove(int, int) override { return true; }
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnChar(int) override { return true; }
    bool Highlight() override;
    bool Unhighlight() override { return DropHover(); }
    bool SetNormal() override { return DropHover(); }
    bool SetHighlighted() override { return DropHover(); }
    bool Disable() override { return DropHover(); }
    bool Enable() override { return DropHover(); }
    bool Draw(bool erase) override;
    void Tick() override {}
    void AnnounceHelpLine() override;

    bool SetText(int textId);
    bool SetTextString(const std::string& text);
    // One line, the text cut (FitText) to the box's line length and to its width in the box's
    // font, so that a long name shows its start and "..." rather than running out of the box.
    bool SetFittedText(const std::string& text);
    void ClearText();
    void SetColours(uint32_t text, uint32_t background) {
        m_colour = text;
        m_background = background;
    }
    void SetCentred(bool on) { m_centred = on; }
    // The laid-out text (lines joined by carriage returns); empty when there is none.
    const std::string& GetLaidOutText() const { return m_text; }
    bool HasText() const { return m_hasText; }
    int GetFontIndex() const { return m_fontIndex; }
    int GetLineLength() const { return m_lineLength; }

private:
    // Any change of state but the pointer over the box ends the hover.
    bool DropHover() {
        m_hover = false;
        return true;
    }

    bool m_hover = false;
    int m_fontIndex = 0;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    uint32_t m_colour = 0xFFFFFF, m_background = 0;
    std::string m_text;
    bool m_hasText = false;
    int m_lineLength = 40;
    bool m_centred = false;
};

class CDummyControl : public CTextBoxControl {
public:
    using CTextBoxControl::CTextBoxControl;
    bool Draw(bool) override { return true; }
};

class CTextEditControl : public CControl {
public:
    CTextEditControl(CSlideOut* owner, int index);

    bool OnClick(int x, int y) override;
    bool OnMouseMove(int, int) override { return false; }
    bool OnMouseEnter() override {
        m_pointerOutside = 0;
        return true;
    }
    bool OnMouseLeave() override;
    bool OnChar(int character) override;
    bool Highlight() override;
    bool Unhighlight() override;
    bool SetNormal() override { return true; }
    bool SetHighlighted() override { return true; }
    bool Disable() override { return true; }
    bool Enable() override { return true; }
    bool Draw(bool erase) override;
    void Tick() override;
    void AnnounceHelpLine() override;

    // Keeps at most the maximum length of characters; a longer text shows cut, ending in "...".
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    void SetFocus(bool on);
    bool IsFocused() const { return m_focused; }
    int GetMaxLength() const { return m_maxLength; }
    int GetFontIndex() const { return m_fontIndex; }
    // The string the last draw showed (UTF-8, with the caret when it was on). It fits the box:
    // a text too wide shows its start and "...", or, while it is typed into, "..." and its end
    // with the caret after it, so that the letters typed last stay in sight.
    const std::string& GetShownText() const { return m_shown; }

private:
    bool PointerOver() const;
    std::string FittedText(bool caret) const;

    std::string m_text;
    bool m_changed = false;
    // SetText was given more characters than the field holds: it shows that the name goes on.
    bool m_cut = false;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    int m_maxLength = 10;
    bool m_caretEnabled = false;
    bool m_caretPhase = false;
    uint32_t m_normalText = 0xFFFFFF, m_normalBack = 0, m_focusBack = 0, m_focusText = 0xFFFFFF;
    uint32_t m_text_colour = 0xFFFFFF, m_back_colour = 0;
    bool m_focused = false;
    int m_fontIndex = 0;
    int m_pointerOutside = 1;
    std::string m_shown;
};

class CPowerMeter : public CControl {
public:
    CPowerMeter(CSlideOut* owner, int index);
    ~CPowerMeter() override;

    bool OnClick(int, int) override { return false; }
    bool OnMouseMove(int, int) override { return false; }
    bool OnMouseEnter() override { return false; }
    bool OnMouseLeave() override { return false; }
    bool OnChar(int) override { return false; }
    bool Highlight() override { return true; }
    bool Unhighlight() override { return true; }
    bool SetNormal() override { return true; }
    bool SetHighlighted() override { return true; }
    bool Disable() override { return true; }
    bool Enable() override { return true; }
    bool Draw(bool erase) override;
    void Tick() override {}

    void SetLevel(int level);
    int GetLevel() const { return m_level; }
    int GetPictureCount() const { return static_cast<int>(m_pictures.size()); }
    // The picture the meter shows now, or null (level out of range, picture missing).
    CBitmap* GetShownPicture() const;

    static constexpr int kMaxPictures = 64;

private:
    std::vector<std::unique_ptr<CBitmap>> m_pictures;
    int m_level = 3;
};

class CSliderBar : public CControl {
public:
    CSliderBar(CSlideOut* owner, int index, int sliderNumber);
    ~CSliderBar() override;

    bool OnClick(int x, int y) override;
    bool OnMouseDown(int x, int y) override;
    bool OnMouseUp(int x, int y) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseEnter() override { return false; }
    bool OnMouseLeave() override { return false; }
    bool OnChar(int) override { return false; }
    bool Highlight() override { return true; }
    bool Unhighlight() override { return true; }
    bool SetNormal() override { return true; }
    bool SetHighlighted() override { return true; }
    bool Disable() override { return true; }
    bool Enable() override { return true; }
    bool Draw(bool erase) override;
    // The knob is lit only while the pointer is on the slider: nothing else redraws it when the
    // pointer leaves (after a drag, say), so the tick does.
    void Tick() override;
    void AnnounceHelpLine() override;

    int GetValue() const { return m_value; }
    void SetValue(int value) { m_value = value; }
    bool IsDragging() const { return m_dragging; }
    bool IsKnobLit() const { return m_knobLit; }
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    // Where the knob is drawn (picture coordinates).
    int KnobX() const;

private:
    int Span() const;
    void SetFromOffset(int d);

    int m_minimum = 0, m_maximum = 0, m_value = 0;
    // Kept with the control's record; every slider of the game moves by whole units.
    [[maybe_unused]] int m_step = 1;
    std::unique_ptr<CBitmap> m_track, m_knob, m_knobHover;
    bool m_knobLit = false;  // the lit knob is the one drawn
    bool PointerOver() const;
    // The panel's pixels under the track, taken at the first draw: every draw puts them back
    // first, so that the knob's earlier places do not show through the track's keyed parts.
    std::unique_ptr<CBitmap> m_background;
    bool m_backgroundSaved = false;
    bool m_dragging = false;
};
