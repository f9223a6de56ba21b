/*
 * Manages the arrays behind a decal list and turns one square into four camera-facing corners. The
 * rectangle array, when there is one, is as long as the square array, so one index serves both. A
 * scale callback replaces the rectangles as the source of texture coordinates.
 */
#include "engine/DecalList.h"

#include <algorithm>
#include <cstring>

CDecalList::CDecalList() = default;

CDecalList::~CDecalList() {
    SetCapacity(0);
    delete[] m_rectangles;
}

// Squares that still fit are copied, but rectangles start again at their defaults and must be
// refilled. Pointers taken from the list earlier are invalid after a change of capacity.
void CDecalList::SetCapacity(int n) {
    if (n < 0) n = 0;
    if (n == m_capacity) return;
    QUDecal* decals = n > 0 ? new QUDecal[n] : nullptr;
    int keep = std::min(n, m_capacity);
    if (keep > 0) std::copy(m_decals, m_decals + keep, decals);
    delete[] m_decals;
    m_decals = decals;
    m_capacity = n;
    if (m_count > n) m_count = n;
    delete[] m_rectangles;
    m_rectangles = nullptr;
    if (m_hasRectangles && n > 0) m_rectangles = new QUDecalRect[n];
}

void CDecalList::SetCount(int n) { m_count = std::clamp(n, 0, m_capacity); }

void CDecalList::SetScaleCallback(ScaleCallback callback, void* user) {
    if (m_mode != ScaleWithDistance) {
        // Only lists of world-space squares scale with distance; the base library's note for
        // this ("Attempting to set a Scale Callback ...") writes nothing, so the call is just refused.
        return;
    }
    m_callback = callback;
    m_callbackUser = user;
}

void CDecalList::EnableRectangles() {
    if (m_hasRectangles) return;
    // With capacity 0 only the flag is set; SetCapacity allocates the array later.
    m_rectangles = m_capacity > 0 ? new QUDecalRect[m_capacity] : nullptr;
    m_hasRectangles = true;
}

void CDecalList::DisableRectangles() {
    m_hasRectangles = false;
    delete[] m_rectangles;
    m_rectangles = nullptr;
}

void BuildDecalCorners(const CDecalList& list, int index, const float right[3], const float up[3],
                       QUDecalVertex out[4]) {
    const QUDecal& d = list.GetDecals()[index];
    float r[3] = {right[0] * d.size, right[1] * d.size, right[2] * d.size};
    float u[3] = {up[0] * d.size, up[1] * d.size, up[2] * d.size};
    static const float sr[4] = {-1, 1, 1, -1};
    static const float su[4] = {1, 1, -1, -1};
    // Size 2 at the origin, with right (1, 0, 0) and up (0, 1, 0), gives (-2, 2, 0), (2, 2, 0),
    // (2, -2, 0) and (-2, -2, 0).
    for (int k = 0; k < 4; ++k) {
        out[k] = QUDecalVertex{};
        out[k].x = d.x + sr[k] * r[0] + su[k] * u[0];
        out[k].y = d.y + sr[k] * r[1] + su[k] * u[1];
        out[k].z = d.z + sr[k] * r[2] + su[k] * u[2];
    }
    out[0].colour = d.colour;
    if (list.GetScaleCallback()) {
        list.GetScaleCallback()(out, list.GetScaleUser());
        return;
    }
    QUDecalRect rect;
    if (list.HasRectangles() && list.GetRectangles()) rect = list.GetRectangles()[index];
    out[0].u = rect.left;
    out[0].v = rect.top;
    out[1].u = rect.right;
    out[1].v = rect.top;
    out[2].u = rect.right;
    out[2].v = rect.bottom;
    out[3].u = rect.left;
    out[3].v = rect.bottom;
}
