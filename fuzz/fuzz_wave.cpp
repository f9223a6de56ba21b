// The sound reader: a WAVE asset's bytes opened as the asset manager opens them (chunk walk,
// then the sound library's wave), on a session of the null audio backend.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/MediaAssets.h"
#include "media/MediaHost.h"
#include "media/Sound.h"
#include "platform/sndlib/sndlib.h"

namespace {

struct Host : CMediaHost {
    pf::snd::Session* session = nullptr;
    pf::snd::Session* GetSoundSession() override { return session; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pf::snd::NullAudioBackend backend;
    pf::snd::SetAudioBackend(&backend);
    pf::snd::InitConfig config;
    std::unique_ptr<pf::snd::Session> session = pf::snd::InitEx(config);
    Host host;
    host.session = session.get();
    SetMediaHost(&host);
    if (CSound* sound = OpenSoundAsset(40001, data, size)) {
        // Play it a little, so the mixer reads the samples the library kept.
        session->PlayEx(3, 0, sound->GetWave(), 0, nullptr);
        backend.Advance(256);
        DeleteSoundAsset(sound);
    }
    SetMediaHost(nullptr);
    session.reset();
    pf::snd::SetAudioBackend(nullptr);
    return 0;
}
