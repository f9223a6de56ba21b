/*
 * Steps a video one tick at a time and puts its pictures on a surface given by the caller, for raw
 * frame files and for AVI streams. The base class keeps the frame range, the loop flag and the
 * current frame, and each player moves through them in its own way. CMVDPlayer advances a
 * fractional position and draws when the whole frame number changes; CAVIPlayer counts updates and
 * lets its stream present the next picture. Open must succeed before playing, and the surface it
 * was given must stay alive while Update is called.
 */
#include "media/VideoPlayer.h"

#include <bit>
#include <cmath>

#include "app/App.h"
#include "media/VideoFile.h"
#include "media/VideoSound.h"
#include "platform/avi.h"
#include "platform/clock.h"

// ---- base ----------------------------------------------------------------------------------

CVideoPlayer::CVideoPlayer(pf::DirectDraw* directDraw, int a, int b)
    : m_pDirectDraw(directDraw), m_a(a), m_b(b) {}

CVideoPlayer::~CVideoPlayer() = default;

// The state is set whatever the result: false only says that endFrame lies outside the video, as
// 200 does in a video of 200 frames.
bool CVideoPlayer::Play(int startFrame, int endFrame, bool loop) {
    m_iStartFrame = startFrame;
    m_iEndFrame = endFrame;
    m_bLoop = loop;
    m_bPlaying = true;
    // No real frame is -1, so the first CMVDPlayer::Update after this finds a change and draws.
    m_iCurrentFrame = -1;
    return endFrame < m_iFrameCount;
}

void CVideoPlayer::Reset() {
    m_bWithSound = false;
    m_iStartFrame = m_iEndFrame = m_iCurrentFrame = -1;
    m_bLoop = false;
}

void CVideoPlayer::Close() { CVideoPlayer::Reset(); }

// ---- game videos -----------------------------------------------------------------------------

CMVDPlayer::CMVDPlayer(pf::DirectDraw* directDraw, int a, int b) : CVideoPlayer(directDraw, a, b) { Reset(); }

CMVDPlayer::~CMVDPlayer() = default;

// Forgets the current file and surface, but the files in m_files stay open for reuse.
void CMVDPlayer::Reset() {
    CVideoPlayer::Reset();
    m_pSurface = nullptr;
    m_pCurrent = nullptr;
    m_fPosition = 0.0f;
    // Half a frame per update at time scale 1, so a frame normally stays for two updates.
    m_fSpeed = 0.5f;
}

// Counts the bits of each colour mask, so 0x7C00, 0x03E0 and 0x001F give 5, 5, 5. ok tells only
// whether the surface could be described; an unfamiliar layout still sets it to true.
int CMVDPlayer::PixelModeOf(pf::Surface* surface, bool* ok) {
    pf::SurfaceDesc desc;
    const bool described = surface && pf::Succeeded(surface->GetSurfaceDesc(&desc));
    if (ok) *ok = described;
    if (!described) return PIXELS_OTHER;
    const int r = std::popcount(desc.pixelFormat.rBitMask), g = std::popcount(desc.pixelFormat.gBitMask),
              b = std::popcount(desc.pixelFormat.bBitMask);
    if (r == 5 && g == 5 && b == 5) return PIXELS_555;
    if (r == 5 && g == 6 && b == 5) return PIXELS_565;
    return PIXELS_OTHER;
}

bool CMVDPlayer::Open(const char* fileName, pf::Surface* surface) {
    m_bPlaying = false;
    const std::string name = fileName ? fileName : "";
    // Each file opened stays in the list and is found again by its exact name, so going back to it
    // needs no second open.
    for (const auto& file : m_files) {
        if (file->GetFileName() == name) {
            m_pCurrent = file.get();
            m_iFrameCount = file->GetFrameCount();
            // The surface the caller draws into now wins: an earlier one may be gone.
            bool ok = false;
            const int mode = PixelModeOf(surface, &ok);
            // An unusable surface leaves the earlier one in place here, whereas a file opened for
            // the first time is refused without a usable surface.
            if (ok) {
                m_pSurface = surface;
                m_iPixelMode = mode;
            }
            return true;
        }
    }
    bool ok = false;
    const int mode = PixelModeOf(surface, &ok);
    if (!ok) return false;
    m_pSurface = surface;
    m_iPixelMode = mode;
    auto file = std::make_unique<CVideoFile>(0, 0, 0);
    if (!file->Open(CVideoFile::LOAD_STREAM, name.c_str())) return false;
    // The raw pointer stays valid after the move and when the vector grows, since the object
    // itself does not move.
    m_pCurrent = file.get();
    m_iFrameCount = file->GetFrameCount();
    m_files.push_back(std::move(file));
    return true;
}

bool CMVDPlayer::Play(int startFrame, int endFrame, bool loop) {
    if (!m_pCurrent || m_pCurrent->GetFrameCount() == 0) return false;
    m_fPosition = static_cast<float>(startFrame);
    return CVideoPlayer::Play(startFrame, endFrame, loop);
}

// The end is tested before drawing, so the end frame is not shown. Playing 120 to 135 at time
// scale 1 starts at 120.5, draws 120 to 134, and ends on the 30th update, when the position
// reaches 135.
bool CMVDPlayer::Update(int) {
    const float timeScale = g_pApp ? g_pApp->GetTimeScale() : 1.0f;
    m_fPosition += timeScale * m_fSpeed;
    if (static_cast<float>(m_iEndFrame) <= m_fPosition) {
        if (!m_bLoop) {
            m_bPlaying = false;
            return false;
        }
        m_fPosition = static_cast<float>(m_iStartFrame);
    }
    const int frame = static_cast<int>(std::trunc(m_fPosition));
    // Skips the file read and the surface lock while the position is still within the same frame.
    if (frame != m_iCurrentFrame) {
        m_iCurrentFrame = frame;
        DrawFrame(frame);
    }
    return true;
}

void CMVDPlayer::DrawFrame(int frame) {
    if (!m_pSurface || !m_pCurrent) return;
    pf::SurfaceDesc desc;
    pf::HResult r;
    // A busy surface is tried again after giving up the thread's turn; any other failure ends the
    // loop.
    while ((r = m_pSurface->Lock(nullptr, &desc, pf::DDLOCK_DONOTWAIT)) == pf::DDERR_WASSTILLDRAWING)
        pf::YieldThread();
    if (pf::Failed(r)) return;  // this frame is skipped; the next one is drawn normally
    // Only what fits the surface is copied: a surface smaller than the video must not be
    // written past its rows.
    m_pCurrent->GetFrameClipped(frame, static_cast<uint16_t*>(desc.surface), static_cast<int>(desc.width),
                                static_cast<int>(desc.height), desc.pitch,
                                m_iPixelMode == PIXELS_565 ? CVideoFile::PIXELS_565 : CVideoFile::PIXELS_555);
    // Runs whether or not the copy succeeded, because a surface left locked cannot be blitted.
    m_pSurface->Unlock();
}

// ---- AVI videos --------------------------------------------------------------------------------

CAVIPlayer::CAVIPlayer(pf::DirectDraw* directDraw, int a, int b) : CVideoPlayer(directDraw, a, b) { Reset(); }

CAVIPlayer::~CAVIPlayer() {
    // The stream was given a raw pointer to the sink, so it goes while m_sound still exists.
    m_stream.reset();
    CVideoPlayer::Close();
}

// Call this before Open, which is where a stream receives the sink. A null mixer means no sound.
void CAVIPlayer::SetMixer(std::shared_ptr<pf::snd::Mixer> mixer) {
    m_sound = mixer ? std::make_unique<CVideoSound>(std::move(mixer)) : nullptr;
    m_pAudioSink = m_sound.get();
}

void CAVIPlayer::Reset() {
    m_iWidth = m_iHeight = -1;
    CVideoPlayer::Reset();
    // Must follow the base Reset, which turns sound off.
    m_bWithSound = true;
    m_iFramePeriod = 0;
    m_pTarget = nullptr;
}

bool CAVIPlayer::Open(const char* fileName, pf::Surface* surface) {
    m_bPlaying = false;
    if (!surface || !fileName) return false;
    std::string error;
    // Kept in a local until the checks have passed, so a failed Open leaves the previous stream in
    // place.
    std::unique_ptr<pf::avi::Stream> stream = pf::avi::Stream::OpenFile(fileName, &error);
    if (!stream) return false;
    // The picture goes into the surface's top-left corner and must fit it.
    if (stream->Width() > static_cast<int>(surface->Width()) ||
        stream->Height() > static_cast<int>(surface->Height()))
        return false;
    if (m_bWithSound) stream->SetAudioSink(m_pAudioSink);
    // Opening again (a loop) replaces the previous stream, which goes with it.
    m_stream = std::move(stream);
    m_iFrameCount = m_stream->FrameCount();
    m_iWidth = m_stream->Width();
    m_iHeight = m_stream->Height();
    m_fileName = fileName;
    m_pTarget = surface;
    return true;
}

bool CAVIPlayer::PresentNext() {
    return m_stream->PresentNext(m_pTarget, m_bPace) == pf::avi::Stream::Result::Presented;
}

// The range is only recorded, since Update counts up to m_iFrameCount instead. The first picture
// is presented at once, without waiting for an Update.
bool CAVIPlayer::PlayAt(int startFrame, int endFrame, bool loop, int framesPerSecond) {
    CVideoPlayer::Play(startFrame, endFrame, loop);
    if (m_sound) m_sound->Clear();
    if (!m_stream || !m_stream->Start()) return false;
    // Whole milliseconds per frame: 25 gives 40 and 30 gives 33. A rate of 0 or less gives 0
    // instead of a division by zero.
    m_iFramePeriod = framesPerSecond > 0 ? 1000 / framesPerSecond : 0;
    return PresentNext();
}

bool CAVIPlayer::Update(int) {
    if (!m_stream) return false;
    ++m_iCurrentFrame;
    if (m_iCurrentFrame > m_iFrameCount) {
        m_bPlaying = false;
        if (m_bLoop) {
            // Open assigns m_fileName from the pointer it receives, so it is given a copy's text
            // and not the member's own.
            const std::string name = m_fileName;
            // Looping reopens the file; PlayAt then sets m_bPlaying again and puts the count back
            // to -1.
            if (Open(name.c_str(), m_pTarget)) PlayAt(0, m_iFrameCount, true, 25);
        }
    } else {
        m_bPlaying = true;
    }
    return PresentNext();
}
