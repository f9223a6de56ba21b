#pragma once
// What gives a computer driver its character: the personality of the car it drives (nine
// numbers in a 20-byte block, shipped as an asset per car and editable as a text file that the
// game converts to the block's ".bin"), and the cornering table of its world theme (ten corner
// speeds, one per corner class, shipped as an asset per theme and kept as a ".dat" and a ".txt"
// that the "/LOAD_TEXT" runs read and write back). Everything here works on bytes, text and
// paths; the driver decides where they come from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct SAIPersonality {
    static constexpr std::size_t kBytes = 20;
    int32_t reserved = 0;
    uint8_t racingLine = 100;    // how exactly the racing line is held
    int16_t braking = 100;       // percentage applied to the cornering speeds
    int16_t overtaking = 100;    // chance to overtake a car in front
    int16_t speed = 100;         // top throttle
    int32_t reflex = 250;        // ms between behaviour scans
    uint8_t blocking = 0;        // chance to block or ram
    uint8_t cutsCorners = 0;     // random extra braking percentage
    uint8_t intelligence = 100;  // chance to go for a pickup
    uint8_t craziness = 0;       // chance to start crazy driving

    std::array<uint8_t, kBytes> ToBytes() const;
    // Copies the bytes over the block's leading bytes; a longer input is cut at the block's size,
    // a shorter one leaves the rest as it was.
    void CopyFrom(const uint8_t* data, std::size_t size);
    // Reads the text: every line naming a key and holding "=" sets that key, clamped to its
    // range; the rest keep their values.
    void ParseText(std::string_view text);
    bool operator==(const SAIPersonality&) const = default;
};

// The text file of a car (60000..60012) in the folder AIData under the resource directory;
// empty for any other car.
std::string PersonalityTextPath(const std::string& resourceDir, int carId);
// The ".bin" beside a personality text file: only the ".txt" suffix is replaced.
std::string PersonalityBinPath(const std::string& textPath);
// Reads a personality text file over the block (line by line, at most 255 characters a line);
// false when it does not open.
bool ReadPersonalityFile(const std::string& path, SAIPersonality& out);
bool WritePersonalityBin(const std::string& path, const SAIPersonality& p);

// The ten corner classes and the keys that name them in the text files (as the files have them).
constexpr int kCornerClasses = 10;
extern const char* const kCornerKeys[kCornerClasses];

struct SCorneringTable {
    int32_t count = 0;  // 1 or more: in use
    float target[kCornerClasses] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    float highest[kCornerClasses] = {};
    float skid[kCornerClasses] = {};
    uint8_t changed[kCornerClasses] = {};

    void Reset(float speed);
    // The ".dat" bytes (and the cornering asset): ten little-endian floats over the speeds; a
    // short input fills only the leading entries, a longer one is cut at ten.
    void CopySpeedsFrom(const uint8_t* data, std::size_t size);
    std::array<uint8_t, 40> SpeedBytes() const;
    // The text file: line i (of at most ten) sets speed i from the number after its first "=";
    // the key itself is not compared.
    void ParseSpeedsText(std::string_view text);
    std::string SpeedsText() const;

    // The adaptive adjustment of a learning run, after one passage through a corner of class c
    // entered at entrySpeed. A skid (or running wide) takes the corner speed a twentieth under
    // the entry speed or the corner speed, whichever is lower, unless the car came in far faster
    // than the corner speed (it could not brake down to it); a clean passage at the corner
    // speed raises it by a hundredth, up to the ceiling (the car's top speed). So the speed
    // settles where about one passage in six skids, and many cars and races, each nudging the
    // table they loaded, agree on it rather than on the last one's. A clean passage well below
    // the corner speed says nothing about it. The highest clean and the lowest skidding entry
    // are kept as statistics. Marks the class changed when its speed moved.
    static constexpr float kLowestLearnedSpeed = 1.0f;
    static constexpr float kSkidStep = 0.95f;
    static constexpr float kCleanStep = 1.01f;
    void Learn(int c, float entrySpeed, bool skidded, float ceiling);
};

// The logical path the content set packs a theme's cornering asset under; empty outside 0..4.
std::string CorneringAssetPath(int theme);
// The cornering ".dat" of a theme under the resource directory; empty for themes outside 0..4.
std::string CorneringDatPath(const std::string& resourceDir, int theme);
std::string CorneringTextPath(const std::string& datPath);
// The cornering asset of a theme; -1 for themes outside 0..4.
int CorneringAssetId(int theme);
// Reads the ".txt" of a ".dat" over the speeds; false when it does not open.
bool ReadCorneringText(const std::string& datPath, SCorneringTable& table);
// Merges the ".dat" on disk (when readable) with the table's changed entries, writes both files
// (each to a temporary name, then renamed) and takes the merged speeds; true when the ".txt" was
// written.
bool SaveCorneringFiles(const std::string& datPath, SCorneringTable& table);

// A resource directory as the asset manager gives it (ending in a separator or not) with "/".
std::string ResourceDirWithSlash(std::string dir);
