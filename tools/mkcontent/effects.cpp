// The effects of the content set: particle definitions (assets 9001 to 9071) and their
// textures, the sprite textures, the drop-shadow texture and the four themes' skid-mark
// textures. Textures that blend are 32-bit with the shape in alpha over one colour: black for
// the darkness of shadows and skid marks, white for the cloud of the landing, eraser and
// put-back puffs (the particles' own colours show true on it); or 24-bit white shapes on
// black, whose brightness becomes their alpha when the game marks them translucent (the other
// particles, sprites).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "DataValues.h"
#include "Family.h"
#include "Images.h"

namespace mkcontent {
namespace {

constexpr int kTypeParticle = 27;

// Particle textures.
constexpr int kTexBlob = 9501;
constexpr int kTexSpark = 9502;
constexpr int kTexPuff = 9503;
constexpr int kTexFlame = 9504;
constexpr int kTexCloud = 9505;
// Sprite textures: a round glow and the four players' markers.
constexpr int kTexGlow = 9516;
constexpr int kTexMarkers[4] = {60302, 60303, 60304, 60305};
// The drop shadow and the skid marks of jungle, ice, desert and city.
constexpr int kTexShadow = 6140;
constexpr int kTexSkid[4] = {6133, 6131, 6132, 6130};

// A 32-bit TGA (BGRA) of one colour, top row first, from a function of (u, v) in 0..1 giving
// alpha.
template <typename Alpha>
std::vector<uint8_t> Tga32(int w, int h, Rgb colour, Alpha alpha) {
    std::vector<uint8_t> out = {
        0,  0,   2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
        32, 0x28};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float a = alpha((x + 0.5f) / float(w), (y + 0.5f) / float(h));
            out.insert(out.end(), {colour.b, colour.g, colour.r,
                                   uint8_t(std::lround(255.0f * (a < 0 ? 0 : (a > 1 ? 1 : a))))});
        }
    return out;
}

// A 24-bit grey picture from a function of (u, v) giving brightness 0..1, tinted.
template <typename Bright>
std::vector<uint8_t> Grey24(int w, int h, Rgb tint, Bright bright) {
    std::vector<Rgb> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float b = bright((x + 0.5f) / float(w), (y + 0.5f) / float(h));
            b = b < 0 ? 0 : (b > 1 ? 1 : b);
            px.push_back(Mix(Rgb{0, 0, 0}, tint, b));
        }
    return Tga24(w, h, px, false);
}

float Radius(float u, float v) { return std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)) * 2.0f; }

// Deterministic noise for the smoke puff.
float Noise(int x, int y) {
    uint32_t n = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return float(n & 0xFFFF) / 65535.0f;
}

struct ParticleDef {
    int id;
    const char* name;
    int count;
    float interval[2];
    int burst[2];
    int repeat[2];
    int texture;
    float lifetime;
    float window[2];
    const char* kind;
    const char* blend;
    float dirA[3], dirB[3];
    float box[3];
    float wobbleEnd[3], wobbleStart[3], phase[3], frequency[3];
    float driftEnd[3], driftStart[3];
    float size[2];
    float red[4], green[4], blue[4];
    float speedMin[2], speedMax[2];
    float jitter[3];
    float gravity;
    float life[2];
};

// Times are update units (17 per frame at 30 frames per second); a particle loses 51 life units
// per frame and moves 1.7 x its speed.
// clang-format off
const ParticleDef kParticles[] = {
    {9001, "dust", 60, {20, 40}, {2, 3}, {0, 0}, kTexBlob, 850, {0, 0}, "dust", "translucent",
     {-0.3f, 0.5f, -0.3f}, {0.3f, 1, 0.3f}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1, 3}, {0.55f, 0.65f, 0.45f, 0.5f}, {0.45f, 0.55f, 0.4f, 0.45f},
     {0.3f, 0.4f, 0.3f, 0.35f}, {0.3f, 0.05f}, {0.5f, 0.1f}, {1, 0.5f, 1}, 0.01f, {600, 900}},
    {9007, "sparks", 80, {40, 60}, {6, 10}, {0, 0}, kTexSpark, 340, {0, 0}, "sparks", "saturate",
     {0, 1, 0}, {0, 1, 0}, {0.5f, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.4f, 0.1f}, {1, 1, 0.8f, 1}, {0.9f, 1, 0.2f, 0.4f}, {0.5f, 0.8f, 0, 0.1f},
     {1.5f, 0.3f}, {2.5f, 0.6f}, {2, 0.5f, 2}, 0.08f, {300, 500}},
    {9019, "exhaust", 40, {0, 0}, {1, 1}, {0, 0}, kTexPuff, 1700, {0, 0}, "exhaust", "translucent",
     {0, 0.3f, 1}, {0, 0.4f, 1}, {0.3f, 0.3f, 0.3f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.5f, 1.5f}, {0.3f, 0.35f, 0.5f, 0.55f}, {0.3f, 0.35f, 0.5f, 0.55f},
     {0.3f, 0.35f, 0.5f, 0.55f}, {0.4f, 0.1f}, {0.5f, 0.1f}, {0.4f, 0.2f, 0.4f}, -0.005f, {400, 600}},
    // The jammer's crackle behind a car while it is on, started again each time it dies down.
    {9021, "jammer", 60, {10, 20}, {3, 5}, {0, 0}, kTexSpark, 1000, {0, 0}, "sparks", "saturate",
     {-0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {1.5f, 0.5f, 1.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.5f, 0.1f}, {0.8f, 1, 0.5f, 0.7f}, {0.5f, 0.7f, 0.1f, 0.2f},
     {1, 1, 0.8f, 1}, {0.8f, 0.2f}, {1.4f, 0.4f}, {1.5f, 0.5f, 1.5f}, 0.05f, {300, 500}},
    {9023, "smoke", 120, {20, 30}, {2, 2}, {2, 3}, kTexPuff, 3400, {0, 0}, "smoke", "translucent",
     {-0.1f, 1, -0.1f}, {0.1f, 1, 0.1f}, {2, 0, 2}, {1, 0, 1}, {0.2f, 0, 0.2f}, {0, 0, 0.5f}, {2, 0, 2},
     {0.05f, 0, 0}, {0, 0, 0}, {1.5f, 4}, {0.7f, 0.8f, 0.55f, 0.6f}, {0.7f, 0.8f, 0.55f, 0.6f},
     {0.7f, 0.8f, 0.55f, 0.6f}, {0.3f, 0.1f}, {0.4f, 0.15f}, {0.4f, 0.2f, 0.4f}, -0.002f, {1500, 2000}},
    {9028, "fire", 100, {0, 0}, {3, 5}, {0, 0}, kTexFlame, 3400, {0, 0}, "fire", "saturate",
     {0, 1, 0}, {0, 1, 0}, {3, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1.5f, 0.3f}, {1, 1, 0.7f, 0.9f}, {0.7f, 0.9f, 0.05f, 0.15f}, {0.1f, 0.3f, 0, 0},
     {0.5f, 0.2f}, {0.8f, 0.3f}, {0.6f, 0.2f, 0.6f}, -0.01f, {500, 800}},
    // The stunt pieces': the pit's mud (9033) and ice slush (9045) bubbling round a sinking car,
    // the loop's sparks (9034; also a city car's landing, scraping the road), the ice crusher's
    // frost jets (9041, 9042), the water's splash
    // (9062), the barrel's bursts: city streamers (9064, 9065), jungle leaves and sparks (9066,
    // 9067), desert sand (9068).
    {9033, "mud_bubbles", 60, {20, 40}, {2, 3}, {0, 0}, kTexBlob, 2300, {0, 0}, "dust", "translucent",
     {-0.3f, 1, -0.3f}, {0.3f, 1, 0.3f}, {3, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1, 2.5f}, {0.35f, 0.45f, 0.2f, 0.3f}, {0.25f, 0.3f, 0.15f, 0.2f},
     {0.1f, 0.15f, 0.05f, 0.1f}, {0.2f, 0.05f}, {0.4f, 0.1f}, {1, 0.5f, 1}, 0.02f, {600, 900}},
    {9045, "slush", 60, {20, 40}, {2, 3}, {0, 0}, kTexBlob, 2300, {0, 0}, "dust", "translucent",
     {-0.3f, 1, -0.3f}, {0.3f, 1, 0.3f}, {3, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1, 2.5f}, {0.8f, 0.9f, 0.7f, 0.8f}, {0.85f, 0.95f, 0.8f, 0.9f},
     {0.95f, 1, 0.9f, 1}, {0.2f, 0.05f}, {0.4f, 0.1f}, {1, 0.5f, 1}, 0.02f, {600, 900}},
    {9034, "loop_sparks", 60, {20, 30}, {5, 8}, {0, 0}, kTexSpark, 340, {0, 0}, "sparks", "saturate",
     {0, 1, 0}, {0, 1, 0}, {0.5f, 0, 0.5f}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.9f, 0.2f}, {1, 1, 1, 1}, {0.9f, 1, 0.4f, 0.6f}, {0.6f, 0.8f, 0, 0.1f},
     {1.0f, 0.3f}, {1.8f, 0.5f}, {2, 0.5f, 2}, 0.08f, {250, 400}},
    {9041, "frost_jet_right", 80, {0, 0}, {4, 6}, {0, 0}, kTexPuff, 1600, {0, 0}, "smoke", "translucent",
     {-1, 0.3f, -0.1f}, {-1, 0.5f, 0.1f}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1, 3}, {0.85f, 0.95f, 0.6f, 0.7f}, {0.9f, 1, 0.7f, 0.8f}, {1, 1, 0.8f, 0.9f},
     {1.2f, 0.3f}, {1.6f, 0.4f}, {0.3f, 0.3f, 0.3f}, 0.0f, {500, 700}},
    {9042, "frost_jet_left", 80, {0, 0}, {4, 6}, {0, 0}, kTexPuff, 1600, {0, 0}, "smoke", "translucent",
     {1, 0.3f, -0.1f}, {1, 0.5f, 0.1f}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1, 3}, {0.85f, 0.95f, 0.6f, 0.7f}, {0.9f, 1, 0.7f, 0.8f}, {1, 1, 0.8f, 0.9f},
     {1.2f, 0.3f}, {1.6f, 0.4f}, {0.3f, 0.3f, 0.3f}, 0.0f, {500, 700}},
    {9062, "water_splash", 100, {0, 0}, {10, 15}, {0, 0}, kTexBlob, 600, {0, 60}, "splash", "translucent",
     {0, 1, 0}, {0, 1, 0}, {3, 0, 3}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1.0f, 0.4f}, {0.5f, 0.7f, 0.7f, 0.85f}, {0.7f, 0.9f, 0.85f, 0.95f},
     {0.9f, 1, 0.95f, 1}, {1.4f, 0.3f}, {2.2f, 0.5f}, {2, 0.5f, 2}, 0.1f, {400, 700}},
    {9064, "streamers", 60, {0, 0}, {8, 12}, {0, 0}, kTexSpark, 900, {0, 60}, "sparks", "saturate",
     {-0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {4, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.8f, 0.4f}, {1, 1, 0.8f, 1}, {0.2f, 0.4f, 0.1f, 0.3f}, {0.6f, 1, 0.5f, 0.9f},
     {1.2f, 0.3f}, {2.0f, 0.6f}, {2, 0.5f, 2}, 0.05f, {600, 900}},
    {9065, "gold_streamers", 60, {0, 0}, {8, 12}, {0, 0}, kTexSpark, 900, {0, 60}, "sparks", "saturate",
     {-0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {4, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.8f, 0.4f}, {1, 1, 0.8f, 1}, {0.8f, 1, 0.5f, 0.8f}, {0.1f, 0.2f, 0, 0.1f},
     {1.2f, 0.3f}, {2.0f, 0.6f}, {2, 0.5f, 2}, 0.05f, {600, 900}},
    {9066, "leaves", 60, {0, 0}, {8, 12}, {0, 0}, kTexBlob, 1200, {0, 60}, "dust", "translucent",
     {-0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {4, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1.0f, 0.8f}, {0.2f, 0.4f, 0.2f, 0.3f}, {0.6f, 0.9f, 0.5f, 0.7f},
     {0.1f, 0.2f, 0.1f, 0.2f}, {1.0f, 0.2f}, {1.6f, 0.4f}, {2, 0.5f, 2}, 0.04f, {700, 1000}},
    {9067, "jungle_sparks", 60, {0, 0}, {6, 10}, {0, 0}, kTexSpark, 500, {0, 60}, "sparks", "saturate",
     {0, 1, 0}, {0, 1, 0}, {2, 0, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {0.5f, 0.1f}, {1, 1, 0.8f, 1}, {0.9f, 1, 0.3f, 0.5f}, {0.2f, 0.5f, 0, 0.1f},
     {1.5f, 0.3f}, {2.5f, 0.6f}, {2, 0.5f, 2}, 0.08f, {300, 500}},
    // A car's landing after a jump (the city's is 9034, above): the theme's ground thrown up and
    // out round the wheels in three quick bursts, light enough to read from the chase camera. The
    // car's own speed is added twice to every particle's speed at birth, so the definitions' own
    // speeds stay small: a faster landing throws farther.
    {9054, "landing_jungle", 60, {0, 0}, {10, 14}, {0, 0}, kTexCloud, 1200, {0, 60}, "dust", "translucent",
     {0, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {2.5f, 6}, {0.55f, 0.62f, 0.4f, 0.5f}, {0.4f, 0.46f, 0.55f, 0.65f},
     {0.22f, 0.28f, 0.2f, 0.28f}, {0.2f, 0.02f}, {0.4f, 0.05f}, {2.5f, 0.6f, 2.5f}, 0.03f, {400, 600}},
    {9043, "landing_ice", 60, {0, 0}, {10, 14}, {0, 0}, kTexCloud, 1200, {0, 60}, "snow", "translucent",
     {0, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {2, 5.5f}, {0.9f, 1, 0.75f, 0.85f}, {0.95f, 1, 0.88f, 0.95f},
     {1, 1, 1, 1}, {0.2f, 0.02f}, {0.5f, 0.05f}, {2.5f, 0.8f, 2.5f}, 0.03f, {400, 600}},
    {9055, "landing_desert", 80, {0, 0}, {12, 16}, {0, 0}, kTexCloud, 1700, {0, 60}, "dust", "translucent",
     {0, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {3.5f, 9}, {0.85f, 0.92f, 0.78f, 0.85f}, {0.68f, 0.75f, 0.65f, 0.72f},
     {0.4f, 0.46f, 0.45f, 0.52f}, {0.2f, 0.02f}, {0.35f, 0.04f}, {2.5f, 0.4f, 2.5f}, 0.01f, {600, 900}},
    // The track editor's eraser: a piece vanishes in a white cloud about a cell across (the view
    // looks from high above, so the puffs are large).
    {9015, "erase_puff", 60, {0, 0}, {12, 16}, {0, 0}, kTexCloud, 1400, {0, 60}, "smoke", "translucent",
     {0, 1, 0}, {0, 1, 0}, {2, 1, 2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {5, 12}, {0.95f, 1, 0.75f, 0.85f}, {0.95f, 1, 0.75f, 0.85f},
     {0.95f, 1, 0.8f, 0.9f}, {0.8f, 0.05f}, {1.4f, 0.1f}, {3, 0.8f, 3}, 0.0f, {900, 1200}},
    // A car put back on the track leaves a ring of pale violet puffs where it was (it reappears
    // in the sparks 9007).
    {9071, "put_back_puff", 60, {0, 0}, {12, 16}, {0, 0}, kTexCloud, 1000, {0, 60}, "ringexplode", "translucent",
     {0, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {3, 8}, {0.95f, 1, 0.7f, 0.8f}, {0.9f, 1, 0.55f, 0.65f},
     {1, 1, 0.95f, 1}, {1.2f, 0.05f}, {1.8f, 0.1f}, {3, 0.4f, 3}, 0.0f, {600, 800}},
    {9068, "sand_burst", 80, {0, 0}, {10, 15}, {0, 0}, kTexBlob, 1000, {0, 60}, "dust", "translucent",
     {-0.5f, 1, -0.5f}, {0.5f, 1, 0.5f}, {4, 0, 4}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0},
     {0, 0, 0}, {0, 0, 0}, {1.0f, 3.0f}, {0.8f, 0.9f, 0.6f, 0.7f}, {0.65f, 0.75f, 0.5f, 0.6f},
     {0.4f, 0.5f, 0.3f, 0.4f}, {1.0f, 0.2f}, {1.5f, 0.4f}, {2, 0.5f, 2}, 0.03f, {600, 900}},
};
// clang-format on

std::vector<uint8_t> ParticleFile(const ParticleDef& p) {
    DataFileBuilder f(kTypeParticle);
    CDataFile& d = f.File();
    d.SetInt(266, p.count);
    f.Floats(267, {p.interval[0], p.interval[1]});
    f.Ints(274, {p.burst[0], p.burst[1]});
    f.Ints(268, {p.repeat[0], p.repeat[1]});
    d.SetInt(269, p.texture);
    d.SetFloat(271, p.lifetime);
    f.Floats(270, {p.window[0], p.window[1]});
    d.SetString(273, p.kind);
    d.SetString(272, p.blend);
    d.SetVector(251, p.dirA[0], p.dirA[1], p.dirA[2]);
    d.SetVector(252, p.dirB[0], p.dirB[1], p.dirB[2]);
    d.SetVector(250, p.box[0], p.box[1], p.box[2]);
    d.SetVector(253, p.wobbleEnd[0], p.wobbleEnd[1], p.wobbleEnd[2], 0);
    d.SetVector(253, p.wobbleStart[0], p.wobbleStart[1], p.wobbleStart[2], 1);
    d.SetVector(254, p.phase[0], p.phase[1], p.phase[2]);
    d.SetVector(255, p.frequency[0], p.frequency[1], p.frequency[2]);
    d.SetVector(256, p.driftEnd[0], p.driftEnd[1], p.driftEnd[2], 0);
    d.SetVector(256, p.driftStart[0], p.driftStart[1], p.driftStart[2], 1);
    f.Floats(257, {p.size[0], p.size[1]});
    f.Floats(258, {p.red[0], p.red[1], p.red[2], p.red[3]});
    f.Floats(259, {p.green[0], p.green[1], p.green[2], p.green[3]});
    f.Floats(260, {p.blue[0], p.blue[1], p.blue[2], p.blue[3]});
    f.Floats(261, {p.speedMin[0], p.speedMin[1]});
    f.Floats(262, {p.speedMax[0], p.speedMax[1]});
    d.SetVector(263, p.jitter[0], p.jitter[1], p.jitter[2]);
    d.SetFloat(264, p.gravity);
    f.Floats(265, {p.life[0], p.life[1]});
    return f.Bytes();
}

bool WriteEffects(ContentSet& set) {
    // Particle textures.
    set.AddAsset(kTexBlob, "effects\\textures\\fx_blob.tga",
                 Grey24(32, 32, Rgb{255, 255, 255}, [](float u, float v) { return 1.0f - Radius(u, v); }));
    set.AddAsset(kTexSpark, "effects\\textures\\fx_spark.tga",
                 Grey24(16, 16, Rgb{255, 240, 200}, [](float u, float v) {
                     const float r = Radius(u, v);
                     return r < 0.3f ? 1.0f : 1.0f - (r - 0.3f) * 2.0f;
                 }));
    set.AddAsset(kTexPuff, "effects\\textures\\fx_puff.tga",
                 Grey24(32, 32, Rgb{255, 255, 255}, [](float u, float v) {
                     const float n = Noise(int(u * 8), int(v * 8));
                     return (1.0f - Radius(u, v)) * (0.75f + 0.25f * n);
                 }));
    set.AddAsset(kTexFlame, "effects\\textures\\fx_flame.tga",
                 Grey24(32, 32, Rgb{255, 200, 120}, [](float u, float v) {
                     const float r =
                         std::sqrt((u - 0.5f) * (u - 0.5f) * 4.0f + (v - 0.6f) * (v - 0.6f) * 2.0f);
                     return 1.0f - r;
                 }));
    set.AddAsset(kTexCloud, "effects\\textures\\fx_cloud.tga",
                 Tga32(32, 32, Rgb{255, 255, 255}, [](float u, float v) {
                     const float n = Noise(int(u * 8) + 11, int(v * 8) + 5);
                     const float e = 1.0f - Radius(u, v);
                     return std::sqrt(e < 0 ? 0 : e) * (0.8f + 0.2f * n);
                 }));
    for (const ParticleDef& p : kParticles)
        set.AddAsset(p.id, std::string("effects\\particles\\") + p.name + ".zdf", ParticleFile(p));

    // Sprites: a white glow (its colour comes from the sprite).
    set.AddAsset(kTexGlow, "effects\\textures\\fx_glow.tga",
                 Grey24(32, 32, Rgb{255, 255, 255}, [](float u, float v) {
                     const float r = Radius(u, v);
                     return (1.0f - r) * (1.0f - r);
                 }));
    // The player markers: a glow over each player's car, in the player's own colour (players 1 to
    // 4: yellow, blue, red, green), so that two players on one screen tell their cars apart.
    const Rgb markers[4] = {{255, 230, 40}, {60, 140, 255}, {255, 50, 40}, {60, 220, 80}};
    for (int i = 0; i < 4; ++i)
        set.AddAsset(kTexMarkers[i], "effects\\textures\\player_marker_" + std::to_string(i + 1) + ".tga",
                     Grey24(16, 16, markers[i], [](float u, float v) { return 1.2f - Radius(u, v); }));

    // The drop shadow: a soft rounded patch, darkest in the middle.
    set.AddAsset(kTexShadow, "effects\\textures\\shadow.tga",
                 Tga32(32, 32, Rgb{0, 0, 0}, [](float u, float v) {
                     const float dx = std::fabs(u - 0.5f) * 2.0f, dy = std::fabs(v - 0.5f) * 2.0f;
                     const float e = std::pow(std::pow(dx, 4.0f) + std::pow(dy, 4.0f), 0.25f);
                     return 0.7f * (1.0f - e) * 1.6f;
                 }));
    // Skid marks: two tread stripes; darker on the dark city roads than on ice.
    const float darkness[4] = {0.55f, 0.35f, 0.5f, 0.7f};  // jungle, ice, desert, city
    const char* themes[4] = {"jungle", "ice", "desert", "city"};
    for (int t = 0; t < 4; ++t) {
        const float d = darkness[t];
        set.AddAsset(kTexSkid[t], std::string("effects\\textures\\skid_") + themes[t] + ".tga",
                     Tga32(16, 16, Rgb{0, 0, 0}, [d](float u, float v) {
                         const bool tread = (int(v * 8) % 2) == 0;
                         const float edge = 1.0f - std::fabs(u - 0.5f) * 2.0f;
                         return d * (tread ? 1.0f : 0.6f) * std::fmin(1.0f, edge * 3.0f);
                     }));
    }
    return true;
}

FamilyRegistrar g_family(60, "effects", WriteEffects);

}  // namespace
}  // namespace mkcontent
