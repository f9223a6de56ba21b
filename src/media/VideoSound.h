#pragma once
// A video's soundtrack into the game's mixer: the decoded sound is queued on a stream of the
// mixer (at the mixer's rate), which plays it beside the channels and the music. Unlike the
// effect sounds it does not follow the game's volume options, as the videos never did.
#include <memory>

#include "platform/avi.h"
#include "platform/sndlib/sndlib.h"

class CVideoSound : public pf::avi::AudioSink {
public:
    explicit CVideoSound(std::shared_ptr<pf::snd::Mixer> mixer);
    ~CVideoSound() override;
    CVideoSound(const CVideoSound&) = delete;
    CVideoSound& operator=(const CVideoSound&) = delete;

    int SampleRate() const override;
    void Queue(const int16_t* stereoFrames, size_t frameCount) override;
    // Drops what has not been played (the video ended or starts over).
    void Clear() { m_stream.Clear(); }
    const pf::snd::QueuedStream& GetStream() const { return m_stream; }

private:
    std::shared_ptr<pf::snd::Mixer> m_mixer;
    pf::snd::QueuedStream m_stream;
};
