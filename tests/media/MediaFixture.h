#pragma once
// A sound world for the media tests: the null audio backend, and a media host that serves
// generated sounds and music and lets a test set the game state, theme and race around them.
#include "base/GameRandom.h"
#include "media/GameSoundController.h"
#include "media/MediaAssets.h"
#include "media/MediaHost.h"
#include "media/Music.h"
#include "media/Sound.h"
#include "media/SoundManager.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sndlib/sndlib.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace media_test {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Chunk(Bytes& b, const char* id, const Bytes& body) {
    b.insert(b.end(), id, id + 4);
    Put32(b, static_cast<std::uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
}
inline Bytes FmtBody(int tag = 1, int channels = 1, std::uint32_t rate = 22050, int bits = 16,
                     int size = 16) {
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, channels * bits / 8);
    Put16(f, bits);
    while (static_cast<int>(f.size()) < size) f.push_back(0);
    return f;
}
// A mono 16-bit tone of `frames` frames at a constant level.
inline Bytes Samples(int frames, std::int16_t level = 8000) {
    Bytes d;
    for (int i = 0; i < frames; ++i) Put16(d, static_cast<std::uint16_t>(level));
    return d;
}
inline Bytes Riff(const Bytes& chunks) {
    Bytes b = {'R', 'I', 'F', 'F'};
    Put32(b, static_cast<std::uint32_t>(chunks.size() + 4));
    b.insert(b.end(), {'W', 'A', 'V', 'E'});
    b.insert(b.end(), chunks.begin(), chunks.end());
    return b;
}
inline Bytes Wave(int frames, std::uint32_t rate = 22050) {
    Bytes c;
    Chunk(c, "fmt ", FmtBody(1, 1, rate));
    Chunk(c, "data", Samples(frames));
    return Riff(c);
}

// A one-track MIDI file: program 0, a long middle C, end of track.
inline Bytes Tune() {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    Bytes events = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x83, 0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    b.insert(b.end(), {'M', 'T', 'r', 'k', 0, 0, 0, static_cast<std::uint8_t>(events.size())});
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class FakeHost : public CMediaHost {
public:
    CGameSoundController* controller = nullptr;
    std::map<int, Bytes> soundBytes;
    std::map<int, std::unique_ptr<CSound>> sounds;
    std::map<int, std::unique_ptr<CMusic>> music;
    Bytes soundFont;
    int theme = 0, state = -1, raceMode = -1, campaignNode = -1;
    bool finalLap = false, campaign = true;
    CGameRandom random;  // a sequence of the game's kind, of its own
    std::vector<std::string> logs;

    CSound* GetSound(int id) override {
        auto it = sounds.find(id);
        if (it != sounds.end()) return it->second.get();
        auto b = soundBytes.find(id);
        if (b == soundBytes.end()) return nullptr;
        CSound* s = OpenSoundAsset(id, b->second.data(), b->second.size());
        if (s) sounds[id].reset(s);
        return s;
    }
    CMusic* GetMusic(int id) override {
        auto it = music.find(id);
        if (it != music.end()) return it->second.get();
        if (id < 49900) return nullptr;
        Bytes tune = Tune();
        CMusic* m = LoadMusicAsset(id, tune.data(), tune.size());
        music[id].reset(m);
        return m;
    }
    int assetLoads = 0;
    bool LoadAsset(int id, std::vector<std::uint8_t>& out) override {
        out.clear();
        ++assetLoads;
        if (id != CMusicManager::kCollectionId || soundFont.empty()) return false;
        out = soundFont;
        return true;
    }
    pf::snd::Session* GetSoundSession() override {
        return controller ? controller->GetLibraryHandle() : nullptr;
    }
    int GetWorldTheme() override { return theme; }
    int GetGameState() override { return state; }
    int GetRaceMode() override { return raceMode; }
    bool HasCampaign() override { return campaign; }
    int GetCampaignCurrentNode() override { return campaignNode; }
    bool IsFinalLap() override { return finalLap; }
    int Rand() override { return random.Next(); }
    void Log(const char* text) override { logs.emplace_back(text); }
};

// The null backend, a clock of its own and the fake host installed; a started controller.
struct SoundWorld {
    pf::snd::NullAudioBackend backend;
    pf::ManualClock clock;
    FakeHost host;
    std::unique_ptr<CGameSoundController> controller;

    explicit SoundWorld(bool device = true) {
        pf::SetClock(&clock);
        backend.SetDevicePresent(device);
        pf::snd::SetAudioBackend(&backend);
        SetMediaHost(&host);
        controller = std::make_unique<CGameSoundController>();
        host.controller = controller.get();
        controller->StartSoundManager();
    }
    ~SoundWorld() {
        host.sounds.clear();  // their waves go before the session
        host.music.clear();
        controller.reset();
        SetMediaHost(nullptr);
        pf::snd::SetAudioBackend(nullptr);
        pf::SetClock(nullptr);
    }
    CSoundManager& Manager() { return *controller->GetSoundManager(); }
    pf::snd::Session& Session() { return *controller->GetLibraryHandle(); }
    int Volume(int channel) {
        int v = -1;
        Session().GetVolume(channel, 0, v);
        return v;
    }
    bool Playing(int channel) { return Manager().IsChannelPlaying(channel); }
    // The game's time and the output together, as a game running in real time.
    void Advance(int ms) {
        clock.AdvanceMs(ms);
        backend.AdvanceMs(ms);
    }
    // Advances both and runs one frame of the controller.
    void Frame(int ms) {
        Advance(ms);
        controller->Update();
    }
};

}  // namespace media_test
