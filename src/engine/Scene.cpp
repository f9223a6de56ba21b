/*
 * Keeps per-scene state in fixed slots and checks each index before use, so a bad one yields null,
 * false, an empty chain or no change. A light must be defined by SetLight before EnableLight
 * accepts it. m_lightsOn has to equal the number of slots in state 1, so each path into or out of
 * that state adjusts it. Decal lists are held as bare pointers and are not deleted here; the
 * destructor deletes only what sits in the root slots.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cstdio>

#include "base/BrevanReport.h"
#include "engine/Entity.h"

CScene::CScene() {
    m_roots[0] = new CEntity();
    // The array has no initialiser in the class, so without this fill a light could look defined
    // before SetLight has run.
    std::fill(std::begin(m_lightState), std::end(m_lightState), static_cast<int8_t>(-1));
}

CScene::~CScene() {
    for (CEntity*& r : m_roots) {
        delete r;
        r = nullptr;
    }
}

CEntity* CScene::GetRoot(int i) const {
    if (i == -1) return m_background;
    return (i >= 0 && i < kRoots) ? m_roots[i] : nullptr;
}

void CScene::SetRoot(int i, CEntity* entity) {
    // The entity being replaced is not deleted here; the new one will be, by the destructor.
    if (i >= 0 && i < kRoots) m_roots[i] = entity;
}

void CScene::AddDecalList(CDecalList* list, int root) {
    if (root < 0 || root >= kRoots) return;
    m_chains[root].insert(m_chains[root].begin(), list);
}

void CScene::RemoveDecalList(CDecalList* list, int root) {
    if (root >= 0 && root < kRoots) {
        auto& c = m_chains[root];
        auto it = std::find(c.begin(), c.end(), list);
        if (it != c.end()) {
            c.erase(it);
            return;
        }
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Failed to find decal list %p\n", static_cast<void*>(list));
    BrevanDebugMessageStub("%s", buf);
}

const std::vector<CDecalList*>& CScene::GetDecalChain(int root) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<CDecalList*> empty;
    return (root >= 0 && root < kRoots) ? m_chains[root] : empty;
}

void CScene::AddOtherDecalList(CDecalList* list) { m_other.insert(m_other.begin(), list); }

void CScene::RemoveOtherDecalList(CDecalList* list) {
    auto it = std::find(m_other.begin(), m_other.end(), list);
    if (it != m_other.end()) {
        m_other.erase(it);
        return;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Failed to find decal list %p\n", static_cast<void*>(list));
    BrevanDebugMessageStub("%s", buf);
}

bool CScene::GetLight(int i, pf::Light* out) const {
    if (i < 0 || i >= kLights || m_lightState[i] < 0) return false;
    if (out) *out = m_lights[i];
    return true;
}

void CScene::SetLight(int i, const pf::Light& light) {
    if (i < 0 || i >= kLights) return;
    m_lights[i] = light;
    // A light that is already on stays on with its new values, so m_lightsOn needs no change.
    if (m_lightState[i] < 0) m_lightState[i] = 0;
}

void CScene::RemoveLight(int i) {
    if (i < 0 || i >= kLights) return;
    // Must look at the old state before it is overwritten, or the count would stay too high.
    if (m_lightState[i] == 1) --m_lightsOn;
    m_lightState[i] = -1;
}

bool CScene::EnableLight(int i) {
    char buf[80];
    if (i < 0 || i >= kLights || m_lightState[i] < 0) {
        std::snprintf(buf, sizeof buf, "Attempting to Enable an undefined light %d\n", i);
        BrevanDebugMessageStub("%s", buf);
        return false;
    }
    if (m_lightState[i] == 1) return true;
    // With eight on, a ninth is refused without a message and stays defined but off.
    if (m_lightsOn >= kMaxLightsOn) return false;
    m_lightState[i] = 1;
    ++m_lightsOn;
    return true;
}

void CScene::DisableLight(int i) {
    if (i < 0 || i >= kLights || m_lightState[i] < 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "Attempting to Disable an undefined light %d\n", i);
        BrevanDebugMessageStub("%s", buf);
        return;
    }
    if (m_lightState[i] == 1) {
        m_lightState[i] = 0;
        --m_lightsOn;
    }
}

bool CScene::IsLightEnabled(int i) const {
    if (i < 0 || i >= kLights || m_lightState[i] < 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "Testing status of an undefined light %d\n", i);
        BrevanDebugMessageStub("%s", buf);
        return false;
    }
    return m_lightState[i] == 1;
}
