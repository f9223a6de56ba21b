// The SDL2 output of the sound library: SDL's audio thread pulls the mixed signal.
#include "platform/sndlib/sndlib.h"

#include <SDL.h>

namespace pf::snd {

namespace {

void Pull(void* user, Uint8* stream, int length) {
    static_cast<Mixer*>(user)->Render(reinterpret_cast<std::int16_t*>(stream), length / 4);
}

}  // namespace

bool SdlAudioBackend::Open(Mixer& mixer) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    m_subsystem = true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = mixer.Rate();
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // About 23 ms at 22050 Hz: short enough for interface clicks to feel immediate.
    want.samples = 512;
    want.callback = Pull;
    want.userdata = &mixer;
    // No changes allowed: SDL converts our format to the device's.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        Close();
        return false;
    }
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlAudioBackend::Close() {
    if (m_device != 0) {
        // Returns after the audio thread has left its last callback.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

std::string SdlAudioBackend::Name() const {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver ? driver : "none";
}

}  // namespace pf::snd
