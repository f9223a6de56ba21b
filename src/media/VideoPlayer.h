#pragma once
// The two video players. Both are driven alike: open a file onto a surface, play a frame range,
// call Update once per game frame, read the current frame.
//   CMVDPlayer plays the game's own videos (VideoFile.h) frame by frame, paced by the game clock:
//   the taunt clips of the race display and the help presenter.
//   CAVIPlayer plays AVI files, picture and sound, through platform/avi: the start-up videos,
//   cut-scenes and driver videos of the front end. Each Update presents one frame and waits until
//   it is due, so the game runs at the video's rate while one plays.
#include <memory>
#include <string>
#include <vector>

#include "platform/ddraw.h"

class CVideoFile;
class CVideoSound;
namespace pf::snd {
class Mixer;
}
namespace pf::avi {
class AudioSink;
class Stream;
}  // namespace pf::avi

class CVideoPlayer {
public:
    // a and b are kept for the callers' sake; the players do not use them.
    CVideoPlayer(pf::DirectDraw* directDraw, int a, int b);
    virtual ~CVideoPlayer();
    CVideoPlayer(const CVideoPlayer&) = delete;
    CVideoPlayer& operator=(const CVideoPlayer&) = delete;

    virtual bool Open(const char* fileName, pf::Surface* surface) = 0;
    // Stores the range, starts playing from before the first frame; true when endFrame lies
    // below the frame count (the play starts in either case).
    virtual bool Play(int startFrame, int endFrame, bool loop);
    virtual bool Update(int ignored = 0) = 0;
    virtual void Stop() { m_bPlaying = false; }
    virtual int32_t GetCurrentFrame() { return m_iCurrentFrame; }
    virtual int32_t GetFrameCount() { return m_iFrameCount; }
    virtual bool IsPlaying() { return m_bPlaying; }
    virtual void Reset();
    virtual void Close();

    int GetStartFrame() const { return m_iStartFrame; }
    int GetEndFrame() const { return m_iEndFrame; }
    bool IsLooping() const { return m_bLoop; }

protected:
    pf::DirectDraw* m_pDirectDraw;
    int m_a;
    int m_b;
    int32_t m_iCurrentFrame = -1;
    bool m_bWithSound = false;
    int32_t m_iFrameCount = 0;
    int32_t m_iStartFrame = -1;
    int32_t m_iEndFrame = -1;
    bool m_bLoop = false;
    bool m_bPlaying = false;
};

class CMVDPlayer : public CVideoPlayer {
public:
    // Surface pixel layouts (the copy converts 5-6-5 to 5-5-5 for anything but 5-6-5).
    enum { PIXELS_555 = 0, PIXELS_565 = 1, PIXELS_OTHER = 2 };

    CMVDPlayer(pf::DirectDraw* directDraw, int a, int b);
    ~CMVDPlayer() override;

    // A name opened before by this player is taken from its list (case-sensitive), without
    // reading the file again; the surface given now is the one drawn into from then on.
    bool Open(const char* fileName, pf::Surface* surface) override;
    bool Play(int startFrame, int endFrame, bool loop) override;
    // position += time scale (30 / frame rate) x speed; the end frame ends (or restarts) the
    // range; a new whole frame is drawn into the surface's top-left corner.
    bool Update(int ignored = 0) override;
    void Reset() override;
    // Every opened file stays open until the player goes.
    void Close() override {}
    void SetSpeed(float framesPerTick) { m_fSpeed = framesPerTick; }
    float GetSpeed() const { return m_fSpeed; }
    float GetPosition() const { return m_fPosition; }
    int GetPixelMode() const { return m_iPixelMode; }
    int GetOpenFileCount() const { return static_cast<int>(m_files.size()); }

    // The pixel mode of a surface from its colour masks.
    static int PixelModeOf(pf::Surface* surface, bool* ok = nullptr);

private:
    void DrawFrame(int frame);

    pf::Surface* m_pSurface = nullptr;
    std::vector<std::unique_ptr<CVideoFile>> m_files;
    CVideoFile* m_pCurrent = nullptr;
    float m_fPosition = 0.0f;
    float m_fSpeed = 0.5f;
    int m_iPixelMode = PIXELS_565;
};

class CAVIPlayer : public CVideoPlayer {
public:
    CAVIPlayer(pf::DirectDraw* directDraw, int a = 0, int b = 0);
    ~CAVIPlayer() override;

    // False when the file cannot be read as a video, or its picture is larger than the surface.
    bool Open(const char* fileName, pf::Surface* surface) override;
    // Starts the video from its beginning (startFrame only sets the stored range) and presents
    // its first frame; true when that frame was presented.
    bool PlayAt(int startFrame, int endFrame, bool loop, int framesPerSecond);
    // One frame further: true when a frame was presented. Past the last frame the play ends, or
    // with loop starts over from the beginning.
    bool Update(int ignored = 0) override;
    void Reset() override;
    void Close() override { CVideoPlayer::Close(); }
    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    int GetFramePeriod() const { return m_iFramePeriod; }
    // The sound of the next Open goes there (null: silent). The caller keeps ownership.
    void SetAudioSink(pf::avi::AudioSink* sink) { m_pAudioSink = sink; }
    // The sound of the next Open goes into the game's mixer (null: silent).
    void SetMixer(std::shared_ptr<pf::snd::Mixer> mixer);
    // Pacing by the clock (on by default); tools that only read frames turn it off.
    void SetPacing(bool on) { m_bPace = on; }

private:
    bool PresentNext();

    std::unique_ptr<pf::avi::Stream> m_stream;
    std::unique_ptr<CVideoSound> m_sound;
    pf::Surface* m_pTarget = nullptr;
    pf::avi::AudioSink* m_pAudioSink = nullptr;
    int32_t m_iWidth = -1;
    int32_t m_iHeight = -1;
    int m_iFramePeriod = 0;
    std::string m_fileName;
    bool m_bPace = true;
};
