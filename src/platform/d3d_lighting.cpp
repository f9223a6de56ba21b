// The software device's lighting: the lights and material made ready for a draw, and one vertex
// lit by them (the eight-vertex form is in d3d_transform_wide.cpp and must stay in step).
#include "platform/d3d.h"

#include "platform/d3d_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pf {
namespace sw {

namespace {

struct Vec {
    float x, y, z;
};

// The offset is in bytes, and memcpy lets the float sit at any alignment.
inline float Load(const uint8_t* p, int32_t off) {
    float f;
    std::memcpy(&f, p + off, 4);
    return f;
}

ActiveLight MakeActiveLight(const Light& l) {
    ActiveLight a;
    a.type = l.type;
    a.px = l.position.x;
    a.py = l.position.y;
    a.pz = l.position.z;
    float dx = l.direction.x, dy = l.direction.y, dz = l.direction.z;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero direction stays zero, so a directional light without one gives ndl = 0 and lights
    // nothing.
    if (len > 0) {
        dx /= len;
        dy /= len;
        dz /= len;
    }
    // A directional light is stored pointing towards the light, ready to be dotted with the
    // normal: shining along (0, -1, 0) it becomes (0, 1, 0). The others keep the way they shine,
    // and PlacedLight negates its dot product instead.
    if (l.type == D3DLIGHT_DIRECTIONAL) {
        a.dx = -dx;
        a.dy = -dy;
        a.dz = -dz;
    } else {
        a.dx = dx;
        a.dy = dy;
        a.dz = dz;
    }
    // Squared so that PlacedLight can reject a vertex before taking a square root; 0 means no
    // limit.
    a.range2 = l.range > 0 ? l.range * l.range : 0.0f;
    a.a0 = l.attenuation0;
    a.a1 = l.attenuation1;
    a.a2 = l.attenuation2;
    if (a.a0 == 0 && a.a1 == 0 && a.a2 == 0) a.a0 = 1;
    // The light's angles span the whole cone, so half of each is measured from its axis.
    a.cosHalfTheta = std::cos(l.theta * 0.5f);
    a.cosHalfPhi = std::cos(l.phi * 0.5f);
    a.falloff = l.falloff;
    a.diffuse = l.diffuse;
    a.ambient = l.ambient;
    return a;
}

// The vertex's normal turned into world space, of unit length when the draw asks for it.
inline Vec WorldNormal(const DrawLighting& lighting, const uint8_t* p, int32_t off) {
    const float nx0 = Load(p, off), ny0 = Load(p, off + 4), nz0 = Load(p, off + 8);
    const float(*W)[4] = lighting.world;
    // Row vector times the upper 3 x 3 only: the translation in row 3 must not move a direction.
    Vec n{nx0 * W[0][0] + ny0 * W[1][0] + nz0 * W[2][0], nx0 * W[0][1] + ny0 * W[1][1] + nz0 * W[2][1],
          nx0 * W[0][2] + ny0 * W[1][2] + nz0 * W[2][2]};
    // Without this, a world matrix that scales by 2 doubles ndl, and the diffuse light with it. A
    // zero normal is left alone.
    if (lighting.normalize) {
        const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
        if (len2 > 0) {
            const float inv = 1.0f / std::sqrt(len2);
            n.x *= inv;
            n.y *= inv;
            n.z *= inv;
        }
    }
    return n;
}

// The vertex's place in world space, worked out once and only for a light that has a place.
struct WorldPlace {
    // DiffuseFromLights fills the first four fields by position, so their order matters.
    const float (*W)[4];
    float px, py, pz;
    bool have = false;
    Vec at{};
    const Vec& Get() {
        if (!have) {
            at = {px * W[0][0] + py * W[1][0] + pz * W[2][0] + W[3][0],
                  px * W[0][1] + py * W[1][1] + pz * W[2][1] + W[3][1],
                  px * W[0][2] + py * W[1][2] + pz * W[2][2] + W[3][2]};
            have = true;
        }
        return at;
    }
};

// A point or spot light seen from the vertex: the unit direction towards it and how much of it
// arrives (attenuation, the spot's cone). False when none does (out of range, outside the cone).
inline bool PlacedLight(const ActiveLight& L, const Vec& at, Vec& dir, float& atten) {
    float lx = L.px - at.x, ly = L.py - at.y, lz = L.pz - at.z;
    const float d2 = lx * lx + ly * ly + lz * lz;
    if (L.range2 > 0 && d2 > L.range2) return false;
    const float d = std::sqrt(d2);
    // A vertex exactly at the light keeps a zero direction, which avoids dividing by zero.
    if (d > 0) {
        lx /= d;
        ly /= d;
        lz /= d;
    }
    // With a0 = 1, a1 = 0.5, a2 = 0 and d = 2, den is 2 and half the light arrives.
    const float den = L.a0 + L.a1 * d + L.a2 * d2;
    atten = den > 0 ? 1.0f / den : 1.0f;
    if (L.type == D3DLIGHT_SPOT) {
        const float rho = -(lx * L.dx + ly * L.dy + lz * L.dz);
        if (rho <= L.cosHalfPhi) return false;
        // Between the cones t runs from 0 at the outer edge to 1 at the inner: cosines 0.5 and 0.9
        // with rho 0.7 give 0.5, which a falloff of 2 makes 0.25. The two tests around rho keep
        // the divisor above zero.
        if (rho < L.cosHalfTheta) {
            float t = (rho - L.cosHalfPhi) / (L.cosHalfTheta - L.cosHalfPhi);
            if (L.falloff != 1.0f) t = std::pow(t, L.falloff);
            atten *= t;
        }
    }
    dir = {lx, ly, lz};
    return true;
}

// The lights' diffuse sum at the vertex, before the diffuse source's colour.
inline Vec DiffuseFromLights(const DrawLighting& lighting, const FvfLayout& layout, const uint8_t* p) {
    const Vec n = WorldNormal(lighting, p, layout.normal);
    WorldPlace place{lighting.world, Load(p, 0), Load(p, 4), Load(p, 8)};
    Vec sum{0, 0, 0};
    for (uint32_t li = 0; li < lighting.lightCount; ++li) {
        const ActiveLight& L = lighting.lights[li];
        Vec dir{L.dx, L.dy, L.dz};
        float atten = 1.0f;
        if (L.type != D3DLIGHT_DIRECTIONAL && !PlacedLight(L, place.Get(), dir, atten)) continue;
        const float ndl = n.x * dir.x + n.y * dir.y + n.z * dir.z;
        // A light behind the surface is skipped, since a negative term would take away what other
        // lights gave.
        if (ndl <= 0) continue;
        const float k = ndl * atten;
        sum.x += L.diffuse.r * k;
        sum.y += L.diffuse.g * k;
        sum.z += L.diffuse.b * k;
    }
    return sum;
}

}  // namespace

// Sums ambient, emissive and diffuse light for one vertex whose colour c is 0xAARRGGBB, and writes
// only v's r, g, b and a, as unrounded floats in 0..255.
void LightVertex(const DrawLighting& lighting, const FvfLayout& layout, const uint8_t* p, uint32_t c,
                 ClipVertex& v) {
    const ColorValue vc{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f,
                        (c >> 24) / 255.0f};
    const ColorValue& dsrc = lighting.diffuseFromVertex ? vc : lighting.matDiffuse;
    // PrepareLighting leaves out of ambientBase whatever the vertex colour supplies, so the two
    // branches below add those terms without counting them twice.
    float r = lighting.ambientBase.r, g = lighting.ambientBase.g, b = lighting.ambientBase.b;
    if (lighting.ambientFromVertex) {
        r += lighting.ambientSum.r * vc.r;
        g += lighting.ambientSum.g * vc.g;
        b += lighting.ambientSum.b * vc.b;
    }
    if (lighting.emissiveFromVertex) {
        r += vc.r;
        g += vc.g;
        b += vc.b;
    }
    if (lighting.lightCount && layout.normal >= 0) {
        const Vec d = DiffuseFromLights(lighting, layout, p);
        r += d.x * dsrc.r;
        g += d.y * dsrc.g;
        b += d.z * dsrc.b;
    }
    // Clamped only after everything is added: 0.8 + 0.6 ends as 255.
    v.r = std::clamp(r, 0.0f, 1.0f) * 255.0f;
    v.g = std::clamp(g, 0.0f, 1.0f) * 255.0f;
    v.b = std::clamp(b, 0.0f, 1.0f) * 255.0f;
    // Alpha comes from the diffuse source alone; lights do not change it.
    v.a = std::clamp(dsrc.a, 0.0f, 1.0f) * 255.0f;
}

}  // namespace sw

sw::DrawLighting DeviceImpl::PrepareLighting(const sw::FvfLayout& layout) const {
    sw::DrawLighting l;
    l.on = rs[D3DRENDERSTATE_LIGHTING] != 0;
    l.normalize = rs[D3DRENDERSTATE_NORMALIZENORMALS] != 0;
    l.matDiffuse = material.diffuse;
    // Points at the matrix without copying it, so world must not change while the result is in
    // use.
    l.world = world.m;
    if (!l.on) return l;
    // A vertex format without a diffuse colour falls back to the material for all three sources.
    const bool colourVertex = rs[D3DRENDERSTATE_COLORVERTEX] != 0 && layout.diffuse >= 0;
    l.diffuseFromVertex = colourVertex && rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    l.ambientFromVertex = colourVertex && rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
    l.emissiveFromVertex = colourVertex && rs[D3DRENDERSTATE_EMISSIVEMATERIALSOURCE] == D3DMCS_COLOR1;
    // Enabled lights are packed in index order; those beyond kMaxActiveLights are dropped.
    for (uint32_t i = 0; i < sw::kMaxLights && l.lightCount < sw::kMaxActiveLights; ++i)
        if (lights[i].enabled) l.lights[l.lightCount++] = sw::MakeActiveLight(lights[i].light);
    const uint32_t amb = rs[D3DRENDERSTATE_AMBIENT];
    ColorValue ambientSum{((amb >> 16) & 0xFF) / 255.0f, ((amb >> 8) & 0xFF) / 255.0f, (amb & 0xFF) / 255.0f,
                          0};
    // Ambient is summed once per draw, so neither range, attenuation nor a spot's cone reduces it.
    for (uint32_t i = 0; i < l.lightCount; ++i) {
        ambientSum.r += l.lights[i].ambient.r;
        ambientSum.g += l.lights[i].ambient.g;
        ambientSum.b += l.lights[i].ambient.b;
    }
    l.ambientSum = ambientSum;
    l.ambientBase = l.emissiveFromVertex ? ColorValue{} : material.emissive;
    // A material ambient is the same for every vertex and is folded in here; otherwise LightVertex
    // multiplies ambientSum by each vertex's colour.
    if (!l.ambientFromVertex) {
        l.ambientBase.r += ambientSum.r * material.ambient.r;
        l.ambientBase.g += ambientSum.g * material.ambient.g;
        l.ambientBase.b += ambientSum.b * material.ambient.b;
    }
    return l;
}

}  // namespace pf
