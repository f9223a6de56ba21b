#pragma once
// An output thread caught inside a render: a stream that holds the mixer (and so its lock) until
// the test lets it go, or until it has waited a fixed number of steps, so that a main thread that
// waits for the mixer shows as a failure instead of a hang.
#include <atomic>
#include <thread>

#include "platform/sndlib/sndlib.h"

class StuckRender : public pf::snd::Stream {
public:
    explicit StuckRender(pf::snd::Mixer& mixer) : m_mixer(mixer) {
        m_mixer.AddStream(*this);
        m_thread = std::thread([this] {
            float out[2 * 16];
            m_mixer.RenderFloat(out, 16);
        });
        for (long i = 0; i < kSteps && !m_inside; ++i) std::this_thread::yield();
    }
    ~StuckRender() override {
        Release();
        m_mixer.RemoveStream(*this);
    }
    // Lets the render finish; true when it was still held when asked to (the main thread's calls
    // before this did not wait for it).
    bool Release() {
        const bool held = m_inside && !m_gaveUp;
        m_release = true;
        if (m_thread.joinable()) m_thread.join();
        return held && !m_gaveUp;
    }
    void MixInto(float*, int, int) override {
        m_inside = true;
        long i = 0;
        while (i < kSteps && !m_release) {
            std::this_thread::yield();
            ++i;
        }
        m_gaveUp = !m_release;
    }

private:
    static constexpr long kSteps = 20'000'000;
    pf::snd::Mixer& m_mixer;
    std::thread m_thread;
    std::atomic<bool> m_inside{false}, m_release{false}, m_gaveUp{false};
};
