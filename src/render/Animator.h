#pragma once
// Described animations of world objects: numbered tracks whose frame value runs from a start to
// an end over a length of time (thirtieths of a second), once, a number of times or back and
// forth, handing over to another track when they end; a track may also swap the textures of
// the object's meshes in step with its progress. The object builds the animator from the
// description text of its asset, picks a track and calls Update every frame.
//
// Description: every "(...)" group is a track of KEY=VALUE items separated by ",", keys matched
// by containment (START, END, LENGTH, ANIM_ID, NUM_LOOPS, PINGPONG, CHAIN, TEXANIM), e.g.
// (ANIM_ID=0,START=0,END=30,LENGTH=60,NUM_LOOPS=-1,TEXANIM=[100-101-102]).
#include <memory>
#include <string>
#include <vector>

class CMesh;

class CAnimator {
public:
    class CTexAnim {
    public:
        std::vector<CMesh*> meshes;  // not owned
        std::vector<int> textureIds;
        unsigned index = 0;
        void Update(float start, float end, float frame);
    };

    class CAnim {
    public:
        CAnim() = default;
        virtual ~CAnim() = default;
        // Reads the items of one group (the text between its parentheses).
        void Parse(const std::string& group);
        void SetKeyword(const std::string& key, const std::string& value);
        void AddTexAnim(const std::string& value);
        void Reset();
        // Advances by the time scale (30 / frames per second).
        void Update(float timeScale);
        bool IsFinished() const { return finished; }
        void ClearFinished() { finished = false; }
        int GetChain() const { return chain; }
        int GetAnimId() const { return animId; }
        float GetFrame() const { return current; }
        void BindMesh(CMesh* mesh);
        void ClearBindings();
        // The checks a parsed group must pass to become a track.
        bool IsUsable() const;

        int animId = -1;
        float start = -1, end = -1, length = -1, rate = -1;
        float current = -1;
        bool finished = false;
        int chain = -1;
        int numLoops = 0;
        int loopCount = 0;
        bool pingPong = false;
        bool backward = false;
        bool started = false;
        std::vector<std::unique_ptr<CTexAnim>> texAnims;
    };

    // Longest description read; the assets hold far less.
    static constexpr size_t kMaxText = 64 * 1024;
    // Largest track index a description may name: the track vector grows to it.
    static constexpr int kMaxAnimId = 1023;

    CAnimator() = default;
    virtual ~CAnimator() = default;
    CAnimator(const CAnimator&) = delete;
    CAnimator& operator=(const CAnimator&) = delete;

    // Null when no group yields a track. Groups that fail their checks are dropped with a
    // warning on the debug output.
    static std::unique_ptr<CAnimator> Parse(const std::string& text);
    void AddTrack(std::unique_ptr<CAnim> track);
    bool SetAnim(int index);
    void Stop() { m_stopped = true; }
    void Resume() { m_stopped = false; }
    bool IsStopped() const { return m_stopped; }
    // Advances the current track by the application's time scale and returns the frame value.
    float Update();
    float Update(float timeScale);
    int GetCurrentAnimId() const;
    float GetCurrentFrame() const;
    void AttachToMesh(CMesh* mesh);
    size_t GetTrackCount() const { return m_tracks.size(); }
    const CAnim* GetTrack(size_t i) const { return i < m_tracks.size() ? m_tracks[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<CAnim>> m_tracks;
    CAnim* m_current = nullptr;
    bool m_stopped = false;
    float m_frame = 0.0f;
};
