/*
 * Parses a description text into numbered tracks and plays one of them at a time. A track advances
 * its frame by a rate times the time scale, decides whether it has looped, turned or ended, and
 * passes the frame on to its texture animations, which swap textures on the bound mesh faces. When
 * a track ends, the animator moves on to the chained track or stops. SetAnim has to pick a track
 * before updates have an effect, and AttachToMesh has to run after the tracks exist, since it
 * binds meshes to the tracks present at that moment.
 */
#include "render/Animator.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/DStr.h"
#include "assets/ObjectData.h"
#include "base/BrevanReport.h"
#include "engine/Mesh.h"
#include "render/EngineHooks.h"

namespace {

// C atoi, with out-of-range values held at the ends of int instead of undefined.
int ToInt(const std::string& value) {
    // Text without leading digits gives 0, as strtoll does, so a key with an empty value reads as
    // 0.
    const long long v = std::strtoll(value.c_str(), nullptr, 10);
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return int(v);
}

float ToFloat(const std::string& value) { return std::strtof(value.c_str(), nullptr); }

void Warn(const std::string& text) { BrevanReportWarning(("Animator: " + text).c_str()); }

// Marks every mesh below the node for a rebuild, as the game mesh's MarkTreeChanged does, on
// any engine mesh.
void MarkChanged(CEntity* node) {
    // Recurses through children and siblings, passing through nodes that are not meshes so that
    // meshes further down are still reached.
    if (!node) return;
    if (node->GetType() == CEntity::kTypeMesh) {
        auto* mesh = static_cast<CMesh*>(node);
        mesh->ClearDirty();
        mesh->MarkDirty(CMesh::kDirtyRebuild);
    }
    for (CEntity* c = node->GetFirstChild(); c; c = c->GetNextSibling()) MarkChanged(c);
}

}  // namespace

// ---- texture animation -----------------------------------------------------------------------

void CAnimator::CTexAnim::Update(float start, float end, float frame) {
    const size_t n = textureIds.size();
    if (n < 2) return;
    // A track without extent has no steps (the division would be by zero).
    const double step = (double(end) - double(start)) / double(n);
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(frame)) return;
    // The step index counts from frame 0, not from the track's start.
    const double q = std::trunc(double(frame) / step);
    // Both ends fall back to the last texture. For START=0, END=30 and three textures the step is
    // 10: frame 25 gives index 2, and frame 30 gives 3, which is held at 2.
    size_t i = (q < 0.0 || q >= double(n)) ? n - 1 : size_t(q);
    if (i == index) return;
    CTexture* from = ObjectData().GetEngineTexture(textureIds[index]);
    CTexture* to = ObjectData().GetEngineTexture(textureIds[i]);
    // Returning before the index changes keeps it naming the texture the faces really show, so the
    // swap is tried again on the next update.
    if (!from || !to) return;
    for (CMesh* mesh : meshes) {
        QUMeshFace* faces = mesh->GetFaces(0);
        // Faces with a different texture keep it; the match is on the outgoing texture, which is
        // why the index must stay in step with the faces.
        for (uint32_t k = 0; faces && k < mesh->GetFaceCount(0); ++k)
            if (faces[k].texture == from) faces[k].texture = to;
        MarkChanged(mesh);
    }
    index = unsigned(i);
}

// ---- one track -------------------------------------------------------------------------------

void CAnimator::CAnim::SetKeyword(const std::string& key, const std::string& value) {
    // The first keyword found anywhere in the key decides.
    if (key.find("START") != std::string::npos)
        start = ToFloat(value);
    else if (key.find("END") != std::string::npos)
        end = ToFloat(value);
    else if (key.find("LENGTH") != std::string::npos)
        length = ToFloat(value);
    else if (key.find("ANIM_ID") != std::string::npos)
        animId = ToInt(value);
    else if (key.find("NUM_LOOPS") != std::string::npos)
        numLoops = ToInt(value);
    else if (key.find("PINGPONG") != std::string::npos)
        pingPong = true;
    else if (key.find("CHAIN") != std::string::npos)
        chain = ToInt(value);
    else if (key.find("TEXANIM") != std::string::npos)
        AddTexAnim(value);
}

// Reduces a value such as [100-101-102] to the ids 100, 101 and 102. A list of fewer than two ids
// is ignored, as there would be nothing to swap between.
void CAnimator::CAnim::AddTexAnim(const std::string& value) {
    CDStr text(value);
    text.StripWhitespace();
    text.RemoveChars("TEXANIM");
    text.RemoveChar('[');
    text.RemoveChar(']');
    std::vector<int> ids = text.SplitToInts('-');
    if (ids.size() < 2) return;
    auto anim = std::make_unique<CTexAnim>();
    anim->textureIds = std::move(ids);
    texAnims.push_back(std::move(anim));
}

void CAnimator::CAnim::Parse(const std::string& group) {
    size_t pos = 0;
    while (pos < group.size()) {
        const size_t eq = group.find('=', pos);
        if (eq == std::string::npos) {
            // With no further equals sign the rest of the group is handed over as a key with an
            // empty value, which is how a closing PINGPONG is read.
            SetKeyword(group.substr(pos), std::string());
        } else {
            const size_t comma = group.find(',', eq + 1);
            const size_t valueEnd = comma == std::string::npos ? group.size() : comma;
            SetKeyword(group.substr(pos, eq - pos), group.substr(eq + 1, valueEnd - eq - 1));
        }
        const size_t next = group.find(',', pos);
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    // Frames per unit of time scale: START=0, END=30, LENGTH=60 gives 0.5. A LENGTH of 0 makes
    // this infinite or undefined, which CAnimator::Parse replaces before the track is used.
    rate = (end - start) / length;
}

// The fields checked here default to -1, so a group that leaves out ANIM_ID, START, END or LENGTH
// is refused. A NaN already fails the comparisons; the finite checks catch infinities.
bool CAnimator::CAnim::IsUsable() const {
    return animId >= 0 && start >= 0.0f && end >= start && length >= 0.0f && std::isfinite(start) &&
           std::isfinite(end) && std::isfinite(length);
}

// Rewinds the playing state but leaves the texture index alone, because the faces still carry the
// texture that index names.
void CAnimator::CAnim::Reset() {
    current = start;
    loopCount = 0;
    backward = false;
    started = false;
    finished = false;
}

// One step of the track. With a rate of 0.5 and a time scale of 1, a run from 0 to 30 takes 60
// calls.
void CAnimator::CAnim::Update(float timeScale) {
    if (finished) return;
    started = true;
    if (backward)
        current -= timeScale * rate;
    else
        current += timeScale * rate;
    // An infinite rate (or a time scale of 0 against it) must not leave an undefined frame.
    if (!std::isfinite(current)) current = backward ? start : end;
    // NUM_LOOPS of 0 means a single forward pass, even with PINGPONG set. The frame is not clamped
    // here, so the last value may lie beyond the end.
    if (numLoops == 0) {
        if (current >= end) finished = true;
    } else if (!pingPong) {
        if (current >= end) {
            ++loopCount;
            current = start;
            // The count starts at 1 and rises, so it never equals a negative NUM_LOOPS and -1
            // repeats without end. The overshoot is discarded by the jump back to the start.
            if (loopCount == numLoops) finished = true;
        }
    } else if (!backward) {
        if (current >= end) {
            current = end;
            backward = true;
        }
    } else if (current <= start) {
        current = start;
        backward = false;
        // Back and forth, a loop counts once the frame has returned to the start, so NUM_LOOPS=1
        // is one trip out and one back.
        ++loopCount;
        if (loopCount == numLoops) finished = true;
    }
    // Runs after the loop handling so that the textures follow the corrected frame rather than one
    // past the end.
    for (auto& t : texAnims) t->Update(start, end, current);
}

void CAnimator::CAnim::BindMesh(CMesh* mesh) {
    for (auto& t : texAnims) t->meshes.push_back(mesh);
}

void CAnimator::CAnim::ClearBindings() {
    for (auto& t : texAnims) t->meshes.clear();
}

// ---- the animator ----------------------------------------------------------------------------

std::unique_ptr<CAnimator> CAnimator::Parse(const std::string& fullText) {
    std::string text = fullText.substr(0, kMaxText);
    if (fullText.size() > kMaxText)
        Warn("description longer than " + std::to_string(kMaxText) + " characters cut short");
    auto animator = std::make_unique<CAnimator>();
    bool any = false;
    size_t pos = 0;
    while ((pos = text.find('(', pos)) != std::string::npos) {
        const size_t close = text.find(')', pos + 1);
        // A group without a closing parenthesis runs to the end of the text and is the last one
        // read.
        const size_t groupEnd = close == std::string::npos ? text.size() : close;
        auto track = std::make_unique<CAnim>();
        track->Parse(text.substr(pos + 1, groupEnd - pos - 1));
        // The position moves on before the checks below, so that their continue cannot read the
        // same group again.
        pos = close == std::string::npos ? text.size() : close + 1;
        if (!track->IsUsable()) {
            Warn("group dropped: it needs ANIM_ID >= 0, START >= 0, END >= START and LENGTH >= 0");
            continue;
        }
        if (track->animId > kMaxAnimId) {
            Warn("track " + std::to_string(track->animId) + " dropped: ANIM_ID above " +
                 std::to_string(kMaxAnimId));
            continue;
        }
        if (track->length == 0.0f) {
            // A zero length would give an infinite or undefined rate; one thirtieth of a second
            // plays the track at once instead.
            Warn("track " + std::to_string(track->animId) + " has LENGTH 0: played over 1");
            track->length = 1.0f;
            // The rate has to be worked out again because Parse divided by the zero length. It now
            // covers the whole range in one unit of time scale.
            track->rate = track->end - track->start;
        }
        track->Reset();
        animator->AddTrack(std::move(track));
        any = true;
    }
    if (!any) return nullptr;
    return animator;
}

// Inserting pushes later slots up by one, so tracks added in rising id order land at their own
// index with an empty slot behind them: id 0 gives {0, empty}, then id 1 gives {0, 1, empty}.
// Skipped ids leave null slots, which is why readers of the vector test for null. The track
// objects themselves do not move, so m_current stays valid.
void CAnimator::AddTrack(std::unique_ptr<CAnim> track) {
    if (!track || track->animId < 0) return;
    const size_t id = size_t(track->animId);
    if (m_tracks.size() <= id) m_tracks.resize(id + 1);
    m_tracks.insert(m_tracks.begin() + long(id), std::move(track));
}

// Rewinds both the track being left and the one picked. The stopped flag is untouched: after a
// track has ended without a successor, Resume is needed as well before frames advance again.
bool CAnimator::SetAnim(int index) {
    if (index < 0 || size_t(index) >= m_tracks.size() || !m_tracks[size_t(index)]) return false;
    if (m_current) m_current->Reset();
    m_current = m_tracks[size_t(index)].get();
    m_current->Reset();
    return true;
}

float CAnimator::Update() { return Update(EngineHost().GetTimeScale()); }

float CAnimator::Update(float timeScale) {
    // While stopped, the last frame reached is returned, so the object holds its final pose.
    if (m_stopped || !m_current) return m_frame;
    m_current->Update(timeScale);
    // Saved before the hand-over below, so the call that ends a track still returns that track's
    // frame; its successor first advances on the next call.
    m_frame = m_current->current;
    if (m_current->IsFinished()) {
        const int chain = m_current->chain;
        if (chain < 0 || size_t(chain) >= m_tracks.size() || !m_tracks[size_t(chain)]) {
            m_current = nullptr;
            m_stopped = true;
        } else {
            m_current = m_tracks[size_t(chain)].get();
            m_current->Reset();
        }
    }
    return m_frame;
}

int CAnimator::GetCurrentAnimId() const { return m_current ? m_current->animId : -1; }

float CAnimator::GetCurrentFrame() const { return m_current ? m_current->current : -1.0f; }

// Binds the mesh and its direct mesh children, not deeper descendants, to the texture animations
// of the tracks. Old bindings are cleared first, so passing null simply unbinds. The pointers are
// not owned: the meshes must outlive the binding.
void CAnimator::AttachToMesh(CMesh* mesh) {
    for (auto& t : m_tracks)
        if (t) t->ClearBindings();
    if (!mesh) return;
    std::vector<CMesh*> nodes;
    nodes.push_back(mesh);
    for (CEntity* c = mesh->GetFirstChild(); c; c = c->GetNextSibling())
        if (c->GetType() == CEntity::kTypeMesh) nodes.push_back(static_cast<CMesh*>(c));
    for (auto& t : m_tracks)
        if (t)
            for (CMesh* m : nodes) t->BindMesh(m);
}
