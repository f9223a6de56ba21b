/*
 * Keeps the channel numbers the sound manager returns in slots for cars, world objects and one-off
 * car events, and follows them up in Update. The Play calls set a sound's gain as it starts;
 * SetCarPosition merely stores position and pitch, which reach the running channels at the next
 * Update. Car slot 0 is the listener, so distances are measured from its stored position. Without
 * a sound manager nothing is played. On a shared screen distance plays no part: cars sound at full
 * gain and world objects not at all.
 */
#include "media/GameSoundController.h"

#include "app/App.h"
#include "app/GameOptions.h"
#include "media/MediaHost.h"
#include "media/SoundManager.h"

#include <cmath>

namespace {

// Sample ids indexed by world theme: theme 2, for instance, has five to pick from.
const std::vector<int> kAmbience[4] = {
    {49935},
    {49940, 49941, 49942},
    {49951, 49952, 49953, 49954, 49958},
    {49962},
};
const std::vector<int> kNoAmbience;

}  // namespace

// Defined here, like the destructor, because the header only declares CSoundManager and the
// unique_ptr needs the complete type to delete it.
CGameSoundController::CGameSoundController() = default;

CGameSoundController::~CGameSoundController() { StopSoundManager(); }

// A theme outside 0 to 3 gets the empty list. Both lists live as long as the program, so the
// reference stays valid.
const std::vector<int>& CGameSoundController::GetAmbientSamples(int theme) {
    return theme >= 0 && theme < 4 ? kAmbience[theme] : kNoAmbience;
}

void CGameSoundController::StartSoundManager() {
    // Without this, a second start would build the new manager while the old one still ran.
    StopSoundManager();
    m_pSoundManager = std::make_unique<CSoundManager>(this);
    // Without a device the library still keeps its channels in the game's time: the game plays
    // and chains its sounds as with one, and nothing is heard.
    m_pSoundManager->StartManager();
    // Written back through the options, which hand the value to SetVolume.
    if (CGameOptions* options = g_pApp ? g_pApp->GetGameOptions() : nullptr)
        options->Set(CGameOptions::OPTION_VOLUME, options->Get(CGameOptions::OPTION_VOLUME));
}

void CGameSoundController::StopSoundManager() {
    if (!m_pSoundManager) return;
    // Comes before the reset, as channels can only be stopped through a manager that still exists.
    StopCarChannels();
    m_pSoundManager->StopManager();
    m_pSoundManager.reset();
}

// With no manager the value is dropped here; StartSoundManager sends the stored option through
// again once it has made one.
void CGameSoundController::SetVolume(std::uint8_t percent) {
    if (m_pSoundManager) m_pSoundManager->SetMasterVolume(percent);
}

void CGameSoundController::SetPaused(bool pause) {
    if (m_pSoundManager) m_pSoundManager->PauseChannels(pause);
}

void CGameSoundController::StartRace(int carCount, bool sharedScreen) {
    m_raceRunning = true;
    m_carCount = carCount;
    m_sharedScreen = sharedScreen;
    if (!m_pSoundManager) return;
    StopSpeech();
    FreeWorldSlots();
}

// Event sounds are not cut off: they play out, and Update frees their slots.
void CGameSoundController::StopRace() {
    m_raceRunning = false;
    m_sharedScreen = false;
    if (!m_pSoundManager) return;
    StopCarChannels();
    FreeWorldSlots();
}

void CGameSoundController::StopCarChannels() {
    for (TCarSound& car : m_cars) {
        if (m_pSoundManager) {
            if (car.engineChannel != -1) m_pSoundManager->StopChannel(car.engineChannel, 0);
            if (car.extraChannel != -1) m_pSoundManager->StopChannel(car.extraChannel, 0);
        }
        car.engineChannel = -1;
        car.extraChannel = -1;
    }
}

void CGameSoundController::FreeWorldSlots() {
    for (TWorldSound& w : m_world) {
        if (w.channel != -1 && m_pSoundManager) m_pSoundManager->StopChannel(w.channel, 0);
        // The reset also puts soundId back to -1; an id left behind would make
        // PlayWorldObjectSound refuse that sound as a duplicate.
        w = TWorldSound{};
    }
}

// Falls in a straight line with distance: 45 units apart gives 1 - 45/90 = 0.5, and 120 apart
// gives 0 rather than a negative gain.
float CGameSoundController::GetDistanceGain(const QUVector& a, const QUVector& b) const {
    if (!m_pSoundManager) return 0.0f;
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    const float d = (dx == 0 && dy == 0 && dz == 0) ? 0.0f : std::sqrt(dx * dx + dy * dy + dz * dz);
    return d < kMaxDistance ? 1.0f - d / kMaxDistance : 0.0f;
}

float CGameSoundController::CarGain(int slot) const {
    return m_sharedScreen ? 1.0f : GetDistanceGain(m_cars[slot].position, m_cars[0].position);
}

void CGameSoundController::SetCarPosition(int slot, const QUVector& position, float pitch) {
    if (slot < 0 || slot >= kCarSlots) return;
    m_cars[slot].position = position;
    m_cars[slot].pitch = pitch;
}

void CGameSoundController::ReplaceCarSound(int slot, int soundId) {
    if (!m_pSoundManager || slot < 0 || slot >= kCarSlots) return;
    TCarSound& car = m_cars[slot];
    if (car.engineChannel != -1) m_pSoundManager->StopChannel(car.engineChannel, 0);
    car.engineChannel = m_pSoundManager->PlaySound(soundId, CarGain(slot), true);
    // The new engine sound runs at scale 1 until SetCarPosition stores another pitch.
    car.pitch = 1.0f;
}

void CGameSoundController::PlayCarSound(int slot, int soundId) {
    if (!m_pSoundManager || slot < 0 || slot >= kCarSlots) return;
    const int channel = m_pSoundManager->PlaySound(soundId, CarGain(slot), true);
    if (channel != -1) m_cars[slot].extraChannel = channel;
}

void CGameSoundController::StopCarSound(int slot) {
    if (!m_pSoundManager || slot < 0 || slot >= kCarSlots) return;
    if (m_cars[slot].extraChannel != -1) {
        m_pSoundManager->StopChannel(m_cars[slot].extraChannel, 0);
        m_cars[slot].extraChannel = -1;
    }
}

// Plays a one-shot at the gain the car has at this moment. Update does not follow the car for it,
// so that gain holds to the end.
void CGameSoundController::PlayCarEventSound(int soundId, int slot) {
    if (!m_pSoundManager || slot < 0 || slot >= kCarSlots) return;
    int free = -1;
    // Searches from slot 5 down to 0. With all six taken the request is dropped; no playing sound
    // is cut off for it.
    for (int i = kEventSlots - 1; i >= 0 && free == -1; --i)
        if (!m_events[i].inUse) free = i;
    if (free == -1) return;
    for (const TEventSound& e : m_events)
        if (e.soundId == soundId) return;  // the same event sound never overlaps itself
    const float gain = CarGain(slot);
    if (gain == 0.0f) return;
    const int channel = m_pSoundManager->PlaySound(soundId, gain, false);
    // Recorded even if the channel is -1: the next Update clears such a slot, and until then the
    // same id is refused.
    m_events[free] = {channel, m_cars[slot].position, soundId, true};
}

void CGameSoundController::PlayWorldObjectSound(int soundId, const QUVector& position, bool loop,
                                                int causingDriverSlot) {
    if (!m_pSoundManager) return;
    // With a single listener, only what the car in slot 0 sets off is heard, however near another
    // car may be.
    if (!m_sharedScreen && causingDriverSlot != 0) return;
    int free = -1;
    for (int i = kWorldSlots - 1; i >= 0 && free == -1; --i)
        if (!m_world[i].inUse) free = i;
    if (free == -1) return;
    for (const TWorldSound& w : m_world)
        if (w.soundId == soundId) return;
    if (m_sharedScreen) return;  // world object sounds are not heard on a shared screen
    const float gain = GetDistanceGain(position, m_cars[0].position);
    if (gain == 0.0f) return;
    const int channel = m_pSoundManager->PlaySound(soundId, gain, loop);
    m_world[free] = {channel, position, loop, soundId, true};
}

void CGameSoundController::Update() {
    if (!m_pSoundManager) return;
    CSoundManager& sm = *m_pSoundManager;
    // End-of-sample callbacks (the ambience's next sample) run here, on the main thread.
    sm.Pump();
    sm.UpdateScripts();
    for (int slot = 0; slot < kCarSlots; ++slot) {
        TCarSound& car = m_cars[slot];
        // Gains are worked out afresh because both the car and the listener move. On a shared
        // screen they stay at the 1 they started with, and only the pitch is updated.
        if (!m_sharedScreen) {
            const float gain = GetDistanceGain(car.position, m_cars[0].position);
            if (car.engineChannel != -1) sm.SetChannelGain(car.engineChannel, gain);
            if (car.extraChannel != -1) sm.SetChannelGain(car.extraChannel, gain);
        }
        if (car.engineChannel != -1) sm.SetChannelFrequencyScale(car.engineChannel, car.pitch);
    }
    if (!m_sharedScreen) {
        for (TWorldSound& w : m_world) {
            if (!w.inUse) continue;
            if (w.channel == -1) {
                w = TWorldSound{};
            } else if (sm.IsChannelPlaying(w.channel)) {
                const float gain = GetDistanceGain(w.position, m_cars[0].position);
                sm.SetChannelGain(w.channel, gain);
                // A loop that falls out of range gives up its slot and must be requested again to
                // be heard. A one-shot keeps its slot at gain 0, so it can become audible again if
                // the listener returns before it ends.
                if (w.looping && gain == 0.0f) {
                    sm.StopChannel(w.channel, 0);
                    w = TWorldSound{};
                }
            } else {
                sm.StopChannel(w.channel, 0);
                w = TWorldSound{};
            }
        }
    }
    // Done on a shared screen too, since car events play there; otherwise the six slots would fill
    // up and stay taken.
    for (TEventSound& e : m_events) {
        if (!e.inUse) continue;
        if (e.channel == -1) {
            e = TEventSound{};
        } else if (!sm.IsChannelPlaying(e.channel)) {
            sm.StopChannel(e.channel, 0);
            e = TEventSound{};
        }
    }
}

void CGameSoundController::PlayUISound(int soundId) {
    if (m_pSoundManager) m_uiChannel = m_pSoundManager->PlayFrontEnd(soundId);
}

void CGameSoundController::StopUISound() {
    if (m_pSoundManager && m_uiChannel != -1) {
        m_pSoundManager->StopChannel(m_uiChannel, 0);
        m_uiChannel = -1;
    }
}

// Asks about channel 0 by its number, whatever m_uiChannel holds; IsSpeechPlaying does the same
// with channel 1.
bool CGameSoundController::IsUISoundPlaying() {
    return m_pSoundManager && m_pSoundManager->IsChannelPlaying(0);
}

// Refused during a race. StartRace also stops speech already playing, whereas SetRaceOn only
// blocks new requests.
void CGameSoundController::PlaySpeech(int soundId, bool loop) {
    if (!m_pSoundManager || m_raceRunning) return;
    m_speechChannel = m_pSoundManager->PlaySpeech(soundId, loop);
}

void CGameSoundController::StopSpeech() {
    if (m_pSoundManager && m_speechChannel != -1) {
        m_pSoundManager->StopChannel(m_speechChannel, 0);
        m_speechChannel = -1;
    }
}

bool CGameSoundController::IsSpeechPlaying() {
    return m_pSoundManager && m_pSoundManager->IsChannelPlaying(1);
}

void CGameSoundController::StartAmbience() {
    if (!m_pSoundManager) return;
    m_ambienceOn = true;
    // The theme is read at this moment only, so a later change of theme needs another call to pass
    // on its samples.
    m_pSoundManager->StartRandomSamples(GetAmbientSamples(MediaHost().GetWorldTheme()));
}

void CGameSoundController::StopAmbience() {
    if (!m_pSoundManager) return;
    m_ambienceOn = false;
    m_pSoundManager->StopRandomSamples();
}

void CGameSoundController::PlayNextRandomSample() {
    if (m_pSoundManager) m_pSoundManager->PlayRandomSample();
}

pf::snd::Session* CGameSoundController::GetLibraryHandle() const {
    return m_pSoundManager ? m_pSoundManager->GetHandle() : nullptr;
}

std::shared_ptr<pf::snd::Mixer> CGameSoundController::GetDirectSound() const {
    return m_pSoundManager ? m_pSoundManager->GetDirectSound() : nullptr;
}

// The channel goes into no slot, so Update neither fades nor stops it: the caller must keep the
// number.
int CGameSoundController::PlaySound(int soundId, float gain, bool loop) {
    return m_pSoundManager ? m_pSoundManager->PlaySound(soundId, gain, loop) : -1;
}
