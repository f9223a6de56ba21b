#include "media/Sound.h"

#include "media/MediaHost.h"

#include <cstring>

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// A read cursor over the image: reads copy and advance, skips only advance; nothing moves past
// the end.
struct Cursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::size_t Remaining() const { return size - pos; }
    bool Read(void* out, std::size_t n) {
        if (n > Remaining()) return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    bool Skip(std::size_t n) {
        if (n > Remaining()) return false;
        pos += n;
        return true;
    }
};

// The chunk search: headers are read, bodies of other chunks skipped by their stored size (0 or
// a negative size skips nothing), while fewer bytes than were left at the start have been
// consumed. On success the cursor stands just behind the found header.
bool FindChunk(Cursor& c, const char* id, std::uint32_t& chunkSize) {
    const std::size_t remembered = c.Remaining();
    std::size_t consumed = 0;
    std::uint8_t header[8] = {};
    if (!c.Read(header, 8)) return false;
    consumed += 8;
    while (std::memcmp(header, id, 4) != 0 && consumed < remembered) {
        const std::uint32_t size = Le32(header + 4);
        const std::size_t skip = static_cast<std::int32_t>(size) > 0 ? size : 0;
        if (!c.Skip(skip)) return false;
        consumed += skip;
        std::memset(header, 0, sizeof header);
        if (!c.Read(header, 8)) return false;
        consumed += 8;
    }
    if (std::memcmp(header, id, 4) != 0) return false;  // code 265: not found
    chunkSize = Le32(header + 4);
    return true;
}

}  // namespace

bool CSound::ParseWave(const std::uint8_t* data, std::size_t size, SWaveChunks& out) {
    out = SWaveChunks{};
    if (!data) return false;
    Cursor c{data, size};
    std::uint8_t riff[12];
    if (!c.Read(riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;
    std::uint32_t fmtSize = 0;
    if (!FindChunk(c, "fmt ", fmtSize) || fmtSize > 18) return false;
    if (!c.Read(out.format, fmtSize)) return false;
    out.formatSize = fmtSize;
    std::uint32_t dataSize = 0;
    if (!FindChunk(c, "data", dataSize)) return false;
    // Samples that would run past the image are refused, never handed to the library.
    if (dataSize > c.Remaining()) return false;
    out.dataOffset = c.pos;
    out.dataLength = dataSize;
    return true;
}

pf::snd::Session* CurrentSoundSession() { return MediaHost().GetSoundSession(); }

CSound::~CSound() {
    pf::snd::Session* session = CurrentSoundSession();
    if (m_wave && session && session->HasWave(m_wave)) session->FreeWave(m_wave);
}

bool CSound::Open(int soundId, std::vector<std::uint8_t> data) {
    m_soundId = soundId;
    m_data = std::move(data);
    SWaveChunks chunks;
    if (!ParseWave(m_data.data(), m_data.size(), chunks)) return false;
    m_sampleRate = Le32(chunks.format + 4);
    pf::snd::Session* session = CurrentSoundSession();
    if (!session) return false;
    pf::snd::WaveParams params;
    params.format = chunks.format;
    params.formatSize = sizeof chunks.format;
    params.data = m_data.data() + chunks.dataOffset;
    params.dataLength = chunks.dataLength;
    params.soundId = soundId;
    m_wave = session->OpenWave(params);
    return m_wave != 0;
}

bool CSound::IsValid() const {
    pf::snd::Session* session = CurrentSoundSession();
    return m_wave != 0 && session && session->HasWave(m_wave);
}
