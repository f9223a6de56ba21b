// A draw call of the software device: its checks, the raster state its states make, and its
// primitives taken apart into triangles.
#include "platform/d3d.h"

#include "platform/d3d_device.h"

namespace pf {

// Each public draw entry point checks its pointers or its vertex range and ends in
// DeviceImpl::Draw, where a draw without indices passes null for them and its vertex count as the
// corner count. Draw checks the format, the primitive type and the indices, then takes a snapshot
// of the render states, chooses between batch and immediate drawing, transforms the vertices once
// and hands DrawTriangle three corners at a time. The order matters: the batch decision needs the
// finished raster state, and whatever waits must be drawn before a draw that cannot join it.
HResult Device::DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                              uint32_t) {
    if (!vertices && vertexCount) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, static_cast<const uint8_t*>(vertices), fvf, vertexCount, nullptr, vertexCount);
}

HResult Device::DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                     const uint16_t* indices, uint32_t indexCount, uint32_t) {
    if ((!vertices && vertexCount) || (!indices && indexCount)) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, static_cast<const uint8_t*>(vertices), fvf, vertexCount, indices, indexCount);
}

HResult Device::DrawPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex, uint32_t vertexCount,
                                uint32_t) {
    // The sum is made in 64 bits, as in 32 a start of 0xFFFFFFFF plus 2 vertices would wrap to 1
    // and pass.
    if (!vb || static_cast<uint64_t>(startVertex) + vertexCount > vb->Count()) return D3DERR_INVALIDCALL;
    return impl_->Draw(type, vb->Data() + static_cast<size_t>(startVertex) * vb->Stride(), vb->Fvf(),
                       vertexCount, nullptr, vertexCount);
}

HResult Device::DrawIndexedPrimitiveVB(uint32_t type, VertexBuffer* vb, uint32_t startVertex,
                                       uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                                       uint32_t) {
    if (!vb || static_cast<uint64_t>(startVertex) + vertexCount > vb->Count()) return D3DERR_INVALIDCALL;
    if (!indices && indexCount) return D3DERR_INVALIDCALL;
    // The data pointer already stands at startVertex, so indices count from there: index 0 reads
    // vertex startVertex, and Draw checks them against vertexCount, not the buffer's size.
    return impl_->Draw(type, vb->Data() + static_cast<size_t>(startVertex) * vb->Stride(), vb->Fvf(),
                       vertexCount, indices, indexCount);
}

// ---------------------------------------------------------------------------------------------
// Drawing

HResult DeviceImpl::Draw(uint32_t type, const uint8_t* data, uint32_t fvf, uint32_t vertexCount,
                         const uint16_t* indices, uint32_t indexCount) {
    sw::FvfLayout layout;
    if (!sw::DecodeFvf(fvf, layout)) return D3DERR_INVALIDVERTEXTYPE;
    if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDPRIMITIVETYPE;
    // Every index is checked before anything is drawn, because the corner lookup below does no
    // check of its own; one bad index refuses the whole draw.
    if (indices) {
        for (uint32_t i = 0; i < indexCount; ++i)
            if (indices[i] >= vertexCount) return D3DERR_INVALIDCALL;
    } else if (indexCount > vertexCount) {
        return D3DERR_INVALIDCALL;
    }
    // Too few corners for a triangle is a success, even without a target, since the target is
    // first looked at in BuildRasterState.
    if (vertexCount == 0 || indexCount < 3) return D3D_OK;
    sw::RasterState st;
    if (!BuildRasterState(st)) return D3DERR_INVALIDCALL;
    if (rs[D3DRENDERSTATE_FILLMODE] != D3DFILL_SOLID && rs[D3DRENDERSTATE_FILLMODE] != 0)
        return D3D_OK;  // points and wireframe are not drawn by this device

    // Clipping cuts a triangle into at most seven: the batch never outgrows its 16-bit numbers.
    const size_t most = static_cast<size_t>(indexCount) * 7;
    // The bound counts seven pieces per corner, not per triangle, which covers strips and fans and
    // is generous for lists: 8571 corners give 59997 and fit, 8572 give 60004 and are drawn
    // outside the batch.
    const bool batchable = inScene && most <= kMaxBatch && sw::NearFirstPass(st, drawState);
    // A draw that cannot wait must come after those that do. One that could wait also flushes when
    // room is short: 59000 held plus 300 corners (2100) exceeds 60000.
    if (!batchable || batch.size() + most > kMaxBatch) Finish();
    batching = batchable;
    drawStateEntered = false;

    // The buffer only grows and is reused by later draws. It is resized before its address is
    // taken, as growing may move it.
    if (vertices.size() < vertexCount) vertices.resize(vertexCount);
    TransformVertices(data, layout, vertexCount, vertices.data());
    const sw::ClipVertex* v = vertices.data();
    auto at = [&](uint32_t i) { return indices ? &v[indices[i]] : &v[i]; };

    if (type == D3DPT_TRIANGLELIST) {
        // Corners left over are ignored: 8 corners make the triangles at 0 and 3.
        for (uint32_t i = 0; i + 2 < indexCount; i += 3) DrawTriangle(st, at(i), at(i + 1), at(i + 2));
    } else if (type == D3DPT_TRIANGLESTRIP) {
        // Every other triangle turns its last two corners round to keep the strip's winding; its
        // own first vertex still leads it (flat shading takes that vertex's colour).
        for (uint32_t i = 0; i + 2 < indexCount; ++i) {
            // Corners 0 to 3 give (0, 1, 2) and then (1, 3, 2).
            if (i & 1)
                DrawTriangle(st, at(i), at(i + 2), at(i + 1));
            else
                DrawTriangle(st, at(i), at(i + 1), at(i + 2));
        }
    } else {
        // Five corners give (0, 1, 2), (0, 2, 3) and (0, 3, 4); with flat shading the whole fan
        // takes corner 0's colour.
        for (uint32_t i = 1; i + 1 < indexCount; ++i) DrawTriangle(st, at(0), at(i), at(i + 1));
    }
    batching = false;
    // The target is marked even if its triangles still wait in the batch or none reached a pixel.
    target->MarkChanged();
    return D3D_OK;
}
// Gathers the states into st, picking special modes for common combinations and generic ones for
// the rest. Fails only when there is no target.
bool DeviceImpl::BuildRasterState(sw::RasterState& st) {
    Surface* t = target;
    if (!t) return false;
    st.colour = t->Bits();
    st.colourPitch = t->Pitch();
    // 0x7C00 is bits 10 to 14, where a 5-5-5 pixel keeps its red.
    st.target555 = t->Format().rBitMask == 0x7C00;
    st.clipLeft = static_cast<int32_t>(viewport.x);
    st.clipTop = static_cast<int32_t>(viewport.y);
    // Right and bottom are one past the last pixel: x 10 and width 100 give 110, the last column
    // being 109.
    st.clipRight = static_cast<int32_t>(viewport.x + viewport.width);
    st.clipBottom = static_cast<int32_t>(viewport.y + viewport.height);

    Surface* zs = t->AttachedZ();
    const bool zOn = rs[D3DRENDERSTATE_ZENABLE] != D3DZB_FALSE && zs;
    st.depth = zOn ? zs->Depth() : nullptr;
    st.depthPitch = zOn ? zs->DepthPitch() : 0;
    st.zWrite = zOn && rs[D3DRENDERSTATE_ZWRITEENABLE] != 0;
    st.zFunc = rs[D3DRENDERSTATE_ZFUNC];
    // A test that passes everything and writes nothing equals no depth test. With writes on,
    // D3DCMP_ALWAYS still changes the depths, so it stays generic.
    if (!zOn)
        st.zMode = sw::kZOff;
    else if (st.zFunc == D3DCMP_LESSEQUAL)
        st.zMode = sw::kZLessEqual;
    else if (st.zFunc == D3DCMP_ALWAYS && !st.zWrite)
        st.zMode = sw::kZOff;
    else
        st.zMode = sw::kZGeneric;
    if (st.zMode == sw::kZOff) st.zWrite = false;

    st.alphaTest = rs[D3DRENDERSTATE_ALPHATESTENABLE] != 0 && rs[D3DRENDERSTATE_ALPHAFUNC] != D3DCMP_ALWAYS;
    st.alphaFunc = rs[D3DRENDERSTATE_ALPHAFUNC];
    st.alphaRef = rs[D3DRENDERSTATE_ALPHAREF] & 0xFF;

    st.srcBlend = rs[D3DRENDERSTATE_SRCBLEND];
    st.dstBlend = rs[D3DRENDERSTATE_DESTBLEND];
    // One and zero as factors leave the source colour as it is, so that pair counts as blending
    // off.
    if (!rs[D3DRENDERSTATE_ALPHABLENDENABLE] || (st.srcBlend == D3DBLEND_ONE && st.dstBlend == D3DBLEND_ZERO))
        st.blend = sw::kBlendNone;
    else if (st.srcBlend == D3DBLEND_SRCALPHA && st.dstBlend == D3DBLEND_INVSRCALPHA)
        st.blend = sw::kBlendAlpha;
    else if (st.srcBlend == D3DBLEND_ONE && st.dstBlend == D3DBLEND_ONE)
        st.blend = sw::kBlendAdd;
    else if (st.srcBlend == D3DBLEND_ZERO && st.dstBlend == D3DBLEND_SRCCOLOR)
        st.blend = sw::kBlendMul;
    else
        st.blend = sw::kBlendGeneric;

    st.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    st.cull = rs[D3DRENDERSTATE_CULLMODE];
    st.perspective = rs[D3DRENDERSTATE_TEXTUREPERSPECTIVE] != 0;
    st.textureFactor = rs[D3DRENDERSTATE_TEXTUREFACTOR];

    // Only stage 0 goes into the raster state.
    const uint32_t* s0 = tss[0];
    st.colorOp = s0[D3DTSS_COLOROP];
    st.colorArg1 = s0[D3DTSS_COLORARG1];
    st.colorArg2 = s0[D3DTSS_COLORARG2];
    st.alphaOp = s0[D3DTSS_ALPHAOP];
    st.alphaArg1 = s0[D3DTSS_ALPHAARG1];
    st.alphaArg2 = s0[D3DTSS_ALPHAARG2];
    st.texture = textures[0] ? sw::PrepareTexture(textures[0]) : nullptr;
    // One flag serves both filters: a linear filter for either direction makes both bilinear.
    st.bilinear = s0[D3DTSS_MAGFILTER] != D3DTFG_POINT || s0[D3DTSS_MINFILTER] != D3DTFN_POINT;
    st.clampU = s0[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP;
    st.clampV = s0[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP;

    auto isTex = [](uint32_t a) { return a == D3DTA_TEXTURE; };
    // In the first stage nothing has been computed yet, so the current colour is the diffuse one.
    auto isDiff = [](uint32_t a) { return a == D3DTA_CURRENT || a == D3DTA_DIFFUSE; };
    // Multiplication does not care about order, so texture and diffuse may be either argument.
    const bool colourModulate =
        st.colorOp == D3DTOP_MODULATE &&
        ((isTex(st.colorArg1) && isDiff(st.colorArg2)) || (isDiff(st.colorArg1) && isTex(st.colorArg2)));
    const bool alphaSelectTex = (st.alphaOp == D3DTOP_SELECTARG1 && isTex(st.alphaArg1)) ||
                                (st.alphaOp == D3DTOP_SELECTARG2 && isTex(st.alphaArg2));
    const bool alphaModulate =
        st.alphaOp == D3DTOP_MODULATE &&
        ((isTex(st.alphaArg1) && isDiff(st.alphaArg2)) || (isDiff(st.alphaArg1) && isTex(st.alphaArg2)));
    const bool alphaSelectDiffuse = (st.alphaOp == D3DTOP_SELECTARG1 && isDiff(st.alphaArg1)) ||
                                    (st.alphaOp == D3DTOP_SELECTARG2 && isDiff(st.alphaArg2)) ||
                                    st.alphaOp == D3DTOP_DISABLE;
    st.fastCombine = colourModulate && (alphaSelectTex || alphaModulate || alphaSelectDiffuse);
    // The texture case also catches alpha operations that matched nothing, so this value holds
    // only while fastCombine is true.
    st.fastAlpha =
        alphaModulate ? sw::kAlphaModulate : (alphaSelectDiffuse ? sw::kAlphaDiffuse : sw::kAlphaTexture);
    return true;
}

}  // namespace pf
