// The checks a MIDI file and a SoundFont pass before the synthesizer is given them.
#include "platform/midi/midi.h"

#include <algorithm>
#include <cstring>

namespace pf::midi {

namespace {

std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// A variable-length quantity of at most four bytes inside [p, end).
bool ReadVlq(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const std::uint8_t b = *p++;
        out = (out << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool ParseTrack(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& ticks, std::string* error) {
    std::uint8_t running = 0;
    ticks = 0;
    while (p < end) {
        std::uint32_t delta;
        if (!ReadVlq(p, end, delta)) return Fail(error, "event time runs past its track");
        ticks += delta;
        if (p >= end) return Fail(error, "track ends after an event time");
        std::uint8_t status = *p;
        if (status & 0x80) {
            ++p;
        } else if (running) {
            status = running;  // running status: the byte read is the first data byte
        } else {
            return Fail(error, "data byte without a status");
        }
        if (status == 0xFF) {
            running = 0;
            if (p >= end) return Fail(error, "meta event without a type");
            const std::uint8_t type = *p++;
            std::uint32_t length;
            if (!ReadVlq(p, end, length) || length > std::uint32_t(end - p))
                return Fail(error, "meta event runs past its track");
            if (type == 0x51 && length != 3) return Fail(error, "tempo event not 3 bytes long");
            p += length;
            if (type == 0x2F) return true;  // end of track: whatever follows in the chunk is ignored
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            std::uint32_t length;
            if (!ReadVlq(p, end, length) || length == 0 || length > std::uint32_t(end - p))
                return Fail(error, "system-exclusive event runs past its track");
            p += length;
        } else if (status >= 0xF0) {
            return Fail(error, "system message inside a file");
        } else {
            running = status;
            const int kind = status >> 4;
            const int count = (kind == 0xC || kind == 0xD) ? 1 : 2;
            if (count > end - p) return Fail(error, "channel event runs past its track");
            for (int i = 0; i < count; ++i)
                if (p[i] & 0x80) return Fail(error, "data byte of 0x80 or more");
            p += count;
        }
    }
    return true;
}

}  // namespace

bool ParseSmf(const std::uint8_t* data, std::size_t size, SmfInfo* info, std::string* error) {
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) return Fail(error, "no MIDI file header");
    const std::uint32_t headerLength = Be32(data + 4);
    if (headerLength < 6 || headerLength > size - 8) return Fail(error, "header length wrong");
    SmfInfo result;
    result.format = Be16(data + 8);
    result.tracks = Be16(data + 10);
    const std::uint16_t division = Be16(data + 12);
    if (result.format > 2) return Fail(error, "unknown MIDI file format");
    if (result.tracks == 0 || (result.format == 0 && result.tracks != 1))
        return Fail(error, "wrong number of tracks");
    if (division == 0 || (division & 0x8000))
        return Fail(error, "time division not in ticks per quarter note");
    result.division = division;

    std::size_t at = 8 + headerLength;
    int found = 0;
    while (found < result.tracks) {
        if (size - at < 8) return Fail(error, "fewer tracks than the header says");
        const std::uint32_t length = Be32(data + at + 4);
        if (length > size - at - 8) return Fail(error, "chunk runs past the end of the file");
        const std::uint8_t* body = data + at + 8;
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            std::uint64_t ticks = 0;
            if (!ParseTrack(body, body + length, ticks, error)) return false;
            result.lengthTicks = std::max(result.lengthTicks, ticks);
            ++found;
        }
        at += 8 + std::size_t(length);
    }
    // The synthesizer counts ticks in 32 signed bits.
    if (result.lengthTicks > kMaxLengthTicks) return Fail(error, "song too long");
    if (info) *info = result;
    return true;
}

namespace {

// One track read event by event, for merging: the file has already passed ParseSmf.
struct TrackCursor {
    const std::uint8_t* p;
    const std::uint8_t* end;
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    int track = 0;
    bool done = false;
    // The event under the cursor: its status and its bytes after the status.
    std::uint8_t status = 0;
    const std::uint8_t* body = nullptr;
    std::size_t bodySize = 0;
    std::uint8_t metaType = 0;

    // Steps onto the next event; false (and done) at the end of the track.
    bool Next() {
        if (done || p >= end) return !(done = true);
        std::uint32_t delta = 0;
        ReadVlq(p, end, delta);
        tick += delta;
        status = *p;
        if (status & 0x80)
            ++p;
        else
            status = running;
        if (status == 0xFF) {
            running = 0;
            metaType = *p++;
            std::uint32_t length = 0;
            ReadVlq(p, end, length);
            body = p;
            bodySize = length;
            p += length;
            if (metaType == 0x2F) p = end;
        } else if (status == 0xF0 || status == 0xF7) {
            running = 0;
            std::uint32_t length = 0;
            ReadVlq(p, end, length);
            body = p;
            bodySize = length;
            p += length;
        } else {
            running = status;
            const int kind = status >> 4;
            body = p;
            bodySize = (kind == 0xC || kind == 0xD) ? 1 : 2;
            p += bodySize;
        }
        return true;
    }
};

void PutVlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) out.push_back(bytes[--n]);
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// The checked file as the synthesizer is given it: one track holding every track's channel
// events, system-exclusive messages and tempo changes in time order, each with its status
// byte, and one end of track at the song's length. Other chunks, other meta events and the
// tracks' own ends are left out, so that the synthesizer reads only what we have read.
std::vector<std::uint8_t> MergeTracks(const std::uint8_t* data, const SmfInfo& info) {
    std::vector<TrackCursor> cursors;
    cursors.reserve(static_cast<std::size_t>(info.tracks));
    std::size_t at = 8 + Be32(data + 4);
    while (static_cast<int>(cursors.size()) < info.tracks) {
        const std::uint32_t length = Be32(data + at + 4);
        if (std::memcmp(data + at, "MTrk", 4) == 0) {
            TrackCursor c{data + at + 8, data + at + 8 + length};
            c.track = static_cast<int>(cursors.size());
            if (c.Next())
                cursors.push_back(c);
            else
                cursors.push_back(TrackCursor{c.end, c.end, 0, 0, c.track, true});
        }
        at += 8 + std::size_t(length);
    }
    // Earliest event first; at the same time the lower track first, as a sequencer plays them.
    auto later = [&](int a, int b) {
        const TrackCursor& x = cursors[static_cast<std::size_t>(a)];
        const TrackCursor& y = cursors[static_cast<std::size_t>(b)];
        return x.tick != y.tick ? x.tick > y.tick : x.track > y.track;
    };
    std::vector<int> heap;
    for (const TrackCursor& c : cursors)
        if (!c.done) heap.push_back(c.track);
    std::make_heap(heap.begin(), heap.end(), later);

    std::vector<std::uint8_t> track;
    std::uint64_t last = 0;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        TrackCursor& c = cursors[static_cast<std::size_t>(heap.back())];
        const bool meta = c.status == 0xFF;
        const bool keep = !meta || (c.metaType == 0x51 && c.bodySize == 3);
        if (keep && c.status != 0xF7) {
            // Never more than the largest delta of one track (at most 28 bits): the event
            // before it in its own track was merged no later than the last one written.
            PutVlq(track, static_cast<std::uint32_t>(c.tick - last));
            last = c.tick;
            track.push_back(c.status);
            if (meta) track.push_back(c.metaType);
            if (meta || c.status == 0xF0) PutVlq(track, static_cast<std::uint32_t>(c.bodySize));
            track.insert(track.end(), c.body, c.body + c.bodySize);
        }
        if (c.Next())
            std::push_heap(heap.begin(), heap.end(), later);
        else
            heap.pop_back();
    }
    PutVlq(track, static_cast<std::uint32_t>(info.lengthTicks - last));
    track.insert(track.end(), {0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    out.push_back(static_cast<std::uint8_t>(info.division >> 8));
    out.push_back(static_cast<std::uint8_t>(info.division & 0xFF));
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    PutBe32(out, static_cast<std::uint32_t>(track.size()));
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

}  // namespace

std::unique_ptr<Segment> Segment::FromMemory(const std::uint8_t* data, std::size_t size) {
    SmfInfo info;
    if (!ParseSmf(data, size, &info)) return nullptr;
    std::unique_ptr<Segment> s(new Segment);
    s->m_bytes.assign(data, data + size);
    s->m_playable = std::make_shared<const std::vector<std::uint8_t>>(MergeTracks(data, info));
    s->m_info = info;
    s->m_loopEnd = info.lengthTicks;
    return s;
}

namespace {

bool IsSoundFont(const std::uint8_t* data, std::size_t size) {
    return data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "sfbk", 4) == 0 &&
           Le32(data + 4) <= size - 8;
}

}  // namespace

std::unique_ptr<Collection> Collection::FromMemory(const std::uint8_t* data, std::size_t size) {
    if (!IsSoundFont(data, size)) return nullptr;
    std::unique_ptr<Collection> c(new Collection);
    c->m_bytes.assign(data, data + size);
    return c;
}

std::unique_ptr<Collection> Collection::FromMemory(std::vector<std::uint8_t>&& bytes) {
    if (!IsSoundFont(bytes.data(), bytes.size())) return nullptr;
    std::unique_ptr<Collection> c(new Collection);
    c->m_bytes = std::move(bytes);
    return c;
}

}  // namespace pf::midi
