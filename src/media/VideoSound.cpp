/*
 * Keeps its stream registered with the mixer from construction to destruction; with no mixer the
 * rate is 0 and queued sound is dropped.
 */
#include "media/VideoSound.h"

CVideoSound::CVideoSound(std::shared_ptr<pf::snd::Mixer> mixer) : m_mixer(std::move(mixer)) {
    if (m_mixer) m_mixer->AddStream(m_stream);
}

CVideoSound::~CVideoSound() {
    if (m_mixer) m_mixer->RemoveStream(m_stream);
}

int CVideoSound::SampleRate() const { return m_mixer ? m_mixer->Rate() : 0; }

void CVideoSound::Queue(const int16_t* stereoFrames, size_t frameCount) {
    if (m_mixer) m_stream.Push(stereoFrames, frameCount);
}
