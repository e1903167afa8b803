// The front end of drawing: every draw is checked before the vertex stage reads anything, then
// its primitives go to the rasteriser with the pixel state of the moment.
#include <algorithm>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/device.h"

namespace tessark::d3d8 {

namespace {
// The least and greatest of n > 0 indices: eight or four a step where SSE2 is at hand (its
// comparisons are signed, so the values are offset by half their range), the rest one by one.
template <class Index>
void IndexRange(const Index* idx, UINT n, uint32_t* lo, uint32_t* hi) {
    // Start from a real index, so the result is right for a single one; this is also why n must
    // not be 0, since idx[0] is read unconditionally.
    Index l = idx[0], h = idx[0];
    UINT i = 1;
#if defined(__SSE2__)
    constexpr UINT kLanes = 16 / sizeof(Index);
    // Below two full registers the vector set-up is skipped, which also keeps load(0) inside the
    // array: 16-bit indices need n of 16 at least, 32-bit ones 8.
    if (n >= 2 * kLanes) {
        // Flipping the top bit maps unsigned order to signed order: 0x0001 becomes 0x8001, near
        // the signed minimum, and 0xFFFF becomes 0x7FFF, the signed maximum. The same flip undoes
        // it when the lanes are stored.
        const __m128i flip = sizeof(Index) == 2 ? _mm_set1_epi16(short(0x8000)) : _mm_set1_epi32(int(0x80000000u));
        auto load = [&](UINT at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + at)), flip);
        };
        __m128i vl = load(0), vh = vl;
        // i ends at the first index not loaded, and the scalar loop below takes over from there:
        // for 21 16-bit indices the loads start at 0 and 8, and indices 16 to 20 are left over.
        for (i = kLanes; i + kLanes <= n; i += kLanes) {
            const __m128i v = load(i);
            if constexpr (sizeof(Index) == 2) {
                vl = _mm_min_epi16(vl, v);
                vh = _mm_max_epi16(vh, v);
            } else {
                // SSE2 has no minimum or maximum for 32-bit lanes, so a comparison mask picks v
                // where it is better and the old value elsewhere.
                const __m128i below = _mm_cmpgt_epi32(vl, v), above = _mm_cmpgt_epi32(v, vh);
                vl = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, vl));
                vh = _mm_or_si128(_mm_and_si128(above, v), _mm_andnot_si128(above, vh));
            }
        }
        alignas(16) Index ls[kLanes], hs[kLanes];
        _mm_store_si128(reinterpret_cast<__m128i*>(ls), _mm_xor_si128(vl, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(hs), _mm_xor_si128(vh, flip));
        for (UINT k = 0; k < kLanes; ++k) {
            l = std::min(l, ls[k]);
            h = std::max(h, hs[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        l = std::min(l, idx[i]);
        h = std::max(h, idx[i]);
    }
    *lo = l;
    *hi = h;
}
}  // namespace

void Device::BuildPixelState() {
    std::memcpy(pixel_.renderState, state_.renderState, sizeof(state_.renderState));
    std::memcpy(pixel_.stageState, state_.stageState, sizeof(state_.stageState));
    for (int i = 0; i < 8; ++i) {
        TextureObject* t = textures_[i] ? AsTextureObject(textures_[i]) : nullptr;
        pixel_.texture[i] = t ? &t->Data() : nullptr;
    }
    pixel_.target = renderTarget_ ? renderTarget_->Data() : sw::SurfaceData();
    pixel_.depth = depthStencil_ ? depthStencil_->Data() : sw::SurfaceData();
    pixel_.viewportX = (int)state_.viewport.X;
    pixel_.viewportY = (int)state_.viewport.Y;
    pixel_.viewportWidth = (int)state_.viewport.Width;
    pixel_.viewportHeight = (int)state_.viewport.Height;
    // Table fog reads eye depth (w) unless the projection is affine.
    const D3DMATRIX& p = state_.projection;
    // An orthographic projection has a fourth column of 0, 0, 0, 1 and gives false; a usual
    // left-handed perspective one has _34 of 1 and _44 of 0 and gives true.
    pixel_.tableFogUsesW = !(p._14 == 0 && p._24 == 0 && p._34 == 0 && p._44 == 1);
    // Cleared first, so that a handle of 0 or one that is not in the map draws without a program
    // and not with the last draw's.
    pixel_.program = nullptr;
    if (pixelShader_) {
        auto it = pixelPrograms_.find(pixelShader_);
        if (it != pixelPrograms_.end()) {
            const sw::PixelProgram& prog = *it->second;
            pixel_.program = &prog;
            // The order matters: the application's constants go in first, then the program's own
            // definitions replace theirs. A program that defines register 2 sees its own value
            // there, whatever was set.
            std::memcpy(pixel_.programConstants, psConstants_, sizeof(psConstants_));
            for (const sw::PixelProgram::Constant& c : prog.defs)
                std::memcpy(pixel_.programConstants[c.reg], c.v, 16);
        }
    }
}

bool Device::ProgramStreams(const VertexProgram& p, DrawCall* call, UINT first, bool user) const {
    for (int s = 0; s < 16; ++s) {
        if (!(p.streams & (1u << s))) continue;
        // Stream 0 was filled by the draw call, possibly from user memory, so stream_[0] is not
        // consulted and only the stride is tested.
        if (s == 0) {
            if (call->streams[0].stride < p.streamSize[0]) return false;
            continue;
        }
        // Draws from user memory carry stream 0 only.
        VertexBuffer* vb = stream_[s];
        UINT stride = streamStride_[s];
        if (user || !vb || (p.streamSize[s] && stride < p.streamSize[s])) return false;
        // Widened to 64 bits so that a large first vertex does not wrap the sum. With first 100,
        // 50 vertices and stride 16 the buffer has to hold 2400 bytes.
        if (((uint64_t)first + call->vertexCount) * stride > vb->Length()) return false;
        call->streams[s] = {vb->Bytes() + (size_t)first * stride, stride};
    }
    return true;
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawCall* call, UINT first,
                     bool user) {
    call->type = type;
    call->primitiveCount = primitiveCount;
    const UINT stride = call->streams[0].stride, vertexCount = call->vertexCount;
    UINT needed = VertexCountFor(type, primitiveCount);
    // A vertex count of zero is refused here, which is also what lets IndexRange read its first
    // index unconditionally.
    if (needed == 0 || primitiveCount > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
    if (vertexShader_ & 1) {
        const VertexProgram* program = FindVertexProgram(vertexShader_);
        if (!program) return D3DERR_INVALIDCALL;
        if (!program->hasFunction && !program->gather.empty()) {
            // Fixed function over several streams: one vertex of the layout each, gathered here.
            if (!DecodeFvf(program->fvf, &call->layout) || !ProgramStreams(*program, call, first, user))
                return D3DERR_INVALIDCALL;
            const UINT size = call->layout.size;
            try {
                // Resized only when too small, so later draws reuse the memory. Catching bad_alloc
                // turns a failed allocation into a result code at the COM interface.
                if (gathered_.size() < (size_t)vertexCount * size) gathered_.resize((size_t)vertexCount * size);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            // The stream data already points at the draw's first vertex, so v counts from 0. With
            // a layout of 24 bytes and piece.to of 12, the copy for vertex 2 lands at byte 60.
            for (UINT v = 0; v < vertexCount; ++v)
                for (const VertexProgram::Piece& piece : program->gather) {
                    const VertexStream& from = call->streams[piece.stream];
                    std::memcpy(gathered_.data() + (size_t)v * size + piece.to,
                                from.data + (size_t)v * from.stride + piece.from, piece.size);
                }
            // The streams are now folded into one: clear them all, so the vertex stage sees a
            // plain single-stream draw with the layout size as its stride.
            for (VertexStream& s : call->streams) s = VertexStream();
            call->streams[0] = {gathered_.data(), size};
        } else if (!program->hasFunction) {
            if (!DecodeFvf(program->fvf, &call->layout) || stride < call->layout.size)
                return D3DERR_INVALIDCALL;
        } else {
            call->program = program;
            if (!ProgramStreams(*program, call, first, user)) return D3DERR_INVALIDCALL;
        }
    } else if (!DecodeFvf(vertexShader_, &call->layout) || stride < call->layout.size) {
        return D3DERR_INVALIDCALL;
    }
    // Check every index before anything is read through it: all lie in the vertices given when
    // the least and the greatest do.
    if (const void* indices = call->indices) {
        uint32_t lo, hi;
        if (call->index32) IndexRange(static_cast<const uint32_t*>(indices), needed, &lo, &hi);
        else IndexRange(static_cast<const uint16_t*>(indices), needed, &lo, &hi);
        // The test of lo has to come first: with lo at or above indexBias the subtraction cannot
        // wrap, as hi is not below lo. With indexBias 10 and 20 vertices, indices 10 to 29 pass.
        if (lo < call->indexBias || hi - call->indexBias >= vertexCount || hi > caps_.MaxVertexIndex)
            return D3DERR_INVALIDCALL;
    } else if (needed > vertexCount) {
        return D3DERR_INVALIDCALL;
    }
    if (Lost() || !renderTarget_) return D3D_OK;

    // CascadeCoordinatesRead and BeginVertices are given pixel_, so it has to be filled for this
    // draw first.
    BuildPixelState();
    if (!drawHook && !pixelShader_) {
        // Only what the stage cascade reads, and point sizes only of points. The hook sees
        // whole vertices.
        call->coordsRead = sw::CascadeCoordinatesRead(pixel_);
        call->pointSizeRead = type == D3DPT_POINTLIST;
    }
    // Written before BeginVertices, which is given pixel_; the output's own counts replace these
    // after the vertex stage.
    VertexStage::TexCoordCounts(state_, *call, pixel_.texCoordCount);
    // Indexed triangles sharing their vertices: the rasteriser makes their screen forms as the
    // vertex stage makes them.
    call->packVertices = raster_ && type >= D3DPT_TRIANGLELIST && type <= D3DPT_TRIANGLEFAN &&
                         raster_->BeginVertices(pixel_, vertexCount, primitiveCount);
    VertexOutput out;
    vertex_.Process(state_, *call, &out, raster_);
    if (out.primitiveCount == 0) return D3D_OK;
    std::memcpy(pixel_.texCoordCount, out.texCoordCount, sizeof(pixel_.texCoordCount));
    if (drawHook)
        drawHook(drawHookUser, out.type, out.vertices, out.vertexCount, out.indices,
                 out.primitiveCount);
    RasterDraw(raster_, pixel_, out.type, out.vertices, out.vertexCount, out.indices,
               out.primitiveCount);
    return D3D_OK;
}

// ---------------------------------------------------------------- the four draw calls

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    D3D_TRACE("DrawPrimitive(%u, %u, %u)", (unsigned)type, startVertex, primitiveCount);
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    VertexBuffer* vb = stream_[0];
    UINT stride = streamStride_[0];
    UINT needed = VertexCountFor(type, primitiveCount);
    if (!vb || stride == 0 || needed == 0) return D3DERR_INVALIDCALL;
    if ((uint64_t)(startVertex + (uint64_t)needed) * stride > vb->Length())
        return D3DERR_INVALIDCALL;
    DrawCall call;
    call.streams[0] = {vb->Bytes() + (size_t)startVertex * stride, stride};
    call.vertexCount = needed;
    return Draw(type, primitiveCount, &call, startVertex, false);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
    D3D_TRACE("DrawIndexedPrimitive(%u, %u, %u, %u, %u)", (unsigned)type, minIndex, numVertices,
              startIndex, primitiveCount);
    if (!inScene_) return D3DERR_INVALIDCALL;
    // Nothing to draw, or nothing to draw from: Direct3D 8 answers these with success.
    if (primitiveCount == 0 || !stream_[0] || !indices_) return D3D_OK;
    VertexBuffer* vb = stream_[0];
    UINT stride = streamStride_[0];
    UINT needed = VertexCountFor(type, primitiveCount);
    if (stride == 0 || needed == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
    bool index32 = indices_->IndexFormat() == D3DFMT_INDEX32;
    UINT isz = index32 ? 4 : 2;
    if (((uint64_t)startIndex + needed) * isz > indices_->Length()) return D3DERR_INVALIDCALL;
    // The buffer vertex that index minIndex refers to. Stream 0 starts there and indexBias takes
    // minIndex off again: with a base of 100 and minIndex 5, index 7 is vertex 2 of the call and
    // vertex 107 of the buffer.
    uint64_t first = (uint64_t)baseVertexIndex_ + minIndex;
    if ((first + numVertices) * stride > vb->Length()) return D3DERR_INVALIDCALL;
    DrawCall call;
    call.streams[0] = {vb->Bytes() + first * stride, stride};
    call.vertexCount = numVertices;
    call.indices = indices_->Bytes() + (size_t)startIndex * isz;
    call.index32 = index32;
    call.indexBias = minIndex;
    return Draw(type, primitiveCount, &call, (UINT)first, false);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                                UINT stride) {
    D3D_TRACE("DrawPrimitiveUP(%u, %u, %u)", (unsigned)type, primitiveCount, stride);
    if (!inScene_ || !data || stride == 0) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    UINT needed = VertexCountFor(type, primitiveCount);
    if (needed == 0) return D3DERR_INVALIDCALL;
    DrawCall call;
    call.streams[0] = {static_cast<const uint8_t*>(data), stride};
    call.vertexCount = needed;
    // The first vertex is 0 because the user's pointer already stands at it; the true makes
    // ProgramStreams refuse a program that reads any other stream.
    HRESULT hr = Draw(type, primitiveCount, &call, 0, true);
    // Drawing from user memory leaves stream 0 unset.
    DropUserDrawBindings(false);
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex,
                                       UINT numVertexIndices, UINT primitiveCount,
                                       const void* indexData, D3DFORMAT indexFormat,
                                       const void* vertexData, UINT stride) {
    D3D_TRACE("DrawIndexedPrimitiveUP(%u, %u, %u, %u)", (unsigned)type, minVertexIndex,
              numVertexIndices, primitiveCount);
    if (!inScene_ || !indexData || !vertexData || stride == 0 || numVertexIndices == 0 ||
        (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    DrawCall call;
    // The data holds vertices from number 0, so skip to minVertexIndex; indexBias carries the same
    // number and the indices still match. With 4 and a stride of 24, reading starts at byte 96.
    call.streams[0] = {static_cast<const uint8_t*>(vertexData) + (size_t)minVertexIndex * stride,
                       stride};
    call.vertexCount = numVertexIndices;
    call.indices = indexData;
    call.index32 = indexFormat == D3DFMT_INDEX32;
    call.indexBias = minVertexIndex;
    HRESULT hr = Draw(type, primitiveCount, &call, 0, true);
    // Runs even when Draw refused the call, whereas the early returns above leave the bindings
    // alone.
    DropUserDrawBindings(true);
    return hr;
}

// The bindings a draw from user memory leaves unset: on the device itself, also while a state
// block records.
void Device::DropUserDrawBindings(bool indices) {
    UnholdChild(stream_[0]);
    // Once unheld, the buffer may no longer exist, so the pointer is cleared at once and the
    // stride goes with it.
    stream_[0] = nullptr;
    streamStride_[0] = 0;
    if (!indices) return;
    // The base vertex is reset along with the buffer, since the two are set together and
    // DrawIndexedPrimitive adds the base to its range.
    UnholdChild(indices_);
    indices_ = nullptr;
    baseVertexIndex_ = 0;
}

}  // namespace tessark::d3d8
