// The music reader and player: a MIDI asset's bytes loaded as the asset manager loads them (the
// checked Standard MIDI File), then played as the front end plays its music (the wrapper's
// PlaySegment, repeating without end, at the forced tempo) for a few seconds of sound pulled
// straight from the mixer. A song that passes the reader must also play without hanging the
// synthesizer or running away with memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/MediaAssets.h"
#include "media/MediaHost.h"
#include "media/Music.h"
#include "platform/fs.h"
#include "platform/sndlib/sndlib.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kMusicId = 49936;
constexpr int kTempo = 140;  // the front end's
constexpr int kSeconds = 3;
constexpr int kBlock = 512;  // frames an output pulls at a time

struct Host : CMediaHost {
    pf::snd::Session* session = nullptr;
    CMusic* music = nullptr;
    std::vector<std::uint8_t> soundFont;
    pf::snd::Session* GetSoundSession() override { return session; }
    CMusic* GetMusic(int id) override { return id == kMusicId ? music : nullptr; }
    bool LoadAsset(int id, std::vector<std::uint8_t>& out) override {
        out.clear();
        if (id != CMusicManager::kCollectionId) return false;
        out = soundFont;
        return !out.empty();
    }
    void Log(const char*) override {}
};

// The synthesizer and its instruments are set up once for the run: loading the SoundFont for
// every input would take most of the time.
struct Player {
    pf::snd::NullAudioBackend backend;
    std::unique_ptr<pf::snd::Session> session;
    Host host;
    CMusicWrapper wrapper;
    Player() {
        pf::snd::SetAudioBackend(&backend);
        pf::snd::InitConfig config;
        session = pf::snd::InitEx(config);
        host.session = session.get();
        pf::ReadWholeFile(kSoundFont, host.soundFont);
        SetMediaHost(&host);
        wrapper.StartManager();
        wrapper.LoadCollection(CMusicManager::kCollectionId);
        SetMediaHost(nullptr);
    }
    ~Player() {
        wrapper.StopManager();
        session.reset();
        pf::snd::SetAudioBackend(nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Player player;
    CMusic* music = LoadMusicAsset(kMusicId, data, size);
    if (music) {
        player.host.music = music;
        SetMediaHost(&player.host);
        player.wrapper.PlaySegment(kMusicId);
        player.wrapper.SetTempo(kTempo);
        const int blocks = kSeconds * player.session->GetMixer()->Rate() / kBlock;
        for (int i = 0; i < blocks; ++i) player.backend.Advance(kBlock);
        player.wrapper.StopSegment();
        player.wrapper.ForgetCurrent();
        player.backend.Advance(kBlock);  // the synthesizer takes the stop and lets the song go
        SetMediaHost(nullptr);
        player.host.music = nullptr;
    }
    DeleteMusicAsset(music);
    return 0;
}
