// Internals shared by the software device's front end (d3d.cpp and the files d3d_device.h lists:
// states, transform, lighting, clipping) and its rasteriser (d3d_raster.cpp).
#pragma once

#include "platform/d3d.h"

#include <cstdint>
#include <vector>

namespace pf {
namespace sw {

// A texture converted for sampling: 0xAARRGGBB per texel, rows of width texels.
struct TextureCopy : Surface::DeviceData {
    uint32_t version = ~0u;
    uint32_t width = 0, height = 0;
    bool pow2 = false;
    std::vector<uint32_t> texels;
    // Power-of-two textures also keep a copy with one more column and row that repeat the
    // first ones, so that a texel and its right and lower neighbours never need wrapping.
    std::vector<uint32_t> padded;  // (width + 1) x (height + 1)
    // Power-of-two textures without alpha also keep their texels in 565, the target's own
    // precision, for opaque filtered draws, padded as `padded` is, in columns of two: each texel
    // with its lower neighbour in the high half of its 32-bit word, so that one 64-bit load
    // fetches a texel's 2 x 2 block (gathers cost by the element, and this is a quarter as many
    // elements as texels). The two texels of a word trade their green fields, so that the word
    // masked is the upper texel spread over 32 bits as the 565 filter takes it (green in the high
    // half, red and blue in the low one), and the word with its halves swapped, masked, the lower
    // one. Four bytes a texel keep a large texture in the cache.
    std::vector<uint32_t> columns565;  // (width + 1) x height + 1
};

// Brings the texture's sampling copy up to date and returns it (null for a surface that cannot
// be sampled).
const TextureCopy* PrepareTexture(Surface* texture);

// A vertex after transformation: clip-space position, then (once projected) screen position,
// and the attributes the rasteriser interpolates.
struct ClipVertex {
    float x, y, z, w;       // clip space
    float sx, sy, sz, rhw;  // screen (valid when projected)
    float r, g, b, a;       // diffuse, 0..255
    float u, v;
    uint32_t outcode;
};

enum : uint32_t {
    kBlendNone = 0,
    kBlendAlpha = 1,  // SRCALPHA / INVSRCALPHA
    kBlendAdd = 2,    // ONE / ONE
    kBlendMul = 3,    // ZERO / SRCCOLOR
    kBlendGeneric = 4,
};

enum : uint32_t {
    kAlphaTexture = 0,   // alpha = texture alpha
    kAlphaModulate = 1,  // texture alpha x diffuse alpha
    kAlphaDiffuse = 2,   // diffuse alpha
};

enum : uint32_t {
    kZOff = 0,
    kZLessEqual = 1,
    kZGeneric = 2,
};

// What a draw does with its pixels: all of it, or its part of a near-first batch. A batch of
// opaque draws is drawn from its last triangle back to its first; a pixel passes where it lies
// nearer than the batch's own depth there (a triangle drawn later at the same depth has taken
// the pixel already, as it would by being drawn later) or no farther than the depth found there
// before the batch. Each pixel that passes is shaded, its depth written and marked with the
// triangle's number (owners: numbers from firstOwner on are the batch's), so the end is that of
// drawing in order, while surfaces hidden by ones drawn after them are never textured.
enum : uint32_t {
    kPassFull = 0,
    kPassNear = 1,
};

// Everything the pixel pipeline needs for one draw call.
struct RasterState {
    uint8_t* colour = nullptr;  // render target
    int32_t colourPitch = 0;    // bytes
    bool target555 = false;
    uint16_t* depth = nullptr;                                         // null: no z-buffer
    int32_t depthPitch = 0;                                            // values
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;  // scissor (viewport)

    uint32_t zMode = kZOff;
    uint32_t zFunc = D3DCMP_LESSEQUAL;
    bool zWrite = true;

    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;

    uint32_t blend = kBlendNone;
    uint32_t srcBlend = D3DBLEND_ONE, dstBlend = D3DBLEND_ZERO;

    bool flat = false;
    uint32_t cull = D3DCULL_CCW;

    const TextureCopy* texture = nullptr;  // null: the stage reads opaque white
    bool bilinear = true;
    bool clampU = false, clampV = false;
    bool perspective = true;

    // Stage 0. fastCombine: colour = texture x diffuse, alpha as fastAlpha says.
    bool fastCombine = true;
    uint32_t fastAlpha = kAlphaTexture;
    uint32_t colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    uint32_t alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
    uint32_t textureFactor = 0xFFFFFFFF;

    uint32_t pass = kPassFull;
    uint16_t* owners = nullptr;  // kPassNear: each pixel's triangle, pitch as depth
    uint16_t owner = 0;          // the number of the triangle being drawn
    uint16_t firstOwner = 1;     // the batch's first number (never 0: 0 marks no triangle)

    // The rasteriser's choice of pixel loops for this state, made at the first triangle.
    mutable void (*rows)() = nullptr;
};

// For an opaque draw (z-tested, z-writing, not blended, no alpha test) that the eight-pixel
// loops serve: its state in a near-first batch, with the loops chosen. False where the draw
// cannot be batched (it must be drawn at once, after any batch before it).
bool NearFirstPass(const RasterState& state, RasterState& near);

// Which pixel loops the rasteriser may use: the best the processor has (AVX-512's registers,
// else AVX2), AVX2 alone, or the portable (scalar) ones, as on a processor without AVX2. Tests
// compare them all.
enum class Loops { Best, Avx2, Scalar };
void UseLoops(Loops loops);
// UseLoops(on ? Loops::Scalar : Loops::Best).
void UseScalarOnly(bool on);
// Whether vertices may be transformed eight at a time (AVX2, unless the portable loops are
// asked for): the same floats as one at a time, which the tests compare.
bool WideVertices();

// Draws one triangle of projected vertices (already clipped to the guard band), applying the
// cull mode. Returns true when it reached the pixel stage.
bool RasterTriangle(const RasterState& state, const ClipVertex& v0, const ClipVertex& v1,
                    const ClipVertex& v2);

}  // namespace sw
}  // namespace pf
