#include "ui/TextControls.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "assets/Bitmap.h"
#include "platform/text.h"
#include "ui/HelpManager.h"
#include "ui/Overlay.h"
#include "ui/SlideOut.h"
#include "ui/UiHost.h"

namespace {

constexpr char kCR = 13;

// The four fonts exist as indexes 0..3; anything else draws nothing rather than reading past them.
const pf::text::Font* FontOf(int index) {
    if (index < 0 || index > 3) return nullptr;
    return UiHost().GetFont(index);
}

// Per channel: ((text | background) & channel) >> 1, kept within the channel.
uint32_t HaloColour(uint32_t text, uint32_t background) {
    const uint32_t both = text | background;
    uint32_t out = 0;
    for (uint32_t mask : {0x0000FFu, 0x00FF00u, 0xFF0000u}) out |= ((both & mask) >> 1) & mask;
    return out;
}

// The characters of a piece of a text: code points when the whole text reads as UTF-8, where
// a continuation byte adds none, else bytes.
int CharacterCount(std::string_view piece, bool utf8) {
    if (!utf8) return static_cast<int>(piece.size());
    return static_cast<int>(std::count_if(
        piece.begin(), piece.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Where the character after the first n of a text starts (its size when it has no more).
std::size_t CharacterEnd(std::string_view text, int n, bool utf8) {
    if (!utf8) return std::min(text.size(), static_cast<std::size_t>(std::max(n, 0)));
    std::size_t at = 0;
    for (int seen = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == n) break;
    return at;
}

}  // namespace

std::string FitText(const std::string& text, int lineLength, const pf::text::Font* font, int width) {
    constexpr std::string_view kMore = "...";
    const bool utf8 = pf::text::IsUtf8(text);
    const int characters = CharacterCount(text, utf8);
    const bool measured = font && width > 0;
    // Measured as the text reads: a start of a text read a byte a letter may read as UTF-8 on
    // its own, and be far narrower so, but the cut below never keeps such a start.
    const auto fits = [&](const std::string& shown) {
        if (lineLength > 0 && CharacterCount(shown, utf8) > lineLength) return false;
        return !measured ||
               pf::text::MeasureText(font, utf8 ? shown : pf::text::BytesAsUtf8(shown)).width <= width;
    };
    if (fits(text)) return text;
    const bool dots = lineLength <= 0 || lineLength > static_cast<int>(kMore.size());
    // The first n characters, and the dots when there is room for them.
    const auto shown = [&](int n) {
        std::string cut = text.substr(0, CharacterEnd(text, n, utf8));
        if (!dots) return cut;
        while (!cut.empty() && cut.back() == ' ') cut.pop_back();
        return cut + std::string(kMore);
    };
    // The most characters that fit: the count bounds them, the width is found by halving (a
    // longer start is never narrower).
    int low = 0, high = characters - 1;
    if (lineLength > 0)
        high = std::min(high, dots ? lineLength - static_cast<int>(kMore.size()) : lineLength);
    if (!fits(shown(0))) return std::string();  // not even the dots
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (fits(shown(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    std::string out = shown(low);
    // A text read a byte a character whose start happens to read as UTF-8 would show other
    // letters: the cut goes back until it reads as the text did.
    const auto readsAsUtf8 = [](const std::string& t) {
        return pf::text::IsUtf8(t) &&
               std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    while (!utf8 && low > 0 && readsAsUtf8(out)) out = shown(--low);
    return out;
}

std::string FitTextEnd(const std::string& text, const pf::text::Font* font, int width) {
    constexpr std::string_view kMore = "...";
    const std::string whole = pf::text::TextAsUtf8(text);
    const auto fits = [&](const std::string& shown) {
        return !font || width <= 0 || pf::text::MeasureText(font, shown).width <= width;
    };
    if (fits(whole)) return whole;
    // The dots and the text from its n-th character on.
    const auto shown = [&](int n) {
        std::string tail = whole.substr(CharacterEnd(whole, n, true));
        const std::size_t letters = tail.find_first_not_of(' ');
        tail.erase(0, letters == std::string::npos ? tail.size() : letters);
        return std::string(kMore) + tail;
    };
    const int characters = CharacterCount(whole, true);
    if (!fits(shown(characters))) return std::string();  // not even the dots
    // The fewest characters left out: a shorter end is never wider.
    int low = 1, high = characters;
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (fits(shown(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    return shown(low);
}

std::string WrapText(const std::string& text, int lineLength) {
    // Words and forced breaks, up to the terminating zero.
    struct Token {
        bool isBreak;
        std::string word;
    };
    std::vector<Token> tokens;
    const std::string_view shown(text.c_str());  // up to the terminating zero
    const bool utf8 = pf::text::IsUtf8(shown);
    std::string word;
    for (char c : shown) {
        if (c == ' ' || c == kCR) {
            if (!word.empty()) tokens.push_back({false, std::move(word)});
            word.clear();
            if (c == kCR) tokens.push_back({true, {}});
        } else {
            word += c;
        }
    }
    if (!word.empty()) tokens.push_back({false, std::move(word)});

    std::string out;
    int onLine = 0;
    for (const Token& t : tokens) {
        if (t.isBreak) {
            out += kCR;
            onLine = 0;
            continue;
        }
        const int len = CharacterCount(t.word, utf8);
        if (len > lineLength) break;
        if (len + onLine > lineLength && !out.empty()) {
            out.back() = kCR;
            onLine = 0;
        }
        out += t.word;
        out += ' ';
        onLine += len + 1;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

bool DrawPanelText(COverlay* overlay, const pf::text::Font* font, int left, int top, int right, int bottom,
                   const std::string& text, uint32_t colour, uint32_t background, unsigned format,
                   bool erase) {
    if (!overlay) return false;
    std::vector<COverlay*> parts;
    overlay->CollectParts(parts);
    for (COverlay* part : parts) {
        const int l = left - part->PictureX(), t = top - part->PictureY();
        const int r = right - part->PictureX(), b = bottom - part->PictureY();
        if (l < 0 || t < 0 || r > part->GetWidth() || b > part->GetHeight() || r < l || b < t) continue;
        if (erase) part->FillRect(background, {left, top, right, bottom});
        if (text.empty() || !font) return true;
        pf::Surface* surface = part->GetSurface();
        if (!surface || surface->Format().rgbBitCount != 16) return true;
        pf::SurfaceDesc desc;
        if (pf::Failed(surface->Lock(nullptr, &desc, pf::DDLOCK_WAIT, nullptr))) return true;
        pf::text::Target target;
        target.pixels = static_cast<uint16_t*>(desc.surface);
        target.pitchBytes = desc.pitch;
        target.width = static_cast<int>(desc.width);
        target.height = static_cast<int>(desc.height);
        target.redMask = static_cast<uint16_t>(desc.pixelFormat.rBitMask);
        target.greenMask = static_cast<uint16_t>(desc.pixelFormat.gBitMask);
        target.blueMask = static_cast<uint16_t>(desc.pixelFormat.bBitMask);
        // The panels' texts break lines with carriage returns.
        std::string lines = text;
        std::replace(lines.begin(), lines.end(), kCR, '\n');
        const uint32_t halo = HaloColour(colour, background);
        pf::text::DrawText(font, target, {l - 1, t, r - 1, b}, lines, halo, format, true, background);
        pf::text::DrawText(font, target, {l + 1, t, r + 1, b}, lines, halo, format, false);
        pf::text::DrawText(font, target, {l, t, r, b}, lines, colour, format, false);
        surface->Unlock(nullptr);
        surface->MarkChanged();
        return true;
    }
    return false;
}

// --- CTextBoxControl --------------------------------------------------------------------------

CTextBoxControl::CTextBoxControl(CSlideOut* owner, int index) : CControl(owner, index) {
    m_type = kTextBox;
    m_left = m_activeX;
    m_top = m_activeY;
    m_right = m_left + m_width;
    m_bottom = m_top + m_height;
    switch (ReadInt(120, 0)) {
    case 2: m_fontIndex = 2; break;
    case 3: m_fontIndex = 1; break;
    default: m_fontIndex = 0; break;
    }
    m_colour = static_cast<uint32_t>(ReadInt(122, 0xFFFFFF));
    m_background = static_cast<uint32_t>(ReadInt(123, 0));
    m_lineLength = ReadInt(137, 40);
    const int textId = ReadInt(138, -1);
    if (textId != -1) SetText(textId);
}

CTextBoxControl::~CTextBoxControl() = default;

bool CTextBoxControl::SetText(int textId) {
    ClearText();
    std::string text;
    if (textId == -1 || !UiHost().LoadText(textId, text)) return false;
    return SetTextString(text);
}

bool CTextBoxControl::SetTextString(const std::string& text) {
    m_text = WrapText(text, m_lineLength);
    m_hasText = !m_text.empty();
    return m_hasText;
}

bool CTextBoxControl::SetFittedText(const std::string& text) {
    // The halo passes draw a pixel either side of the letters.
    return SetTextString(FitText(text, m_lineLength, FontOf(m_fontIndex), m_right - m_left - 2));
}

void CTextBoxControl::ClearText() {
    const bool had = m_hasText;
    m_text.clear();
    m_hasText = false;
    if (had) Draw(true);
}

bool CTextBoxControl::OnClick(int x, int y) {
    if (x < m_left || x > m_left + m_width || y < m_top || y > m_top + m_height) return false;
    if (m_owner) m_owner->OnControl(m_index);
    return true;
}

bool CTextBoxControl::OnMouseEnter() {
    if (m_hover) return false;
    m_hover = true;
    return true;
}

// The box's line is forgotten as the pointer leaves, or it would still be spoken after the
// pointer has moved away.
static void ClearHelpLine(int id) {
    if (id != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->ClearHoverItem(id);
}

bool CTextBoxControl::OnMouseLeave() {
    ClearHelpLine(m_helpSpeech);
    if (!m_hover) return false;
    m_hover = false;
    return true;
}

void CTextBoxControl::AnnounceHelpLine() {
    if (m_hover && m_helpSpeech != -1)
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(m_helpSpeech);
}

bool CTextBoxControl::Highlight() {
    m_hover = false;
    Draw(true);
    return true;
}

bool CTextBoxControl::Draw(bool erase) {
    const unsigned format = m_centred ? 5u : 4u;
    return DrawPanelText(m_owner ? m_owner->GetOverlay() : nullptr, FontOf(m_fontIndex), m_left, m_top,
                         m_right, m_bottom, m_hasText ? m_text : std::string(), m_colour, m_background,
                         format, erase);
}

// --- CTextEditControl -------------------------------------------------------------------------

CTextEditControl::CTextEditControl(CSlideOut* owner, int index) : CControl(owner, index) {
    m_type = kTextEdit;
    m_state = kNormal;
    m_left = m_activeX;
    m_top = m_activeY;
    m_right = m_left + m_width;
    m_bottom = m_top + m_height;
}

bool CTextEditControl::Highlight() {
    if (m_state == kActive) return false;
    m_normalText = static_cast<uint32_t>(ReadInt(122, 0xFFFFFF));
    m_normalBack = static_cast<uint32_t>(ReadInt(123, 0));
    m_focusText = static_cast<uint32_t>(ReadInt(125, 0xFFFFFF));
    m_focusBack = static_cast<uint32_t>(ReadInt(126, 0));
    m_text_colour = m_normalText;
    m_back_colour = m_normalBack;
    m_maxLength = ReadInt(121, 0);
    if (m_maxLength <= 0) m_maxLength = 10;
    // Style 2 asked for a fifth font of four: the text box's style 2 font is the one meant.
    m_fontIndex = ReadInt(120, 1) == 2 ? 2 : 0;
    m_caretEnabled = ReadInt(119, 0) == 1;
    m_state = kActive;
    return true;
}

bool CTextEditControl::Unhighlight() {
    m_state = kNormal;
    return true;
}

bool CTextEditControl::OnChar(int character) {
    if (m_state == kNormal || m_state == kDisabled) return false;
    bool changed = false;
    if (character == 8) {
        if (!m_text.empty()) {
            // The last character as the text reads: half a letter of a UTF-8 name would make
            // the whole name read one byte a letter.
            const bool utf8 = pf::text::IsUtf8(m_text);
            m_text.erase(CharacterEnd(m_text, CharacterCount(m_text, utf8) - 1, utf8));
            changed = true;
        }
    } else if (static_cast<int>(m_text.size()) < m_maxLength) {
        m_text += static_cast<char>(character);
        changed = true;
    }
    if (changed) {
        m_cut = false;  // what the field holds is the player's name now
        PlaySound(m_clickSound);
        // The panel ticks one control per update: waiting for this field's turn showed the
        // letters only some updates later. The key is drawn now, with the caret after it.
        m_caretPhase = false;
        Draw(true);
    }
    m_changed = true;
    return true;
}

void CTextEditControl::SetText(const std::string& text) {
    // Cut between characters as the text reads, or a UTF-8 name would no longer read as one.
    const bool utf8 = pf::text::IsUtf8(text);
    m_text = text.substr(0, CharacterEnd(text, std::max(m_maxLength, 0), utf8));
    m_cut = m_text.size() < text.size();
    Draw(true);
}

void CTextEditControl::SetFocus(bool on) {
    if (on && !m_focused) {
        m_text_colour = m_focusText;
        m_back_colour = m_focusBack;
        Draw(true);
        m_focused = true;
    } else if (!on && m_focused) {
        m_text_colour = m_normalText;
        m_back_colour = m_normalBack;
        m_focused = false;
        Draw(true);
    }
}

void CTextEditControl::Tick() {
    if (m_state == kActive && (m_changed || m_caretEnabled)) {
        Draw(true);
        m_changed = false;
    }
}

bool CTextEditControl::OnMouseLeave() {
    ClearHelpLine(m_helpSpeech);
    m_pointerOutside = 1;
    return true;
}

bool CTextEditControl::PointerOver() const {
    if (!m_owner) return false;
    const int px = UiHost().GetMouseX() - m_owner->GetX(), py = UiHost().GetMouseY() - m_owner->GetY();
    return px >= m_left && px <= m_left + m_width && py >= m_top && py <= m_top + m_height;
}

// The field is a box, not a button: the pointer over it is what announces its help line.
void CTextEditControl::AnnounceHelpLine() {
    if (m_helpSpeech != -1 && PointerOver())
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(m_helpSpeech);
}

bool CTextEditControl::OnClick(int x, int y) {
    if (x < m_left || x > m_left + m_width || y < m_top || y > m_top + m_height) return false;
    if (m_owner) m_owner->OnControl(m_index);
    return true;
}

std::string CTextEditControl::FittedText(bool caret) const {
    const pf::text::Font* font = FontOf(m_fontIndex);
    // The text's rectangle starts 4 pixels in; the halo takes a pixel either side of the letters.
    int room = m_right - m_left - 4 - 2;
    // The caret only where typing goes in: a field that takes none shows its text alone. Its
    // room is kept while it blinks off, so that the text stands still.
    const bool typing = m_caretEnabled && m_state == kActive;
    if (typing && font) room -= pf::text::MeasureText(font, "_").width;
    std::string shown;
    if (m_cut) {
        // A name longer than the field: its start, and the dots where it goes on.
        std::string start = m_text;
        while (!start.empty() && start.back() == ' ') start.pop_back();
        shown = FitText(pf::text::TextAsUtf8(start) + "...", 0, font, room);
    } else if (typing) {
        shown = FitTextEnd(m_text, font, room);  // the letters by the caret
    } else {
        shown = FitText(pf::text::TextAsUtf8(m_text), 0, font, room);
    }
    if (typing && caret) shown += '_';
    return shown;
}

bool CTextEditControl::Draw(bool erase) {
    m_shown = FittedText(!m_caretPhase);
    m_caretPhase = !m_caretPhase;
    const unsigned format = pf::text::kVCenter | pf::text::kSingleLine;
    return DrawPanelText(m_owner ? m_owner->GetOverlay() : nullptr, FontOf(m_fontIndex), m_left + 4,
                         m_top - 2, m_right, m_bottom - 2, m_shown, m_text_colour, m_back_colour, format,
                         erase);
}

// --- CPowerMeter ------------------------------------------------------------------------------

CPowerMeter::CPowerMeter(CSlideOut* owner, int index) : CControl(owner, index) {
    m_type = kMeter;
    const int count = std::clamp(ReadInt(129, 0), 0, kMaxPictures);
    const int first = ReadInt(136, 0);
    for (int i = 0; i < count; ++i) m_pictures.push_back(first > 0 ? LoadUiBitmap(first + i) : nullptr);
}

CPowerMeter::~CPowerMeter() = default;

void CPowerMeter::SetLevel(int level) {
    m_level = level;
    Draw(false);
}

CBitmap* CPowerMeter::GetShownPicture() const {
    if (m_level < 0 || m_level >= static_cast<int>(m_pictures.size())) return nullptr;
    return m_pictures[static_cast<size_t>(m_level)].get();
}

bool CPowerMeter::Draw(bool) {
    CBitmap* picture = GetShownPicture();
    if (!PanelActive() || !picture || !m_owner->GetOverlay()) return true;
    m_owner->GetOverlay()->BlitInto(m_x, m_y, picture->GetSurface(), true);
    return true;
}

// --- CSliderBar -------------------------------------------------------------------------------

CSliderBar::CSliderBar(CSlideOut* owner, int index, int sliderNumber) : CControl(owner, index) {
    m_type = kSlider;
    float v[3] = {0, 0, 0};
    if (m_owner && UiHost().GetDataVector(m_owner->GetId(), 99, v, sliderNumber)) {
        m_minimum = static_cast<int>(v[0]);
        m_maximum = static_cast<int>(v[1]);
        m_value = static_cast<int>(v[2]);
    }
    m_track = LoadUiBitmap(ReadInt(108, 0));
    m_knob = LoadUiBitmap(ReadInt(110, 0));
    m_knobHover = LoadUiBitmap(ReadInt(111, 0));
    // The slider is as large as its track; without one it keeps the data's size.
    if (m_track) {
        SetSize(m_track->GetWidth(), m_track->GetHeight());
        m_background = LoadUiBitmap(m_track->GetImageId());
    }
}

CSliderBar::~CSliderBar() = default;

int CSliderBar::Span() const {
    const int track = m_track ? m_track->GetWidth() : m_width;
    const int knob = m_knob ? m_knob->GetWidth() : 0;
    return track - knob;
}

int CSliderBar::KnobX() const {
    const int range = m_maximum - m_minimum;
    if (range == 0) return m_x;
    return m_x + static_cast<int>(static_cast<int64_t>(m_value - m_minimum) * Span() / range);
}

// A knob as wide as its track (or no pictures at all) cannot move: the value stays.
void CSliderBar::SetFromOffset(int d) {
    const int span = Span();
    if (span <= 0) return;
    int p = static_cast<int>(static_cast<int64_t>(d) * 100 / span);
    p = std::min(p, 100);
    const int64_t range = std::llabs(static_cast<int64_t>(m_maximum) - m_minimum);
    m_value = static_cast<int>((p < 0 ? 0 : p * range) / 100 + m_minimum);
}

bool CSliderBar::OnClick(int x, int y) {
    if (HitTest(x, y)) {
        SetFromOffset(x - m_x);
        Draw(false);
    }
    return false;
}

bool CSliderBar::OnMouseDown(int x, int y) {
    if (!HitTest(x, y)) return false;
    m_dragging = true;
    OnMouseMove(x, y);
    return false;
}

bool CSliderBar::OnMouseUp(int, int) {
    m_dragging = false;
    return false;
}

bool CSliderBar::OnMouseMove(int x, int) {
    if (!m_dragging) return false;
    SetFromOffset(std::clamp(x - m_x, 0, std::max(Span(), 0)));
    Draw(false);
    return false;
}

bool CSliderBar::Draw(bool) {
    if (!PanelActive() || !m_owner->GetOverlay()) return true;
    COverlay* overlay = m_owner->GetOverlay();
    if (m_background) {
        if (m_backgroundSaved)
            overlay->BlitInto(m_x, m_y, m_background->GetSurface(), false);
        else
            m_backgroundSaved = overlay->BlitFrom(m_x, m_y, m_background->GetSurface());
    }
    if (m_track) overlay->BlitInto(m_x, m_y, m_track->GetSurface(), true);
    CBitmap* knob = (PointerOver() && m_knobHover) ? m_knobHover.get() : m_knob.get();
    m_knobLit = knob && knob == m_knobHover.get();
    if (knob) overlay->BlitInto(KnobX(), m_y, knob->GetSurface(), true);
    return true;
}

bool CSliderBar::PointerOver() const {
    // Pointer tests use panel-picture coordinates, like the clicks and moves the panel passes on.
    const int px = UiHost().GetMouseX() - m_owner->GetX(), py = UiHost().GetMouseY() - m_owner->GetY();
    return HitTest(px, py);
}

void CSliderBar::Tick() {
    const bool over = PointerOver();
    if (m_knobLit && !over) Draw(false);
}

// A slider has no hover phase: the pointer over it is what announces its help line.
void CSliderBar::AnnounceHelpLine() {
    if (m_helpSpeech != -1 && PointerOver())
        if (CHelpManager* help = CHelpManager::Instance()) help->SetHoverItem(m_helpSpeech);
}
