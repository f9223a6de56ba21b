/*
 * Converts a computer driver's character and its corner speeds between structs in memory,
 * fixed-size byte blocks and line-based text. The parsers and byte readers overwrite only the
 * entries their input supplies, so sources can be layered, a later one over an earlier. Path
 * helpers give an empty string for a car or theme out of range, which the read and write functions
 * turn into a plain false. Learning moves one corner speed per passage and marks it changed;
 * saving relies on those marks to decide which speeds override the ones on disk.
 */
#include "race/AIDriverData.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/fs.h"

namespace {

// Lines as a 256-byte line buffer reads them: up to and including the line end, at most 255
// characters (a longer line goes on as the next one).
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        // A 600-character line reaches the callback as pieces of 255, 255 and 90, and each piece
        // counts as a line, which matters to a parser that goes by line number.
        std::size_t n = std::min<std::size_t>(text.size(), 255);
        const std::size_t end = text.substr(0, n).find('\n');
        if (end != std::string_view::npos) n = end + 1;
        if (!f(text.substr(0, n))) return;
        text.remove_prefix(n);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The integer at the start of the text: leading blanks and a sign allowed, no digits give 0; a
// number beyond 32 bits saturates.
long long LeadingInt(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    // The cap applies after every digit, so the product stays far inside 64 bits however long the
    // digit run is: "99999999999" ends at 4294967296, which callers then clamp to their own range.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 32);
    return negative ? -v : v;
}

// The decimal number at the start of the text, read the same in every locale; 0 without one.
float LeadingFloat(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    // std::from_chars takes a leading minus but rejects a plus, so the plus is skipped by hand.
    if (i < s.size() && s[i] == '+') ++i;
    float v = 0.0f;
    // Parsing stops at the first character that doesn't fit, so "2.5 fast" gives 2.5. It also
    // accepts "inf" and "nan", which is why the table parser tests the result for being finite.
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc()) return 0.0f;
    return v;
}

// Reads at most `limit` bytes, then shrinks the string to what arrived. Only a failed open gives
// false; an empty file succeeds with empty text.
bool ReadHead(const std::string& path, std::size_t limit, std::string& out) {
    std::FILE* f = pf::OpenFile(path, "rb");
    if (!f) return false;
    out.resize(limit);
    out.resize(std::fread(out.data(), 1, limit, f));
    std::fclose(f);
    return true;
}

// Indexed by car id minus 60000, so the order is fixed: 60003 is "muscle.txt".
const char* const kPersonalityFiles[13] = {
    "bugracer.txt", "scorpion.txt", "bluemon.txt", "muscle.txt", "radium.txt",   "f1speed.txt", "viper.txt",
    "hotrod.txt",   "dragster.txt", "robot.txt",   "rocket.txt", "greenmon.txt", "xcar.txt"};
const char* const kCorneringFiles[4] = {"Jungle.dat", "Ice.dat", "Desert.dat", "City.dat"};

// Low byte first whatever the host's byte order. The cast to unsigned keeps the shift well defined
// for negative values: -2 is stored as FE FF.
void Put16(uint8_t* p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}
void Put32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to unsigned before shifting; a top byte of 0x80 or more would otherwise
// shift into an int's sign bit.
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                uint32_t(p[3]) << 24);
}

}  // namespace

// Indexed by corner class. The spelling reaches only the written text, since reading goes by line
// number and never compares keys.
const char* const kCornerKeys[kCornerClasses] = {
    "Small=",      "Big=",           "SmallSmall_Same=", "SmallSmall_Opp=", "BigBig_Same=",
    "BigBig_Opp=", "BigSamll_Same=", "SamllBig_Same=",   "BigSmall_Opp=",   "SmallBig_Opp="};

std::array<uint8_t, SAIPersonality::kBytes> SAIPersonality::ToBytes() const {
    // Zero-filled because byte 5 belongs to no field: it pads the 16-bit values to even offsets
    // and must come out the same each time.
    std::array<uint8_t, kBytes> b{};
    Put32(&b[0], reserved);
    b[4] = racingLine;
    Put16(&b[6], braking);
    Put16(&b[8], overtaking);
    Put16(&b[10], speed);
    Put32(&b[12], reflex);
    b[16] = blocking;
    b[17] = cutsCorners;
    b[18] = intelligence;
    b[19] = craziness;
    return b;
}

void SAIPersonality::CopyFrom(const uint8_t* data, std::size_t size) {
    // Starting from the current values is what lets a short input leave the rest alone: 8 bytes
    // replace only `reserved`, `racingLine` and `braking`. Null data writes the block back
    // unchanged.
    std::array<uint8_t, kBytes> b = ToBytes();
    if (data) std::memcpy(b.data(), data, std::min(size, kBytes));
    reserved = Get32(&b[0]);
    racingLine = b[4];
    braking = Get16(&b[6]);
    overtaking = Get16(&b[8]);
    speed = Get16(&b[10]);
    reflex = Get32(&b[12]);
    blocking = b[16];
    cutsCorners = b[17];
    intelligence = b[18];
    craziness = b[19];
}

void SAIPersonality::ParseText(std::string_view text) {
    // Tested in this order; the first key a line holds wins.
    static const char* const kKeys[9] = {"[Reflex]",   "[RacingLine]",  "[Overtaking]",
                                         "[Blocking]", "[CutsCorners]", "[Craziness]",
                                         "[Speed]",    "[Braking]",     "[Intelligence]"};
    ForEachLine(text, [this](std::string_view line) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return true;
        int key = -1;
        for (int k = 0; k < 9 && key < 0; ++k)
            if (line.find(kKeys[k]) != std::string_view::npos) key = k;
        if (key < 0) return true;
        // Text after "=" without digits counts as 0 and does not keep the old value. Out-of-range
        // numbers are clamped per key: "[Speed]=250" gives 100, "[Braking]=250" gives 200. When a
        // key appears on several lines, the last one stands.
        const long long v = LeadingInt(line.substr(eq + 1));
        const auto pct = [v] { return static_cast<uint8_t>(std::clamp<long long>(v, 0, 100)); };
        switch (key) {
        case 0: reflex = static_cast<int32_t>(std::clamp<long long>(v, 0, INT32_MAX)); break;
        case 1: racingLine = pct(); break;
        case 2: overtaking = pct(); break;
        case 3: blocking = pct(); break;
        case 4: cutsCorners = pct(); break;
        case 5: craziness = pct(); break;
        case 6: speed = pct(); break;
        case 7: braking = static_cast<int16_t>(std::clamp<long long>(v, 0, 200)); break;
        case 8: intelligence = pct(); break;
        }
        return true;
    });
}

std::string ResourceDirWithSlash(std::string dir) {
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
    return dir + '/';
}

std::string PersonalityTextPath(const std::string& resourceDir, int carId) {
    if (carId < 60000 || carId > 60012) return {};
    return ResourceDirWithSlash(resourceDir) + "AIData/" + kPersonalityFiles[carId - 60000];
}

std::string PersonalityBinPath(const std::string& textPath) {
    constexpr std::string_view kTxt = ".txt";
    // The match is case-sensitive: "muscle.txt" becomes "muscle.bin", but "muscle.TXT" becomes
    // "muscle.TXT.bin". The length test comes first so that the subtraction cannot wrap.
    if (textPath.size() >= kTxt.size() && textPath.compare(textPath.size() - 4, 4, kTxt) == 0)
        return textPath.substr(0, textPath.size() - 4) + ".bin";
    return textPath + ".bin";
}

bool ReadPersonalityFile(const std::string& path, SAIPersonality& out) {
    std::string text;
    // A personality is a dozen short lines; a huge file is read no further than this.
    if (path.empty() || !ReadHead(path, 64 * 1024, text)) return false;
    out.ParseText(text);
    return true;
}

bool WritePersonalityBin(const std::string& path, const SAIPersonality& p) {
    const auto bytes = p.ToBytes();
    // The game's own data beside its content: a link or a device at the name is replaced.
    return !path.empty() && pf::WriteOwnFileAtomic(path, bytes.data(), bytes.size());
}

// Clears the statistics and change marks along with the speeds, but leaves `count` as it is.
void SCorneringTable::Reset(float speed) {
    std::fill(std::begin(target), std::end(target), speed);
    std::fill(std::begin(highest), std::end(highest), 0.0f);
    std::fill(std::begin(skid), std::end(skid), 0.0f);
    std::fill(std::begin(changed), std::end(changed), uint8_t(0));
}

void SCorneringTable::CopySpeedsFrom(const uint8_t* data, std::size_t size) {
    if (!data) return;
    // Whole floats only: 10 bytes fill two entries and the last two bytes are ignored.
    const std::size_t n = std::min<std::size_t>(size / 4, kCornerClasses);
    for (std::size_t i = 0; i < n; ++i) {
        float v;
        std::memcpy(&v, data + 4 * i, 4);
        // A speed that is no number would turn every braking decision into one.
        if (std::isfinite(v)) target[i] = v;
    }
}

std::array<uint8_t, 40> SCorneringTable::SpeedBytes() const {
    std::array<uint8_t, 40> b{};
    std::memcpy(b.data(), target, 40);
    return b;
}

void SCorneringTable::ParseSpeedsText(std::string_view text) {
    int i = 0;
    ForEachLine(text, [&](std::string_view line) {
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            const float v = LeadingFloat(line.substr(eq + 1));
            if (std::isfinite(v)) target[i] = v;
        }
        // Every line advances the index, even one without "=", so a blank line leaves its class's
        // speed as it was instead of shifting the later ones up.
        return ++i < kCornerClasses;
    });
}

std::string SCorneringTable::SpeedsText() const {
    std::string out;
    for (int i = 0; i < kCornerClasses; ++i) {
        char number[64];
        // Independent of locale, like the reader, so the text reads back anywhere. The largest
        // float needs 47 characters with sign and decimals, so 64 are enough.
        const auto r = std::to_chars(number, number + sizeof number, target[i], std::chars_format::fixed, 6);
        out += kCornerKeys[i];
        out.append(number, r.ec == std::errc() ? r.ptr : number);
        out += '\n';
    }
    return out;
}

// With a corner speed of 3.0, a clean entry at 2.8 raises it to 3.03, while one at 2.6 (under 2.7)
// changes only the statistics. A skid at 3.2 lowers it to 2.85, a skid at 2.6 to 2.47, and a skid
// at 3.5 (over 3.3) is only recorded.
void SCorneringTable::Learn(int c, float entrySpeed, bool skidded, float ceiling) {
    if (c < 0 || c >= kCornerClasses || !std::isfinite(entrySpeed) || entrySpeed <= 0.0f) return;
    float next = target[c];
    if (skidded) {
        // Zero stands for no skid recorded yet, so it must not take part in the minimum.
        skid[c] = skid[c] > 0.0f ? std::min(skid[c], entrySpeed) : entrySpeed;
        // Far faster than the corner speed: the car could not brake down to it, which a lower
        // corner speed would not mend.
        if (entrySpeed > target[c] * 1.1f) return;
        next = std::min(target[c], entrySpeed) * kSkidStep;
    } else {
        highest[c] = std::max(highest[c], entrySpeed);
        if (entrySpeed < target[c] * 0.9f) return;
        next = target[c] * kCleanStep;
    }
    // A slow car's ceiling never pulls down what a faster one learned.
    const float top = std::max(std::isfinite(ceiling) ? ceiling : 0.0f, target[c]);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a speed of 3.0 and a ceiling of 2.5, a clean 3.03 is cut back to 3.0 and the
    // class is not marked changed.
    next = std::clamp(next, kLowestLearnedSpeed, std::max(top, kLowestLearnedSpeed));
    if (next != target[c]) changed[c] = 1;
    target[c] = next;
}

std::string CorneringAssetPath(int theme) {
    static const char* const kNames[4] = {"Jungle", "Ice", "Desert", "City"};
    if (theme < 0 || theme > 4) return {};
    // Theme 4 shares theme 3's table, here as well as in the file path and the asset id.
    return std::string("AIData\\CorneringData\\") + kNames[std::min(theme, 3)] + "_cornering.dat";
}

std::string CorneringDatPath(const std::string& resourceDir, int theme) {
    if (theme < 0 || theme > 4) return {};
    return ResourceDirWithSlash(resourceDir) + "AIData/CorneringData/" + kCorneringFiles[std::min(theme, 3)];
}

std::string CorneringTextPath(const std::string& datPath) {
    if (datPath.size() < 4) return datPath + ".txt";
    // Cuts the last four characters without checking what they are, so it expects a path with a
    // three-letter extension: "City.dat" gives "City.txt".
    return datPath.substr(0, datPath.size() - 4) + ".txt";
}

int CorneringAssetId(int theme) {
    // The ids do not rise with the theme: 2 maps to 4999, while 3 and 4 map to 3999.
    static const int kIds[5] = {1999, 2999, 4999, 3999, 3999};
    return theme >= 0 && theme <= 4 ? kIds[theme] : -1;
}

bool ReadCorneringText(const std::string& datPath, SCorneringTable& table) {
    std::string text;
    // Ten pieces of at most 255 characters fit in this limit, so no line the parser would use is
    // cut off.
    if (datPath.empty() || !ReadHead(CorneringTextPath(datPath), kCornerClasses * 256, text)) return false;
    table.ParseSpeedsText(text);
    return true;
}

bool SaveCorneringFiles(const std::string& datPath, SCorneringTable& table) {
    if (datPath.empty()) return false;
    // Works on a copy, so the caller's speeds stay as they were if the text cannot be written.
    SCorneringTable merged = table;
    std::string onDisk;
    if (ReadHead(datPath, 40, onDisk)) {
        // Disk speeds go over everything first, then the changed classes are put back. If this run
        // moved class 0 to 3.2 and the disk meanwhile holds 2.9 for class 1, both survive; writing
        // the table directly would undo the 2.9.
        merged.CopySpeedsFrom(reinterpret_cast<const uint8_t*>(onDisk.data()), onDisk.size());
        for (int i = 0; i < kCornerClasses; ++i)
            if (table.changed[i]) merged.target[i] = table.target[i];
    }
    const auto bytes = merged.SpeedBytes();
    pf::WriteOwnFileAtomic(datPath, bytes.data(), bytes.size());
    const std::string text = merged.SpeedsText();
    if (!pf::WriteOwnFileAtomic(CorneringTextPath(datPath), text.data(), text.size())) return false;
    std::copy(std::begin(merged.target), std::end(merged.target), std::begin(table.target));
    return true;
}
