// The videos: the game's own clips (the drivers' taunts, one video per character, and the help
// presenter), drawn frame by frame by the game's engine from the set's toy meshes and stored in
// the game's video format; the start-up, substitute and driver-information videos as AVI files
// encoded through FFmpeg (among them the race-end videos of the winners and the campaign's
// milestones); the taunt texts that cut each character's video into clips; and the
// two frame bitmaps the taunt monitor draws around a clip. Videos are loose files: the players
// open them by path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Family.h"
#include "Images.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/QBF.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "engine/TextureLoad.h"
#include "engine/Viewport.h"
#include "media/VideoFile.h"
#include "platform/avi.h"
#include "platform/fs.h"

namespace mkcontent {
namespace {

constexpr int kTauntVideo = 39900;
constexpr int kTauntText = 39950;
constexpr int kFrameBitmap = 39666;
constexpr int kLapOfHonourFrame = 39665;
constexpr int kHelpPresenter = 30010;
constexpr int kClip = 6;       // frames per taunt clip
constexpr int kHoldTail = 10;  // frames a hold taunt may loop past its clip

// ---- the engine drawing the set's meshes ------------------------------------------------------

const ContentSet* g_set = nullptr;
std::map<std::string, CTexture*> g_textures;

const ContentSet::Asset* FindByPathEnd(const ContentSet& set, const std::string& end) {
    for (const ContentSet::Asset& a : set.Assets())
        if (a.path.size() >= end.size() && pf::EqualNoCase(a.path.substr(a.path.size() - end.size()), end))
            return &a;
    return nullptr;
}

// Textures by file name from the set's own bytes.
CTexture* SetTexture(const char* name) {
    std::string n(pf::FileNamePart(name ? name : ""));
    auto it = g_textures.find(n);
    if (it != g_textures.end()) return it->second;
    CTexture* t = nullptr;
    if (const ContentSet::Asset* a = g_set ? FindByPathEnd(*g_set, "\\" + n) : nullptr)
        t = QUCreateTextureFromMemory(a->bytes.data(), a->bytes.size(), n.c_str());
    if (!t) {
        t = QUCreateTexture();
        t->MakeMissingPattern();
    }
    g_textures[n] = t;
    return t;
}

// A small stage: the toy car with the sun ball on it as its driver's head, in front of a camera.
class Stage {
public:
    Stage(const ContentSet& set, int w, int h) : m_viewport(nullptr, 0, 0, w, h) {
        g_set = &set;
        SetUserLoadFunction(SetTexture);
        QUSetTextureSearch(false);
        QUSetMeshFolder("");
        m_car = Load(set, "toy_car.qbf");
        m_head = Load(set, "toy_ball.qbf");
        m_camera.SetFrontClip(2);
        m_camera.SetProjectionDistance(1.2f * static_cast<float>(std::min(w, h)));
    }
    ~Stage() {
        delete m_car;
        delete m_head;
        SetUserLoadFunction(nullptr);
        QUSetTextureSearch(true);
        for (auto& [n, t] : g_textures) QUDestroyTexture(t);
        g_textures.clear();
        g_set = nullptr;
    }
    bool Ok() const { return m_car && m_head; }

    // The car turned by yaw (degrees) and rolled, lifted by lift; the head nods and turns.
    void Pose(float yaw, float roll, float lift, float headTurn, float headLift) {
        Place(m_car, {0, lift, 0}, yaw, roll);
        Place(m_head, {0, 9.0f + lift + headLift, -1.0f}, yaw + headTurn, roll);
    }
    void Look(QUVector eye, QUVector at) {
        m_camera.SetPositionXYZ(eye.x, eye.y, eye.z);
        m_camera.SetDirection(QUVector{at.x - eye.x, at.y - eye.y, at.z - eye.z});
    }
    void Background(Rgb c) { m_viewport.SetBackgroundColour(c.r, c.g, c.b); }
    // One picture, 5-6-5, top row first.
    const std::vector<uint16_t>& Draw() {
        m_viewport.RenderPass1(&m_camera, &m_scene);
        m_viewport.RenderScene(&m_camera, &m_scene);
        return m_viewport.SoftwareColour();
    }

private:
    CMesh* Load(const ContentSet& set, const std::string& name) {
        const ContentSet::Asset* a = FindByPathEnd(set, "\\" + name);
        if (!a) return nullptr;
        auto* mesh = new CMesh(m_scene.GetRoot(0));
        if (!QUORLOLoadQBF(mesh, a->bytes.data(), a->bytes.size(), name.c_str())) {
            delete mesh;
            return nullptr;
        }
        mesh->Rebuild(true);
        mesh->ComputeBounds();
        return mesh;
    }
    static void Place(CMesh* m, QUVector at, float yawDeg, float rollDeg) {
        const float y = yawDeg * 3.14159265f / 180.0f, r = rollDeg * 3.14159265f / 180.0f;
        m->SetPositionXYZ(at.x, at.y, at.z);
        const QUVector dir{std::sin(y), 0, std::cos(y)};
        const QUVector up{-std::sin(r) * std::cos(y), std::cos(r), std::sin(r) * std::sin(y)};
        m->SetOrientation(dir, up);
    }

    CScene m_scene;
    CCamera m_camera{120.0f};
    CViewport m_viewport;
    CMesh* m_car = nullptr;
    CMesh* m_head = nullptr;
};

std::vector<uint8_t> ToRgb(const std::vector<uint16_t>& px) {
    std::vector<uint8_t> rgb;
    rgb.reserve(px.size() * 3);
    for (uint16_t p : px) {
        rgb.push_back(static_cast<uint8_t>(((p >> 11) & 31) * 255 / 31));
        rgb.push_back(static_cast<uint8_t>(((p >> 5) & 63) * 255 / 63));
        rgb.push_back(static_cast<uint8_t>((p & 31) * 255 / 31));
    }
    return rgb;
}

// ---- taunt clips --------------------------------------------------------------------------------

// The motions a clip can show; every taunt kind uses one of them.
enum Motion { kIdle, kLookLeft, kLookRight, kShake, kHop, kSpin, kAngry, kTurn, kMotionCount };

// Kinds 0..27 (NormalDriving .. Landing) and their motion.
constexpr Motion kKindMotion[28] = {kIdle,  kLookLeft, kLookRight, kShake, kTurn,  kTurn, kShake,
                                    kShake, kHop,      kShake,     kTurn,  kShake, kSpin, kHop,
                                    kHop,   kAngry,    kTurn,      kIdle,  kIdle,  kIdle, kSpin,
                                    kSpin,  kShake,    kHop,       kAngry, kAngry, kSpin, kHop};
const char* const kKindNames[28] = {
    "NormalDriving", "LookLeft",  "LookRight",  "Brake",          "TurnLeft",   "TurnRight",  "Bumps",
    "SevereBumps",   "Jump",      "Impact",     "AccelerateHard", "Scared",     "BarrelRoll", "Happy",
    "Yahoo",         "Angry",     "Reverse",    "Bored1",         "Bored2",     "Waiting",    "Invisible",
    "Respawn",       "Collision", "HappyTaunt", "ImpactTaunt",    "AngryTaunt", "Special",    "Landing"};

// Every character's own backdrop colour (none of them the race panel's magenta).
constexpr Rgb kCharacterColour[13] = {{200, 80, 60},   {70, 150, 220},  {240, 200, 60},  {90, 180, 90},
                                      {170, 90, 200},  {240, 140, 40},  {60, 190, 190},  {220, 110, 150},
                                      {130, 130, 140}, {250, 230, 150}, {120, 200, 250}, {180, 240, 120},
                                      {250, 170, 170}};

bool HasEveryKind(int c) { return c >= 9 && c <= 12; }

void PoseFor(Stage& stage, Motion m, float t, int character) {
    const float s = std::sin(t * 2 * 3.14159265f);
    float yaw = 150 + character * 7, roll = 0, lift = 0, head = 0, nod = 0;
    switch (m) {
    case kIdle:
        nod = 1.2f * s;
        head = 10 * s;
        break;
    case kLookLeft: head = 60 * std::sin(t * 3.14159265f); break;
    case kLookRight: head = -60 * std::sin(t * 3.14159265f); break;
    case kShake:
        roll = 12 * s;
        lift = 0.8f * std::fabs(s);
        break;
    case kHop:
        lift = 5 * std::sin(t * 3.14159265f);
        nod = 0.6f * s;
        break;
    case kSpin:
        roll = 360 * t;
        lift = 2;
        break;
    case kAngry:
        roll = 6 * s;
        nod = -0.8f * std::fabs(s);
        head = 15 * s;
        break;
    case kTurn: yaw += 50 * s; break;
    default: break;
    }
    stage.Pose(yaw, roll, lift, head, nod);
}

// Character c's video: the motions it needs, kClip frames each, then a still tail for holds.
struct TauntVideo {
    std::vector<std::vector<uint16_t>> frames;
    int start[kMotionCount];
};

TauntVideo MakeTauntVideo(Stage& stage, int c) {
    TauntVideo v;
    std::fill(std::begin(v.start), std::end(v.start), -1);
    stage.Background(kCharacterColour[c]);
    stage.Look({11, 14, -26}, {0, 8, 0});
    for (int kind = 0; kind < 28; ++kind) {
        if (!HasEveryKind(c) && (kind < 23 || kind > 26)) continue;
        const Motion m = kKindMotion[kind];
        if (v.start[m] >= 0) continue;
        v.start[m] = static_cast<int>(v.frames.size());
        for (int f = 0; f < kClip; ++f) {
            PoseFor(stage, m, static_cast<float>(f) / kClip, c);
            v.frames.push_back(stage.Draw());
        }
    }
    PoseFor(stage, kIdle, 0, c);
    const std::vector<uint16_t> still = stage.Draw();
    for (int f = 0; f < kHoldTail + 1; ++f) v.frames.push_back(still);
    return v;
}

std::string TauntText(const TauntVideo& v, int c) {
    std::string text = "; taunt clips of character " + std::to_string(c) + ": {Kind=first-last}\r\n";
    for (int kind = 0; kind < 28; ++kind) {
        const int s = v.start[kKindMotion[kind]];
        if (s < 0 || (!HasEveryKind(c) && (kind < 23 || kind > 26))) continue;
        text += "{" + std::string(kKindNames[kind]) + "=" + std::to_string(s) + "-" +
                std::to_string(s + kClip) + "}\r\n";
    }
    return text;
}

std::vector<uint8_t> MvdBytes(const std::vector<std::vector<uint16_t>>& frames, int w, int h) {
    CVideoFile video(static_cast<int>(frames.size()), w, h);
    for (size_t f = 0; f < frames.size(); ++f)
        std::copy(frames[f].begin(), frames[f].end(), video.GetFramePixels(static_cast<int>(f)));
    std::vector<uint8_t> bytes = video.HeaderBytes();
    for (const auto& frame : frames)
        for (uint16_t p : frame)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(p), static_cast<uint8_t>(p >> 8)});
    return bytes;
}

// 120 x 120 with a 100 x 100 window at (12, 7) in the transparent yellow.
std::vector<uint8_t> FrameBitmap(Rgb edge, Rgb inner, bool chequered) {
    std::vector<Rgb> px(120 * 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x) {
            Rgb c = Mix(inner, edge, std::min({x, y, 119 - x, 119 - y}) < 3 ? 1.0f : 0.0f);
            if (chequered && ((x / 6 + y / 6) & 1)) c = Mix(c, Rgb{255, 255, 255}, 0.5f);
            if (x >= 12 && x < 112 && y >= 7 && y < 107) c = Rgb{255, 255, 0};
            px[static_cast<size_t>(y) * 120 + x] = c;
        }
    return Tga24(120, 120, px, false);
}

// ---- AVI videos -----------------------------------------------------------------------------------

// A little tune: notes of the given pitches, each `noteMs` long, softly enveloped.
std::vector<int16_t> Tune(const std::vector<float>& notes, int noteMs, int totalMs) {
    std::vector<int16_t> out(static_cast<size_t>(22050) * totalMs / 1000);
    const size_t noteLen = static_cast<size_t>(22050) * noteMs / 1000;
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t n = i / noteLen;
        const float f = notes[n % notes.size()];
        const float t = static_cast<float>(i % noteLen) / static_cast<float>(noteLen);
        const float env = std::min(1.0f, t * 20) * (1 - t);
        const float x = static_cast<float>(i) / 22050.0f;
        out[i] = static_cast<int16_t>(
            7000 * env * (std::sin(2 * 3.14159265f * f * x) + 0.3f * std::sin(4 * 3.14159265f * f * x)));
    }
    return out;
}

bool AddAvi(ContentSet& set, int id, const std::string& path, int w, int h,
            std::vector<std::vector<uint8_t>> frames, const std::vector<int16_t>& audio, int quality = 4) {
    const std::string temporary = set.PathOf("avi-" + std::to_string(id) + ".avi");
    pf::avi::AviWriteOptions options;
    options.width = w;
    options.height = h;
    options.quality = quality;
    std::string error;
    if (!pf::avi::WriteAvi(temporary, options, frames, audio, &error)) {
        std::fprintf(stderr, "mkcontent: %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool read = pf::ReadWholeFile(temporary, bytes);
    pf::DeleteFile(temporary);
    if (!read) return false;
    set.AddAsset(id, path, std::move(bytes), ContentSet::Storage::Loose);
    return true;
}

// The car turning on the spot in front of the character's colour, as a w x h AVI of n frames.
std::vector<std::vector<uint8_t>> Turntable(const ContentSet& set, int w, int h, int n, Rgb backdrop,
                                            float distance) {
    Stage stage(set, w, h);
    std::vector<std::vector<uint8_t>> frames;
    if (!stage.Ok()) return frames;
    stage.Background(backdrop);
    stage.Look({0, distance * 0.5f, -distance}, {0, 8, 0});
    for (int f = 0; f < n; ++f) {
        stage.Pose(360.0f * f / n, 0, 0, 20 * std::sin(f * 0.3f), 0);
        frames.push_back(ToRgb(stage.Draw()));
    }
    return frames;
}

// The intro: the camera sweeps round the toy scene.
std::vector<std::vector<uint8_t>> IntroFrames(const ContentSet& set) {
    std::vector<std::vector<uint8_t>> frames;
    const ContentSet::Asset* a = FindByPathEnd(set, "\\toy_scene.qbf");
    if (!a) return frames;
    g_set = &set;
    SetUserLoadFunction(SetTexture);
    QUSetTextureSearch(false);
    QUSetMeshFolder("");
    {
        CScene scene;
        CCamera camera(480.0f);
        CViewport viewport(nullptr, 0, 0, 640, 480);
        viewport.SetBackgroundColour(120, 190, 255);
        camera.SetFrontClip(8);
        auto* toys = new CMesh(scene.GetRoot(0));
        if (QUORLOLoadQBF(toys, a->bytes.data(), a->bytes.size(), "toy_scene.qbf")) {
            toys->Rebuild(true);
            toys->ComputeBounds();
            for (int f = 0; f < 75; ++f) {
                const float angle = 0.6f + f * 0.03f;
                camera.SetPositionXYZ(110 * std::sin(angle), 55 - f * 0.3f, -110 * std::cos(angle));
                camera.SetDirection(
                    QUVector{-110 * std::sin(angle), -(50 - f * 0.3f), 110 * std::cos(angle)});
                toys->WalkChildrenA(static_cast<float>(f % 40), true);
                viewport.RenderPass1(&camera, &scene);
                viewport.RenderScene(&camera, &scene);
                frames.push_back(ToRgb(viewport.SoftwareColour()));
            }
        }
        delete toys;
    }
    SetUserLoadFunction(nullptr);
    QUSetTextureSearch(true);
    for (auto& [n, t] : g_textures) QUDestroyTexture(t);
    g_textures.clear();
    g_set = nullptr;
    return frames;
}

// Character c's driver-information video, by the table of the driver panel.
constexpr int kDriverVideo[13] = {5131, 5134, 5141, 5138, 5140, 5132, 5139,
                                  5136, 5137, 5130, 5133, 5135, 5142};
// Character c's race-end video, by the table of the race's end.
constexpr int kWinnerVideo[13] = {5111, 5101, 5104, 5100, 5105, 5110, 5103,
                                  5107, 5106, 5102, 5109, 5108, 5112};

bool WriteVideos(ContentSet& set) {
    // Taunt clips, taunt texts and the frames around them.
    {
        Stage stage(set, 100, 100);
        if (!stage.Ok()) {
            std::fprintf(stderr, "mkcontent: videos: the toy meshes are missing\n");
            return false;
        }
        for (int c = 0; c < 13; ++c) {
            const TauntVideo v = MakeTauntVideo(stage, c);
            char name[64];
            std::snprintf(name, sizeof name, "videos\\taunts\\taunt_%02d.mvd", c);
            set.AddAsset(kTauntVideo + c, name, MvdBytes(v.frames, 100, 100), ContentSet::Storage::Loose);
            std::snprintf(name, sizeof name, "text\\taunts\\taunt_%02d.txt", c);
            const std::string text = TauntText(v, c);
            set.AddAsset(kTauntText + c, name, std::vector<uint8_t>(text.begin(), text.end()));
        }
    }
    set.AddAsset(kFrameBitmap, "interface\\race\\taunt_frame.tga",
                 FrameBitmap({20, 30, 70}, {60, 90, 170}, false));
    set.AddAsset(kLapOfHonourFrame, "interface\\race\\taunt_frame_honour.tga",
                 FrameBitmap({120, 80, 10}, {230, 180, 40}, true));

    // The help presenter: 360 frames of the car nodding and turning, at 64 x 64.
    {
        Stage stage(set, 64, 64);
        stage.Background({235, 235, 220});
        stage.Look({14, 16, -34}, {0, 8, 0});
        std::vector<std::vector<uint16_t>> frames;
        for (int f = 0; f < 360; ++f) {
            const float t = static_cast<float>(f) / 30.0f;
            stage.Pose(160 + 25 * std::sin(t * 0.7f), 0, 0, 30 * std::sin(t * 1.3f),
                       0.4f * std::sin(t * 5.0f));
            frames.push_back(stage.Draw());
        }
        set.AddAsset(kHelpPresenter, "videos\\help\\presenter.mvd", MvdBytes(frames, 64, 64),
                     ContentSet::Storage::Loose);
    }

    // AVI videos: the intro (3 s), the video after the logo (2 s), the two substitutes for videos
    // that are not found, and the thirteen driver-information videos (1 s each).
    bool ok = AddAvi(set, 5128, "videos\\intro.avi", 640, 480, IntroFrames(set),
                     Tune({262, 330, 392, 523, 392, 330}, 250, 3000), 10);
    ok = ok && AddAvi(set, 5121, "videos\\start.avi", 640, 480,
                      Turntable(set, 640, 480, 50, {30, 40, 90}, 40), Tune({523, 659, 784, 1046}, 150, 2000));
    ok = ok && AddAvi(set, 5129, "videos\\substitute.avi", 320, 240,
                      Turntable(set, 320, 240, 25, {60, 60, 60}, 40), {});
    ok = ok && AddAvi(set, 5143, "videos\\drivers\\substitute.avi", 240, 320,
                      Turntable(set, 240, 320, 25, {60, 60, 60}, 45), {});
    for (int c = 0; ok && c < 13; ++c) {
        char name[64];
        std::snprintf(name, sizeof name, "videos\\drivers\\driver_%02d.avi", c);
        ok = AddAvi(set, kDriverVideo[c], name, 240, 320,
                    Turntable(set, 240, 320, 25, kCharacterColour[c], 45),
                    Tune({220.0f + 20 * c, 330.0f + 20 * c}, 250, 1000));
    }
    // The campaign's cut-scenes after races 5, 10, 15 and 20 and before the final (2 s each).
    const struct {
        int id;
        const char* name;
        Rgb colour;
    } kCutScenes[] = {{5125, "city", {90, 95, 110}},
                      {5122, "desert", {200, 150, 70}},
                      {5126, "jungle", {40, 130, 50}},
                      {5123, "ice", {150, 190, 230}},
                      {5124, "final", {200, 110, 40}}};
    for (const auto& c : kCutScenes)
        ok = ok && AddAvi(set, c.id, std::string("videos\\campaign\\") + c.name + ".avi", 320, 240,
                          Turntable(set, 320, 240, 40, c.colour, 40), Tune({392, 523, 659, 784}, 200, 2000));
    // The race-end videos (2 s each): every character's win, the car turning close up in the
    // character's colour to a rising fanfare (an opponent's is also what a lost campaign race
    // shows), and the campaign's milestones after the races at nodes 4, 9, 14, 19 and the final.
    for (int c = 0; ok && c < 13; ++c) {
        char name[64];
        std::snprintf(name, sizeof name, "videos\\winners\\winner_%02d.avi", c);
        ok = AddAvi(set, kWinnerVideo[c], name, 320, 240,
                    Turntable(set, 320, 240, 50, kCharacterColour[c], 32),
                    Tune({392.0f + 15 * c, 494.0f + 15 * c, 587.0f + 15 * c, 784.0f + 15 * c}, 180, 2000));
    }
    const struct {
        int id;
        const char* name;
        Rgb colour;
    } kMilestones[] = {{5116, "milestone_city", {110, 115, 140}},
                       {5117, "milestone_desert", {220, 170, 80}},
                       {5119, "milestone_jungle", {60, 150, 70}},
                       {5118, "milestone_ice", {170, 210, 245}},
                       {5120, "champion", {240, 200, 60}}};
    for (const auto& m : kMilestones)
        ok = ok &&
             AddAvi(set, m.id, std::string("videos\\campaign\\") + m.name + ".avi", 320, 240,
                    Turntable(set, 320, 240, 50, m.colour, 36), Tune({523, 659, 784, 1046, 784}, 160, 2000));
    return ok;
}

FamilyRegistrar g_family(60, "videos", WriteVideos);

}  // namespace
}  // namespace mkcontent
