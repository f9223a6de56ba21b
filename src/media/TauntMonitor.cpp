/*
 * Plays short frame ranges of a character's video inside a framed panel. Construction loads the
 * frame bitmaps and parses each character's text into ranges; Attach then makes an off-screen
 * surface and a player for the race. PlayTaunt looks up a range, opens the video if the character
 * changed, and starts the clip and its sound. Draw steps the player, which writes into the
 * off-screen surface, then blits that surface and the frame onto the target. Nothing plays or
 * draws before Attach, and m_bPlaying, m_bHold and m_iCurrentKind carry the state between
 * PlayTaunt, Draw and the callers that poll them.
 */
#include "media/TauntMonitor.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/DStr.h"
#include "app/ErrorMan.h"
#include "assets/AssetMan.h"
#include "assets/Bitmap.h"
#include "media/TauntHost.h"
#include "media/VideoPlayer.h"

namespace {

// Indexed by ETauntKind, so the order must follow the enum. The brace and the equals sign are part
// of the match: without them "Happy" would also be found in a HappyTaunt line.
const char* const kKeywords[TAUNT_KIND_COUNT] = {
    "{NormalDriving=", "{LookLeft=",    "{LookRight=", "{Brake=",   "{TurnLeft=",       "{TurnRight=",
    "{Bumps=",         "{SevereBumps=", "{Jump=",      "{Impact=",  "{AccelerateHard=", "{Scared=",
    "{BarrelRoll=",    "{Happy=",       "{Yahoo=",     "{Angry=",   "{Reverse=",        "{Bored1=",
    "{Bored2=",        "{Waiting=",     "{Invisible=", "{Respawn=", "{Collision=",      "{HappyTaunt=",
    "{ImpactTaunt=",   "{AngryTaunt=",  "{Special=",   "{Landing=",
};

// Leading digits (with an optional sign) as a number, like atoi, but held to the int range.
int LeadingInt(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // strtol stops at the range of long, so the clamp matters where long is wider than int. Text
    // without leading digits gives 0.
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// "...=A-B}..." read as A and B; false when '=', '-' or '}' is missing. A piece whose ends come
// in the wrong order reads as empty (0).
bool ReadPair(const std::string& line, int& a, int& b) {
    // The first of each character counts. In "{Brake=120-135}" they stand at 6, 10 and 14, so the
    // pieces are three characters from 7 and three from 11: 120 and 135.
    const size_t eq = line.find('='), dash = line.find('-'), close = line.find('}');
    if (eq == std::string::npos || dash == std::string::npos || close == std::string::npos) return false;
    auto piece = [&](size_t from, size_t to) {
        return to > from ? line.substr(from + 1, to - from - 1) : std::string();
    };
    a = LeadingInt(piece(eq, dash));
    b = LeadingInt(piece(dash, close));
    return true;
}

// Kinds 23 to 26 of characters 0 to 8: HappyTaunt, ImpactTaunt, AngryTaunt and Special are the
// base + 1, + 2, + 0 and + 3.
constexpr int kTauntSoundBase[9] = {54100, 54120, 54180, 54150, 54170, 54110, 54160, 54130, 54140};
// Kinds 0 to 22 of characters 9 to 12 (-1: none).
constexpr int kKindSounds[4][23] = {
    {-1,    -1,    -1,    54025, -1,    -1,    54026, 54027, 54028, 54029, 54030, 54031,
     54032, 54033, 54034, 54035, 54036, 54037, 54038, -1,    54040, 54341, 54042},
    {-1,    -1,    -1,    54000, -1,    -1,    54001, 54002, 54003, 54004, 54005, 54006,
     54007, 54008, 54009, 54010, 54011, 54012, 54013, -1,    54015, 54016, 54017},
    {-1,    -1,    -1,    54050, -1,    -1,    54051, 54052, 54053, 54054, 54055, 54056,
     54057, 54058, 54059, 54060, 54061, 54062, 54063, -1,    54065, 54066, 54067},
    {-1,    -1,    -1,    54075, -1,    -1,    54076, 54077, 54078, 54079, 54093, 54081,
     54082, 54083, 54084, 54085, 54086, 54087, 54088, -1,    54090, 54391, 54092},
};

// A blit that keeps to both surfaces: an unstretched one is cut to fit; a stretched one is made
// only when it lies wholly inside both.
void ClippedBlt(pf::Surface* dest, pf::Rect d, pf::Surface* src, pf::Rect s, uint32_t flags) {
    if (!dest || !src) return;
    const int dw = static_cast<int>(dest->Width()), dh = static_cast<int>(dest->Height());
    const int sw = static_cast<int>(src->Width()), sh = static_cast<int>(src->Height());
    if (d.right - d.left == s.right - s.left && d.bottom - d.top == s.bottom - s.top) {
        // Trims one axis of a rectangle to 0..limit and moves the matching edge of the other by
        // the same amount, so both keep equal sizes. A destination of -5..95 with source 0..100
        // becomes 0..95 with source 5..100.
        auto cut = [](int32_t& lo, int32_t& hi, int32_t& olo, int32_t& ohi, int limit) {
            if (lo < 0) {
                olo -= lo;
                lo = 0;
            }
            if (hi > limit) {
                ohi -= hi - limit;
                hi = limit;
            }
        };
        cut(d.left, d.right, s.left, s.right, dw);
        cut(d.top, d.bottom, s.top, s.bottom, dh);
        cut(s.left, s.right, d.left, d.right, sw);
        cut(s.top, s.bottom, d.top, d.bottom, sh);
        // A rectangle wholly outside its surface comes out of the cuts empty or inverted, and
        // nothing is drawn.
        if (d.right <= d.left || d.bottom <= d.top) return;
    } else if (d.left < 0 || d.top < 0 || d.right > dw || d.bottom > dh || s.left < 0 || s.top < 0 ||
               s.right > sw || s.bottom > sh) {
        return;
    }
    dest->Blt(&d, src, &s, flags | pf::DDBLT_WAIT);
}

}  // namespace

CTauntMonitor::CTauntMonitor(CAssetMan* assets) : m_pAssets(assets) {
    if (assets) {
        m_pFrames[0] = LoadBitmap(*assets, kFrameBitmap);
        m_pFrames[1] = LoadBitmap(*assets, kLapOfHonourFrameBitmap);
    }
    // Yellow (0x00BBGGRR 0x00FFFF) is the frames' transparent colour.
    for (CBitmap* frame : m_pFrames) {
        if (!frame || !frame->GetSurface()) continue;
        // The key is compared with stored pixels, so the colour is first turned into this bitmap's
        // pixel value. Equal low and high ends key out that single value.
        const uint32_t key = frame->ColourToPixel(0x00FFFF);
        const pf::ColorKey ck{key, key};
        frame->GetSurface()->SetColorKey(pf::DDCKEY_SRCBLT, &ck);
    }
    for (int c = 0; c < kCharacterCount; ++c) {
        CDStr text;
        // A character whose text does not load keeps -1 in its ranges, and PlayTaunt then returns
        // false for it.
        if (assets && assets->LoadAssetText(kFirstTauntText + c, text))
            ParseTauntText(text.c_str(), m_characters[c]);
    }
}

CTauntMonitor::~CTauntMonitor() {
    // The player keeps a pointer to the video surface, so it goes before the surface is released.
    m_pPlayer.reset();
    delete m_pFrames[0];
    delete m_pFrames[1];
    if (m_pVideoSurface) m_pVideoSurface->Release();
}

// Works line by line, each line giving at most one entry. Text around the braces is ignored, and a
// later line for the same kind or sound frame replaces an earlier one.
void CTauntMonitor::ParseTauntText(const char* text, TauntRecord& record) {
    if (!text) return;
    const std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) end = all.size();
        std::string line;
        for (size_t i = start; i < end; ++i) {
            const char c = all[i];
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') line += c;
        }
        start = end + 1;
        int kind = -1;
        for (int k = 0; k < TAUNT_KIND_COUNT && kind < 0; ++k)
            if (line.find(kKeywords[k]) != std::string::npos) kind = k;
        int a = 0, b = 0;
        if (kind >= 0) {
            // A kind line without a complete pair leaves the record as it was.
            if (ReadPair(line, a, b)) {
                record.startFrame[kind] = a;
                record.endFrame[kind] = b;
            }
        } else if (line.find("{SOUND=") != std::string::npos && ReadPair(line, a, b)) {
            // The frame number comes from the text and is used as an index, so numbers outside
            // 0..1999 are dropped.
            if (a >= 0 && a < kSoundFrames) record.soundByFrame[a] = b;
        }
        // This is where the loop ends. After a final newline, one empty line is still read and
        // matches nothing.
        if (end == all.size()) break;
    }
}

// Characters 0 to 8 have sounds for the four spoken taunt kinds, 9 to 12 for kinds up to
// TAUNT_COLLISION; other pairs keep -1. Character 3 with TAUNT_SPECIAL gives 54150 + 3 = 54153,
// and character 10 with TAUNT_BRAKE gives 54000 from the table.
int CTauntMonitor::GetTauntSound(int character, int kind) {
    int id = -1;
    if (character >= 0 && character <= 8 && kind >= TAUNT_HAPPY_TAUNT && kind <= TAUNT_SPECIAL) {
        constexpr int kOffset[4] = {1, 2, 0, 3};
        id = kTauntSoundBase[character] + kOffset[kind - TAUNT_HAPPY_TAUNT];
    } else if (character >= 9 && character <= 12 && kind >= 0 && kind <= TAUNT_COLLISION) {
        id = kKindSounds[character - 9][kind];
    }
    return id >= 54000 && id <= 54999 ? id : -1;
}

// Draw loops from the last frame f up to, but not including, f plus this number. With 2 the
// picture alternates between f and f + 1; with 0 or 1 it stands still on f.
int CTauntMonitor::HoldFrames(int kind) {
    switch (kind) {
    case TAUNT_TURN_LEFT:
    case TAUNT_TURN_RIGHT:
    case TAUNT_REVERSE: return 2;
    case TAUNT_JUMP: return 1;
    case TAUNT_INVISIBLE: return 10;
    default: return 0;
    }
}

void CTauntMonitor::Attach(pf::DirectDraw* directDraw, pf::Surface* targetSurface) {
    // A new surface each race: the previous one goes first rather than leaking.
    if (m_pVideoSurface) {
        m_pVideoSurface->Release();
        m_pVideoSurface = nullptr;
    }
    const int w = m_pFrames[0] ? m_pFrames[0]->GetWidth() : kClipSize;
    const int h = m_pFrames[0] ? m_pFrames[0]->GetHeight() : kClipSize;
    if (directDraw && w > 0 && h > 0) {
        pf::SurfaceDesc desc;
        desc.flags = pf::DDSD_CAPS | pf::DDSD_WIDTH | pf::DDSD_HEIGHT;
        desc.width = static_cast<uint32_t>(w);
        desc.height = static_cast<uint32_t>(h);
        desc.caps.caps = pf::DDSCAPS_OFFSCREENPLAIN | pf::DDSCAPS_SYSTEMMEMORY;
        if (targetSurface) {
            desc.flags |= pf::DDSD_PIXELFORMAT;
            // The surface takes the target's pixel format, and the player reads it back from there
            // to choose between 5-6-5 and 5-5-5 output.
            desc.pixelFormat = targetSurface->Format();
        }
        const pf::HResult r = directDraw->CreateSurface(&desc, &m_pVideoSurface);
        if (pf::Failed(r)) {
            // Without a surface the monitor still counts as attached, but the player's Open then
            // fails and ClippedBlt skips the clip.
            m_pVideoSurface = nullptr;
            CErrorMan::LogDXError(-1, "createsurface", r);
        } else {
            pf::BltFx fx;
            fx.fillColor = 0;
            m_pVideoSurface->Blt(nullptr, nullptr, nullptr, pf::DDBLT_COLORFILL | pf::DDBLT_WAIT, &fx);
        }
    }
    m_pPlayer = std::make_unique<CMVDPlayer>(directDraw, m_x, m_y);
    m_pTarget = targetSurface;
    m_bPlaying = false;
    // -2 equals no character index, so the next PlayTaunt must open a video in the new player.
    m_iCurrentCharacter = -2;
    m_iCurrentKind = TAUNT_KIND_COUNT;
    m_bAttached = true;
}

// The frame bitmaps and parsed texts stay, so a later Attach needs no reloading.
void CTauntMonitor::Detach() {
    m_pPlayer.reset();
    if (m_pVideoSurface) m_pVideoSurface->Release();
    m_pVideoSurface = nullptr;
    m_pTarget = nullptr;
    m_bPlaying = false;
    m_iCurrentCharacter = -2;
    m_iCurrentKind = TAUNT_KIND_COUNT;
    m_bHold = false;
    m_bAttached = false;
}

bool CTauntMonitor::PlayTaunt(int kind, int character, bool loop, bool hold) {
    // Set before any check, so false means that no new clip was started, not that nothing is
    // showing.
    m_bPlaying = true;
    // A looping clip never ends, and the hold starts only when a clip has ended, so the two
    // exclude each other.
    if (loop && hold) return false;
    // A hold taunt that the queue keeps reporting stays on screen: playing is set again.
    if (hold && kind == m_iCurrentKind) return false;
    m_bHold = hold;
    if (character < 0 || character >= kCharacterCount || kind < 0 || kind >= TAUNT_KIND_COUNT) return false;
    const TauntRecord& record = m_characters[character];
    const int start = record.startFrame[kind], end = record.endFrame[kind];
    if (start == -1 || end == -1) return false;
    if (!m_pPlayer) return false;
    if (character != m_iCurrentCharacter) {
        std::string path;
        if (!m_pAssets || !m_pAssets->GetAssetPath(kFirstVideo + character, path) || path.size() >= 1024)
            return false;
        if (!m_pPlayer->Open(path.c_str(), m_pVideoSurface)) return false;
    }
    m_pPlayer->Play(start, end, loop);
    // Recorded only once the clip has started: after a failed Open the player still holds the
    // previous character's video, and these members still name it.
    m_iCurrentCharacter = character;
    m_iCurrentKind = kind;
    const int sound = GetTauntSound(character, kind);
    if (sound != -1) {
        CErrorMan::LogFormatted(nullptr, 2, "CTauntMonitor", "taunt sound = %d", sound);
        TauntHost().PlayUISound(sound);
    }
    return true;
}

void CTauntMonitor::Draw() {
    if (!m_bPlaying || !m_bAttached || !m_pPlayer) return;
    const int w = m_pFrames[0] ? m_pFrames[0]->GetWidth() : kClipSize + 20;
    const int h = m_pFrames[0] ? m_pFrames[0]->GetHeight() : kClipSize + 20;
    // Stepped before the blits so that they show the new frame.
    m_bPlaying = m_pPlayer->Update();
    const pf::Rect clipSource{0, 0, kClipSize, kClipSize};
    // The clip's opening lies 12 from the left, 7 from the top, 8 from the right and 13 from the
    // bottom. Without a frame, w and h are 120 and the opening is exactly 100 x 100, so the clip
    // is not stretched.
    const pf::Rect clipPlace{m_x + 12, m_y + 7, m_x + w - 8, m_y + h - 13};
    // While the target is lost only the drawing is skipped; the clip has already advanced.
    if (m_pTarget && m_pTarget->IsLost() == pf::DD_OK) {
        ClippedBlt(m_pTarget, clipPlace, m_pVideoSurface, clipSource, 0);
        // The frame goes on after the clip, which shows through its colour-keyed pixels.
        CBitmap* frame = m_pFrames[TauntHost().IsLapOfHonour() ? 1 : 0];
        if (frame && frame->GetSurface())
            ClippedBlt(m_pTarget, pf::Rect{m_x, m_y, m_x + w, m_y + h}, frame->GetSurface(),
                       pf::Rect{0, 0, frame->GetWidth(), frame->GetHeight()}, pf::DDBLT_KEYSRC);
    }
    // Starts the hold loop: with f = 134 and TAUNT_REVERSE it runs from 134 to 136. m_bPlaying
    // stays false here, so the next Draw does nothing unless PlayTaunt has been called again to
    // set it.
    if (m_bHold && !m_bPlaying) {
        const int f = m_pPlayer->GetCurrentFrame();
        m_pPlayer->Play(f, f + HoldFrames(m_iCurrentKind), true);
    }
}
