#include <gtest/gtest.h>

#include "assets/Bitmap.h"
#include "platform/text.h"
#include "ui/SlideOutMan.h"
#include "ui/TextControls.h"

#include "PanelData.h"

using namespace uitest;

namespace {

constexpr int kPanel = 700;

// A panel that records which controls told it they were clicked.
class RecordingPanel : public CSlideOut {
public:
    using CSlideOut::CSlideOut;
    std::vector<int> clicked;
    void OnControl(int index) override { clicked.push_back(index); }
    void InitControls() override {}
};

struct Controls : UiTest {
    std::unique_ptr<RecordingPanel> panel;
    void Make(const std::vector<ControlSpec>& controls) {
        DefinePanel(host, kPanel, 200, 100, -200, controls);
        panel = std::make_unique<RecordingPanel>(kPanel, nullptr, false);
        panel->Init();
        panel->SlideIn(true);
    }
    // A panel holding one slider at (x, y) whose range and value come from the panel data: the
    // track picture (11) trackW wide, black or see-through (keyed), the white knob picture (12)
    // knobW wide; a width of 0 leaves that picture out.
    CSliderBar* MakeSlider(int x, int y, int trackW, int knobW, float min, float max, float value,
                           bool keyedTrack = false) {
        host.assets.erase(11);
        host.assets.erase(12);
        if (trackW)
            host.assets[11] = keyedTrack ? FlatTGA(trackW, 10, 255, 0, 255) : FlatTGA(trackW, 10, 0, 0, 0);
        if (knobW) host.assets[12] = FlatTGA(knobW, 10, 255, 255, 255);
        Make({{CControl::kSlider, x, y, 0, 0, trackW ? 11 : 0, 0, knobW ? 12 : 0, 0}});
        host.SetVector(kPanel, 99, min, max, value, 0);
        panel->Release();
        panel->Init();
        return dynamic_cast<CSliderBar*>(panel->GetControl(0));
    }
};

// A text laid out in lines of a length, and what must come of it.
struct TextCase {
    const char* name;
    std::string text;
    int length;
    std::string expected;
};

}  // namespace

TEST(WordWrap, LaysOutWordsAndForcedBreaks) {
    const std::string cr(1, '\r');
    const TextCase cases[] = {
        {"wraps at the line length", "aaaa bbbb c", 10, "aaaa bbbb" + cr + "c"},
        {"spaces between words drop", "a   b", 10, "a b"},
        {"carriage return breaks", "ab" + cr + "cd", 10, "ab " + cr + "cd"},
        {"break at the start of a line", cr + "ab", 10, cr + "ab"},
        {"a word longer than a line ends the text", "ab toolongword cd", 5, "ab"},
        {"nothing fits", "toolongword", 5, ""},
        {"text stops at a zero", std::string("ab\0cd", 5), 10, "ab"},
        {"line feed belongs to a word", "a\nb c", 3, "a\nb" + cr + "c"},
        // Two-byte letters count one each in a UTF-8 text, one a byte in any other.
        {"UTF-8 letters count one each", "\xD0\x94\xD0\x94\xD0\x94 ab", 6, "\xD0\x94\xD0\x94\xD0\x94 ab"},
        {"Latin-1 letters count one each", "\xE9\xE9\xE9 ab", 6, "\xE9\xE9\xE9 ab"},
        {"one stray byte makes every byte count", "\xD0\x94\xD0\x94\xD0\x94 \xE9", 4, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapText(c.text, c.length), c.expected);
    }
}

// A text longer than its line is cut by characters to leave room for "...": never inside a
// UTF-8 sequence, so that a cut name still reads as UTF-8 and does not turn to one character a
// byte; and a cut text still lays out on its one line.
TEST(WordWrap, ALongTextIsCutByCharactersToFitItsLine) {
    const std::string d = "\xD0\x94", e = "\xE6\x97\xA5";  // a Cyrillic and a CJK letter
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const TextCase cases[] = {
        {"a text that fits stays whole", "city ring", 9, "city ring"},
        {"ASCII is cut and ends in dots", "abcdefghij", 8, "abcde..."},
        {"blanks before the dots go", "abcd efghij", 8, "abcd..."},
        {"Cyrillic is cut between letters", times(d, 10), 8, times(d, 5) + "..."},
        {"a UTF-8 text that fits in characters is whole", times(d, 8), 8, times(d, 8)},
        {"three-byte letters", times(e, 6) + "x", 6, times(e, 3) + "..."},
        {"Latin-1 counts a byte a letter", std::string(10, '\xE9'), 8, std::string(5, '\xE9') + "..."},
        {"no room for dots: the letters that fit", times(d, 5), 2, times(d, 2)},
        // Read a byte a letter, "\xC3\xA9\xC3\xA9..." would read as two UTF-8 letters: the cut
        // goes back one, to a start that still reads a byte a letter.
        {"a Latin-1 cut never reads as UTF-8", "\xC3\xA9\xC3\xA9xyz\xFF", 7, "\xC3\xA9\xC3..."},
        {"no line length: as it is", times(d, 5), 0, times(d, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = FitText(c.text, c.length);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_EQ(pf::text::IsUtf8(fitted), pf::text::IsUtf8(c.text)) << "read as the text was";
        if (c.length > 0) {
            EXPECT_EQ(WrapText(fitted, c.length), fitted) << "one line, whole";
        }
    }
}

TEST_F(Controls, PushButtonClickNeedsTheActiveStateAndOnePressAtATime) {
    host.assets[1] = FlatTGA(20, 10, 255, 0, 0);  // pressed picture: the button's size
    Make({{CControl::kPush, 10, 10, 0, 0, 1, 1, 1, 0}});
    auto* b = dynamic_cast<CPushButton*>(panel->GetControl(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 20);
    EXPECT_FALSE(b->OnClick(15, 15));  // normal state
    b->Highlight();
    b->SetClickSound();
    EXPECT_TRUE(b->OnClick(30, 20));  // right and bottom edges included
    EXPECT_EQ(panel->clicked, std::vector<int>{0});
    EXPECT_EQ(host.sounds, std::vector<int>{50100});
    EXPECT_EQ(host.presents, 1);
    EXPECT_FALSE(b->OnClick(15, 15));  // still pressed
    b->Tick();                         // press time 1
    EXPECT_EQ(b->GetPressPhase(), 0);
    EXPECT_TRUE(b->OnClick(15, 15));
    EXPECT_FALSE(b->OnClick(31, 15));
    // The pressed picture is in the panel's overlay now.
    EXPECT_EQ(PixelOf(panel->GetOverlay()->GetSurface(), 12, 12), Rgb565(255, 0, 0));
}

TEST_F(Controls, ToggleFlipsAndKeepsItsValueWhileHovered) {
    Make({{CControl::kToggle, 0, 0, 10, 10}});
    auto* t = dynamic_cast<CToggleButton*>(panel->GetControl(0));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->OnClick(5, 5));
    EXPECT_TRUE(t->IsOn());
    EXPECT_TRUE(t->OnMouseEnter());
    EXPECT_TRUE(t->OnClick(5, 5));  // latched on: turns off
    EXPECT_FALSE(t->IsOn());
    EXPECT_TRUE(t->OnClick(5, 5));
    EXPECT_TRUE(t->IsOn());
}

TEST_F(Controls, TextFieldEditing) {
    Make({{CControl::kTextEdit, 10, 10, 80, 16}});
    host.SetInt(kPanel, 121, 0, 0);  // max length 0 means 10
    auto* f = dynamic_cast<CTextEditControl*>(panel->GetControl(0));
    ASSERT_NE(f, nullptr);
    f->SetClickSound();
    EXPECT_FALSE(f->OnChar('a'));  // inert until highlighted
    EXPECT_TRUE(f->Highlight());
    EXPECT_FALSE(f->Highlight());
    EXPECT_TRUE(f->OnChar(8));  // backspace on empty: no change, no sound
    EXPECT_TRUE(host.sounds.empty());
    for (char c : std::string("abcdefghijkl")) EXPECT_TRUE(f->OnChar(c));
    EXPECT_EQ(f->GetText(), "abcdefghij");
    EXPECT_EQ(host.sounds.size(), 10u);
    EXPECT_TRUE(f->OnChar(8));
    EXPECT_EQ(f->GetText(), "abcdefghi");
    // Backspace takes a whole letter of a UTF-8 name, which still reads as one.
    f->SetText("\xD0\x94\xD0\xBE\xD0\xBC");
    EXPECT_TRUE(f->OnChar(8));
    EXPECT_EQ(f->GetText(), "\xD0\x94\xD0\xBE");
    f->Unhighlight();
    EXPECT_FALSE(f->OnChar('z'));
}

// A key shows in the field in the update it was typed in. The panel ticks one control per
// update, so a field among others waited for its own turn, and the letters came with the caret's
// next blink.
TEST_F(Controls, ATypedKeyShowsInTheFieldAtOnce) {
    pf::text::Font* font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    ASSERT_NE(font, nullptr);
    host.font = font;
    constexpr int kLeft = 10, kTop = 10, kWidth = 120, kHeight = 24;
    struct Case {
        const char* name;
        const char* before;
        int key;
        bool letterShown;
    };
    const Case cases[] = {
        {"a letter typed", "", 'W', true},
        {"a letter rubbed out", "W", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field and four boxes: the field ticks every fifth update.
        Make({{CControl::kTextEdit, kLeft, kTop, kWidth, kHeight},
              {CControl::kTextBox, 150, 10, 10, 10},
              {CControl::kTextBox, 150, 30, 10, 10},
              {CControl::kTextBox, 150, 50, 10, 10},
              {CControl::kTextBox, 150, 70, 10, 10}});
        host.SetInt(kPanel, 119, 1, 0);  // the caret blinks
        host.SetInt(kPanel, 122, 0xFFFFFF, 0);
        host.SetInt(kPanel, 123, 0x000000, 0);
        auto* f = dynamic_cast<CTextEditControl*>(panel->GetControl(0));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->Highlight());
        f->SetText(c.before);
        // Past the field's turn: the next update ticks another control.
        for (int i = 0; i < 6; ++i) panel->Update(40);
        ASSERT_TRUE(f->OnChar(c.key));
        panel->Update(40);
        // The caret lies low in the box; a letter reaches its upper half.
        pf::Surface* s = panel->GetOverlay()->GetSurface();
        int lit = 0;
        for (int y = kTop; y < kTop + kHeight / 2; ++y)
            for (int x = kLeft + 4; x < kLeft + kWidth; ++x)
                if (PixelOf(s, x, y) != Rgb565(0, 0, 0)) ++lit;
        EXPECT_EQ(lit > 0, c.letterShown) << lit << " lit pixels";
    }
    host.font = nullptr;
    pf::text::DeleteFont(font);
}

// A line of the track list (130 pixels, 24 letters at 640 x 480) and the editor's name box:
// a name is cut to the box's width in the box's font as well as to its length, so that a name of
// wide letters ends in "..." inside the box rather than running out of it, on one line.
TEST_F(Controls, ANameIsFittedToItsBoxsWidthInItsFont) {
    pf::text::Font* font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    ASSERT_NE(font, nullptr);
    host.font = font;
    constexpr int kWidth = 130;
    Make({{CControl::kTextBox, 10, 10, kWidth, 28}});
    host.SetInt(kPanel, 137, 24, 0);
    panel->Release();
    panel->Init();
    auto* box = dynamic_cast<CTextBoxControl*>(panel->GetControl(0));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->GetLineLength(), 24);
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    const Case cases[] = {
        {"a short name", "city ring", true},
        {"16 W's", std::string(16, 'W'), false},
        {"22 W's", std::string(22, 'W'), false},
        {"a long name of many words", "A very long track name for the list indeed", false},
        {"a Latin-1 name made UTF-8 where it was read",
         pf::text::TextAsUtf8("\xC9t\xE9 \xE0 Z\xFCrich et Gen\xE8ve"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(box->SetFittedText(c.text));
        const std::string& shown = box->GetLaidOutText();
        EXPECT_EQ(shown.find('\r'), std::string::npos) << "one line";
        EXPECT_LE(pf::text::MeasureText(font, shown).width, kWidth - 2) << shown;
        EXPECT_TRUE(pf::text::IsUtf8(shown));
        if (c.whole) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_GT(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        EXPECT_EQ(c.text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << "the name's start";
    }
    host.font = nullptr;
    pf::text::DeleteFont(font);
}

// The track file screen's name box (125 pixels, 16 letters at 640 x 480): a name longer than the
// box holds shows its start and "..." (it showed "A very long trac", as if that were the name),
// and a name typed past the box's width shows "..." and its last letters with the caret after
// them (22 W's ran out of the box, the last letter cut in half and the caret out of sight).
TEST_F(Controls, ANameInAFieldFitsItsBoxAndTypingKeepsTheCaretInSight) {
    pf::text::Font* font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    ASSERT_NE(font, nullptr);
    host.font = font;
    constexpr int kWidth = 125, kRoom = kWidth - 4 - 2;  // the text starts 4 in; the halo's pixels
    // A Cyrillic name of letters of two bytes each.
    const auto cyrillic = [](int letters) {
        std::string s;
        for (int i = 0; i < letters; ++i) s += "\xD0\x94";
        return s;
    };
    struct Case {
        const char* name;
        std::string set, typed;  // typed: into a field that takes typing
        std::string starts, ends;
        std::string text;  // what the field holds
    };
    const Case cases[] = {
        {"a name that fits", "city ring", "", "city ring", "city ring", "city ring"},
        {"a name longer than the field holds", "A very long track name", "", "A very long", "...",
         "A very long trac"},
        {"a long Cyrillic name, cut between letters", cyrillic(20), "", cyrillic(1), "...", cyrillic(16)},
        {"a short name typed", "", "abc", "abc", "abc_", "abc"},
        {"22 W's typed", "", std::string(22, 'W'), "...", "WW_", std::string(16, 'W')},
        {"a Latin-1 name typed", "", "Z\xFCrich", "Z\xC3\xBCrich", "rich_", "Z\xFCrich"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({{CControl::kTextEdit, 10, 10, kWidth, 28}});
        host.SetInt(kPanel, 119, 1, 0);  // a caret
        host.SetInt(kPanel, 121, 16, 0);
        auto* f = dynamic_cast<CTextEditControl*>(panel->GetControl(0));
        ASSERT_NE(f, nullptr);
        // As the screen has it: a field that takes no typing was highlighted and put back.
        ASSERT_TRUE(f->Highlight());
        if (c.typed.empty()) f->Unhighlight();
        f->SetText(c.set);
        for (char k : c.typed) f->OnChar(static_cast<unsigned char>(k));
        EXPECT_EQ(f->GetText(), c.text);
        // The caret blinks: each draw shows it or not, and the text stands still.
        std::string shown[2];
        for (std::string& s : shown) {
            f->Draw(true);
            s = f->GetShownText();
            EXPECT_TRUE(pf::text::IsUtf8(s)) << s;
            EXPECT_LE(pf::text::MeasureText(font, s).width, kRoom) << s;
        }
        const std::string& withCaret = shown[0].size() > shown[1].size() ? shown[0] : shown[1];
        const std::string& without = shown[0].size() > shown[1].size() ? shown[1] : shown[0];
        EXPECT_EQ(withCaret.compare(0, c.starts.size(), c.starts), 0) << withCaret;
        ASSERT_GE(withCaret.size(), c.ends.size());
        EXPECT_EQ(withCaret.substr(withCaret.size() - c.ends.size()), c.ends);
        if (!c.typed.empty()) {
            EXPECT_EQ(without + "_", withCaret);
        }
    }
    host.font = nullptr;
    pf::text::DeleteFont(font);
}

TEST_F(Controls, FontStylesStayWithinTheFourFonts) {
    const struct {
        int kind, style, font;
    } cases[] = {
        {CControl::kTextBox, 0, 0},   {CControl::kTextBox, 2, 2},  {CControl::kTextBox, 3, 1},
        {CControl::kTextBox, 99, 0},  {CControl::kTextEdit, 1, 0}, {CControl::kTextEdit, 2, 2},
        {CControl::kTextEdit, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        Make({{c.kind, 0, 0, 50, 20}});
        host.SetInt(kPanel, 120, c.style, 0);
        panel->Release();
        panel->Init();
        CControl* control = panel->GetControl(0);
        control->Highlight();
        const int font = c.kind == CControl::kTextBox
                             ? dynamic_cast<CTextBoxControl*>(control)->GetFontIndex()
                             : dynamic_cast<CTextEditControl*>(control)->GetFontIndex();
        EXPECT_EQ(font, c.font);
    }
}

TEST_F(Controls, MeterShowsOnlyLevelsItHas) {
    host.assets[300] = FlatTGA(4, 4, 0, 255, 0);
    host.assets[302] = FlatTGA(4, 4, 0, 0, 255);
    Make({{CControl::kMeter, 0, 0, 4, 4}});
    host.SetInt(kPanel, 129, 3, 0);
    host.SetInt(kPanel, 136, 300, 0);
    panel->Release();
    panel->Init();
    auto* m = dynamic_cast<CPowerMeter*>(panel->GetControl(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetLevel(), 3);
    const struct {
        int level;
        bool shown;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, false}, {5, false}, {-1, false}};
    for (const auto& c : cases) {
        m->SetLevel(c.level);
        EXPECT_EQ(m->GetShownPicture() != nullptr, c.shown) << c.level;
    }
}

TEST_F(Controls, SliderValueMapping) {
    struct Case {
        const char* name;
        int trackW, knobW;  // 0: no picture
        float min, max, value;
        int clickAt;  // from the slider's left edge
        int expectValue, expectKnob;
    };
    const Case cases[] = {
        {"click in the middle", 120, 20, 0, 100, 0, 50, 50, 50},
        {"click at the far end caps at 100 percent", 120, 20, 0, 100, 0, 120, 100, 100},
        {"knob as wide as the track never moves", 20, 20, 0, 100, 30, 10, 30, 0},
        {"no pictures", 0, 0, 0, 100, 30, 0, 30, 0},
        {"empty range: knob at the left", 120, 20, 5, 5, 5, 60, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSliderBar* s = MakeSlider(40, 30, c.trackW, c.knobW, c.min, c.max, c.value);
        panel->SlideIn(true);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->OnClick(40 + c.clickAt, 31));
        EXPECT_EQ(s->GetValue(), c.expectValue);
        EXPECT_EQ(s->KnobX() - 40, c.expectKnob);
    }
}

TEST_F(Controls, SliderDragFollowsThePointerWithinTheTrack) {
    CSliderBar* s = MakeSlider(0, 0, 120, 20, 0, 100, 0);
    s->OnMouseDown(25, 5);
    EXPECT_TRUE(s->IsDragging());
    EXPECT_EQ(s->GetValue(), 25);
    s->OnMouseMove(-50, 5);
    EXPECT_EQ(s->GetValue(), 0);
    s->OnMouseMove(500, 5);
    EXPECT_EQ(s->GetValue(), 100);
    s->OnMouseUp(500, 5);
    s->OnMouseMove(10, 5);
    EXPECT_EQ(s->GetValue(), 100);
}

// The track is see-through (all magenta): wherever the knob is not, the grey panel must show.
TEST_F(Controls, SliderKnobLeavesNoTrailBehind) {
    CSliderBar* s = MakeSlider(40, 30, 120, 20, 0, 100, 50, true);
    panel->SlideIn(true);  // the knob drawn at 50
    const uint16_t grey = Rgb565(128, 128, 128), white = Rgb565(255, 255, 255);
    auto knobsAt = [&](const std::vector<int>& values) {
        std::vector<int> shown;
        // The knob at v covers 40 + v .. 40 + v + 19: one probe a knob's width apart.
        for (int v = 10; v <= 90; v += 20) {
            const uint16_t p = PixelOf(panel->GetOverlay()->GetSurface(), 40 + v + 1, 35);
            if (p == white)
                shown.push_back(v);
            else
                EXPECT_EQ(p, grey) << v;
        }
        EXPECT_EQ(shown, values);
    };
    knobsAt({50});
    // A stored value set after the first draw.
    s->SetValue(30);
    s->Draw(true);
    knobsAt({30});
    // Dragged along and let go.
    s->OnMouseDown(40 + 30, 35);
    for (int x = 30; x <= 90; x += 20) s->OnMouseMove(40 + x, 35);
    s->OnMouseUp(40 + 90, 35);
    knobsAt({90});
    // The panel shown again keeps the clean picture under the track.
    panel->SlideOut(true);
    panel->SlideIn(true);
    knobsAt({90});
}

TEST_F(Controls, TextBoxDrawsInsideTheOnePartThatHoldsIt) {
    pf::text::Font* font =
        pf::text::CreateFont("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", 14, 700);
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* name;
        int x, y, w, h;
        bool drawn;
    };
    const Case cases[] = {
        {"inside the picture", 20, 20, 120, 20, true},
        {"sticking out of the picture", 150, 20, 120, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make({{CControl::kTextBox, c.x, c.y, c.w, c.h}});
        host.SetInt(kPanel, 122, 0xFFFFFF, 0);
        host.SetInt(kPanel, 123, 0x000000, 0);
        panel->Release();
        panel->Init();
        panel->CloseOverlay();
        panel->SlideIn(true);
        auto* box = dynamic_cast<CTextBoxControl*>(panel->GetControl(0));
        ASSERT_TRUE(box->SetTextString("Hello"));
        host.font = font;
        EXPECT_EQ(box->Draw(true), c.drawn);
        pf::Surface* s = panel->GetOverlay()->GetSurface();
        int lit = 0, outside = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const uint16_t p = PixelOf(s, x, y);
                const bool in = x >= c.x - 1 && x < c.x + c.w + 1 && y >= c.y && y < c.y + c.h;
                if (p != Rgb565(128, 128, 128)) {
                    (in ? lit : outside)++;
                }
            }
        EXPECT_EQ(outside, 0);
        EXPECT_EQ(lit > 0, c.drawn);
        host.font = nullptr;
    }
    pf::text::DeleteFont(font);
}
