#pragma once
// One RIFF WAVE sample held in memory and opened in the sound library.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sndlib/sndlib.h"

// Where a WAVE image keeps its format and its samples.
struct SWaveChunks {
    std::uint8_t format[20] = {};  // the "fmt " body; bytes it does not have are zero
    std::uint32_t formatSize = 0;
    std::size_t dataOffset = 0;  // first sample byte
    std::size_t dataLength = 0;
};

class CSound {
public:
    CSound() = default;
    virtual ~CSound();
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    // Finds the "fmt " and "data" chunks. Chunk sizes are taken as stored (no pad byte after an
    // odd one); a "fmt " body over 18 bytes, a chunk header or body that crosses the end of the
    // image, or a missing chunk refuses the image. Never reads outside [data, data + size).
    static bool ParseWave(const std::uint8_t* data, std::size_t size, SWaveChunks& out);

    // Keeps the image and opens its wave in the current sound session; false when the image
    // does not parse or the library refuses its format (only 8- and 16-bit PCM plays).
    bool Open(int soundId, std::vector<std::uint8_t> data);
    // A wave open in the sound session that runs now. A sound opened in an earlier session (the
    // sound manager was started again since) is not valid: its wave went with that session.
    virtual bool IsValid() const;
    std::uint32_t GetSampleRate() const { return m_sampleRate; }
    pf::snd::WaveHandle GetWave() const { return m_wave; }
    int GetSoundId() const { return m_soundId; }

private:
    int m_soundId = 0;
    pf::snd::WaveHandle m_wave = 0;
    std::uint32_t m_sampleRate = 0;
    std::vector<std::uint8_t> m_data;
};

// The library handle of the game sound controller's sound manager; null without one. Read at
// every use rather than kept, so no sound holds on to a closed session.
pf::snd::Session* CurrentSoundSession();
