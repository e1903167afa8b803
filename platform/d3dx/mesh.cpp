// D3DX buffers and meshes over the device's vertex and index buffers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <tuple>
#include <vector>

#include "d3dx8.h"
#include "mesh_internal.h"

namespace {

// A reference-counted block of bytes, zero-filled by the vector at construction and never resized.
// The count starts at 1, so whoever creates it owns that reference and must Release it; the
// destructor is private because the object deletes itself.
class Buffer final : public ID3DXBuffer {
public:
    explicit Buffer(DWORD size) : bytes_(size) {}
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ID3DXBuffer) {
            AddRef();
            *object = static_cast<ID3DXBuffer*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The result of the decrement itself decides who deletes, so just one thread can see zero.
        // It is kept in a local because refs_ no longer exists after delete this.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // Null for a zero-sized buffer, which matters to MakeAdjacencyBuffer below.
    LPVOID GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    ~Buffer() = default;
    std::atomic<ULONG> refs_{1};
    std::vector<uint8_t> bytes_;
};

// Byte offsets of the elements of a flexible vertex format (-1: absent).
struct FvfLayout {
    int position = -1, positionSize = 0;
    int normal = -1, psize = -1, diffuse = -1, specular = -1;
    int tex[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int texSize[8] = {};
    UINT stride = 0;
};

// Walks the format in the order Direct3D lays the elements out in memory, with at as the running
// offset, so the order of these steps must not change. XYZ | NORMAL | TEX1 with default
// coordinates gives position 0 (12 bytes), normal 12, tex[0] 24 (8 bytes) and stride 32.
FvfLayout Layout(DWORD fvf) {
    FvfLayout l;
    UINT at = 0;
    static const int kPosition[8] = {0, 12, 16, 16, 20, 24, 28, 32};  // by D3DFVF_POSITION_MASK >> 1
    const int pos = kPosition[(fvf & D3DFVF_POSITION_MASK) >> 1];
    if (pos) {
        l.position = 0;
        l.positionSize = pos;
        at = UINT(pos);
    }
    if (fvf & D3DFVF_NORMAL) l.normal = int(at), at += 12;
    if (fvf & D3DFVF_PSIZE) l.psize = int(at), at += 4;
    if (fvf & D3DFVF_DIFFUSE) l.diffuse = int(at), at += 4;
    if (fvf & D3DFVF_SPECULAR) l.specular = int(at), at += 4;
    const UINT sets = std::min<UINT>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
    // Each set has a two-bit size code, starting at bit 16, and the codes do not follow numeric
    // order: 0 means 2 floats, 1 means 3, 2 means 4 and 3 means 1. A set with code 1 therefore
    // takes 12 bytes.
    static const int kFloats[4] = {2, 3, 4, 1};
    for (UINT i = 0; i < sets; ++i) {
        l.tex[i] = int(at);
        l.texSize[i] = 4 * kFloats[(fvf >> (16 + 2 * i)) & 3];
        at += UINT(l.texSize[i]);
    }
    l.stride = at;
    return l;
}

// Checked before a mesh is created. A format without a position is refused because ReadPositions
// takes xyz from the start of each vertex, and more than 8 texture sets would not fit the arrays
// in FvfLayout.
bool ValidFvf(DWORD fvf) {
    if (fvf & (D3DFVF_RESERVED0 | D3DFVF_RESERVED2)) return false;
    if ((fvf & D3DFVF_POSITION_MASK) == 0) return false;
    if (((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) > 8) return false;
    return true;
}

// Translates mesh options for one of the two buffers, so vertices and indices can live in
// different pools. System memory wins if the managed flag is set too; with neither flag the
// default pool is used.
void Usage(DWORD options, bool vertices, DWORD* usage, D3DPOOL* pool) {
    const DWORD sys = vertices ? D3DXMESH_VB_SYSTEMMEM : D3DXMESH_IB_SYSTEMMEM;
    const DWORD managed = vertices ? D3DXMESH_VB_MANAGED : D3DXMESH_IB_MANAGED;
    const DWORD writeOnly = vertices ? D3DXMESH_VB_WRITEONLY : D3DXMESH_IB_WRITEONLY;
    const DWORD dynamic = vertices ? D3DXMESH_VB_DYNAMIC : D3DXMESH_IB_DYNAMIC;
    *pool = (options & sys) ? D3DPOOL_SYSTEMMEM : (options & managed) ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
    DWORD u = 0;
    if (options & writeOnly) u |= D3DUSAGE_WRITEONLY;
    if (options & dynamic) u |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_DONOTCLIP) u |= D3DUSAGE_DONOTCLIP;
    if (options & D3DXMESH_POINTS) u |= D3DUSAGE_POINTS;
    if (options & D3DXMESH_RTPATCHES) u |= D3DUSAGE_RTPATCHES;
    if (options & D3DXMESH_NPATCHES) u |= D3DUSAGE_NPATCHES;
    if (options & D3DXMESH_USEHWONLY) u &= ~DWORD(D3DUSAGE_SOFTWAREPROCESSING);
    *usage = u;
}

// An indexed triangle list with one attribute id per face. attributes_ holds the ids and table_ is
// derived from it, so each change to the ids must be followed by RebuildTable before the mesh is
// drawn or its table is read. Counts, options and format stay fixed after construction, because
// buffer sizes, strides and index width all follow from them.
class Mesh final : public ID3DXMesh {
public:
    Mesh(IDirect3DDevice8* device, DWORD faces, DWORD vertices, DWORD options, DWORD fvf)
        : device_(device), faces_(faces), vertices_(vertices), options_(options), fvf_(fvf),
          attributes_(faces, 0) {
        device_->AddRef();
    }

    // Separate from the constructor so that a failure can be reported as an HRESULT. If the index
    // buffer fails, vb_ stays set and the destructor releases it. The UINT products cannot wrap
    // because D3DXCreateMeshFVF bounds them first.
    HRESULT Create() {
        DWORD usage;
        D3DPOOL pool;
        Usage(options_, true, &usage, &pool);
        const UINT stride = D3DXGetFVFVertexSize(fvf_);
        HRESULT hr = device_->CreateVertexBuffer(UINT(vertices_) * stride, usage, fvf_, pool, &vb_);
        if (FAILED(hr)) return hr;
        Usage(options_, false, &usage, &pool);
        const UINT indexSize = (options_ & D3DXMESH_32BIT) ? 4 : 2;
        hr = device_->CreateIndexBuffer(UINT(faces_) * 3 * indexSize, usage,
                                        indexSize == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16, pool, &ib_);
        if (FAILED(hr)) return hr;
        RebuildTable();
        return S_OK;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown) {
            AddRef();
            *object = static_cast<ID3DXMesh*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // Draws the runs of faces that carry this id, one call per run; an id that no face has draws
    // nothing and still succeeds. The stream, indices and vertex shader stay set on the device
    // afterwards.
    HRESULT DrawSubset(DWORD attribId) override {
        HRESULT hr = device_->SetStreamSource(0, vb_, D3DXGetFVFVertexSize(fvf_));
        if (SUCCEEDED(hr)) hr = device_->SetIndices(ib_, 0);
        if (SUCCEEDED(hr)) hr = device_->SetVertexShader(fvf_);
        if (FAILED(hr)) return hr;
        for (const D3DXATTRIBUTERANGE& r : table_) {
            if (r.AttribId != attribId || r.FaceCount == 0) continue;
            // Ranges count faces while the device wants a start index, hence the factor of 3: a
            // run starting at face 4 begins at index 12.
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.VertexStart, r.VertexCount,
                                               r.FaceStart * 3, r.FaceCount);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    // The returned pointer carries its own reference, which the caller must Release. The two
    // buffer getters below work the same way.
    HRESULT GetDevice(LPDIRECT3DDEVICE8* device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return S_OK;
    }

    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, LPDIRECT3DDEVICE8 device, LPD3DXMESH* clone) override {
        if (!clone) return D3DERR_INVALIDCALL;
        *clone = nullptr;
        LPD3DXMESH created = nullptr;
        HRESULT hr = D3DXCreateMeshFVF(faces_, vertices_, options, fvf, device, &created);
        if (FAILED(hr)) return hr;
        // The downcast holds because D3DXCreateMeshFVF creates no other class than Mesh.
        auto* target = static_cast<Mesh*>(created);
        hr = CopyInto(target);
        if (FAILED(hr)) {
            target->Release();
            return hr;
        }
        *clone = target;
        return S_OK;
    }

    HRESULT GetVertexBuffer(LPDIRECT3DVERTEXBUFFER8* vb) override {
        if (!vb) return D3DERR_INVALIDCALL;
        vb_->AddRef();
        *vb = vb_;
        return S_OK;
    }
    HRESULT GetIndexBuffer(LPDIRECT3DINDEXBUFFER8* ib) override {
        if (!ib) return D3DERR_INVALIDCALL;
        ib_->AddRef();
        *ib = ib_;
        return S_OK;
    }
    HRESULT LockVertexBuffer(DWORD flags, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        return vb_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockVertexBuffer() override { return vb_->Unlock(); }
    HRESULT LockIndexBuffer(DWORD flags, BYTE** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        return ib_->Lock(0, 0, data, flags);
    }
    HRESULT UnlockIndexBuffer() override { return ib_->Unlock(); }

    // Can be called with a null table to learn the size first. The count written back is the full
    // number of ranges, not the number copied: room for 2 out of 5 copies 2 and returns 5.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        if (table) std::copy_n(table_.begin(), std::min<size_t>(*size, table_.size()), table);
        *size = DWORD(table_.size());
        return S_OK;
    }

    // The caller must provide room for three DWORDs per face, one for each edge.
    HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) override {
        if (!adjacency) return D3DERR_INVALIDCALL;
        std::vector<DWORD> indices;
        std::vector<D3DXVECTOR3> positions;
        HRESULT hr = ReadIndices(&indices);
        if (SUCCEEDED(hr)) hr = ReadPositions(&positions);
        if (FAILED(hr)) return hr;
        tessark::d3dx::ComputeAdjacency(positions, indices, epsilon, adjacency);
        return S_OK;
    }

    // Hands out the live vector storage rather than a copy. Edits reach table_ only when
    // UnlockAttributeBuffer rebuilds it, so skipping the unlock leaves DrawSubset working from the
    // old runs.
    HRESULT LockAttributeBuffer(DWORD, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.empty() ? nullptr : attributes_.data();
        return S_OK;
    }
    HRESULT UnlockAttributeBuffer() override {
        RebuildTable();
        return S_OK;
    }

    // Widens 16-bit indices to DWORD, so that adjacency and cloning need not care which width the
    // mesh stores.
    HRESULT ReadIndices(std::vector<DWORD>* out) {
        BYTE* data = nullptr;
        HRESULT hr = ib_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr)) return hr;
        const size_t n = size_t(faces_) * 3;
        out->resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (options_ & D3DXMESH_32BIT) {
                std::memcpy(&(*out)[i], data + 4 * i, 4);
            } else {
                uint16_t v;
                std::memcpy(&v, data + 2 * i, 2);
                (*out)[i] = v;
            }
        }
        ib_->Unlock();
        return S_OK;
    }

private:
    // The buffers may be null here when Create failed partway; the device never is.
    ~Mesh() {
        if (ib_) ib_->Release();
        if (vb_) vb_->Release();
        device_->Release();
    }

    HRESULT ReadPositions(std::vector<D3DXVECTOR3>* out) {
        BYTE* data = nullptr;
        HRESULT hr = vb_->Lock(0, 0, &data, D3DLOCK_READONLY);
        if (FAILED(hr)) return hr;
        const UINT stride = D3DXGetFVFVertexSize(fvf_);
        out->resize(vertices_);
        // Twelve bytes are the xyz floats. Any blend weights or rhw that follow are left out.
        for (DWORD i = 0; i < vertices_; ++i) std::memcpy(&(*out)[i], data + size_t(i) * stride, 12);
        vb_->Unlock();
        return S_OK;
    }

    // Converts vertices element by element, then copies indices and attributes. The target must
    // have the same face and vertex counts, which CloneMeshFVF ensures. The strides from Layout
    // must agree with D3DXGetFVFVertexSize, which sized the buffers, or the loop would run off
    // their ends.
    HRESULT CopyInto(Mesh* target) {
        BYTE* src = nullptr;
        BYTE* dst = nullptr;
        HRESULT hr = vb_->Lock(0, 0, &src, D3DLOCK_READONLY);
        if (FAILED(hr)) return hr;
        hr = target->vb_->Lock(0, 0, &dst, 0);
        if (FAILED(hr)) {
            vb_->Unlock();
            return hr;
        }
        const FvfLayout a = Layout(fvf_), b = Layout(target->fvf_);
        auto copy = [](BYTE* d, int dOff, int dSize, const BYTE* s, int sOff, int sSize) {
            // An element that either format lacks is skipped, which leaves the zeros from the
            // memset in place.
            if (dOff < 0 || sOff < 0) return;
            std::memcpy(d + dOff, s + sOff, size_t(std::min(dSize, sSize)));
        };
        for (DWORD i = 0; i < vertices_; ++i) {
            const BYTE* s = src + size_t(i) * a.stride;
            BYTE* d = dst + size_t(i) * b.stride;
            // Clearing first gives defined values to whatever the source cannot supply: a normal
            // new to the target becomes (0, 0, 0), and a 2-float texture set copied into a 3-float
            // one gets 0 as its third value.
            std::memset(d, 0, b.stride);
            // Position and blend weights; xyz only when one side is transformed (rhw).
            copy(d, b.position, b.positionSize, s, a.position, a.positionSize);
            copy(d, b.normal, 12, s, a.normal, 12);
            copy(d, b.psize, 4, s, a.psize, 4);
            copy(d, b.diffuse, 4, s, a.diffuse, 4);
            copy(d, b.specular, 4, s, a.specular, 4);
            for (int t = 0; t < 8; ++t) copy(d, b.tex[t], b.texSize[t], s, a.tex[t], a.texSize[t]);
        }
        target->vb_->Unlock();
        vb_->Unlock();

        std::vector<DWORD> indices;
        hr = ReadIndices(&indices);
        if (FAILED(hr)) return hr;
        hr = target->ib_->Lock(0, 0, &dst, 0);
        if (FAILED(hr)) return hr;
        for (size_t i = 0; i < indices.size(); ++i) {
            if (target->options_ & D3DXMESH_32BIT) {
                std::memcpy(dst + 4 * i, &indices[i], 4);
            } else {
                // The narrowing loses nothing for indices below the vertex count, since a 16-bit
                // mesh cannot be created with more than 65536 vertices.
                uint16_t v = uint16_t(indices[i]);
                std::memcpy(dst + 2 * i, &v, 2);
            }
        }
        target->ib_->Unlock();
        target->attributes_ = attributes_;
        target->RebuildTable();
        return S_OK;
    }

    // Collapses consecutive faces with equal ids into runs; faces are not sorted, so an id can
    // appear more than once. Ids {0, 0, 1, 1, 0} give id 0 at face 0 (2 faces), id 1 at face 2 (2
    // faces) and id 0 at face 4 (1 face). Each run claims the whole vertex range instead of the
    // part it uses.
    void RebuildTable() {
        table_.clear();
        for (DWORD f = 0; f < faces_; ++f) {
            if (table_.empty() || table_.back().AttribId != attributes_[f])
                table_.push_back({attributes_[f], f, 0, 0, vertices_});
            ++table_.back().FaceCount;
        }
    }

    std::atomic<ULONG> refs_{1};
    IDirect3DDevice8* device_;
    IDirect3DVertexBuffer8* vb_ = nullptr;
    IDirect3DIndexBuffer8* ib_ = nullptr;
    DWORD faces_, vertices_, options_, fvf_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
};

}  // namespace

namespace tessark::d3dx {

// Writes, for each face edge, the face on its other side, or 0xFFFFFFFF if there is none. Vertices
// are first mapped to representatives so that faces can meet across duplicated vertices, such as
// those split for different normals.
void ComputeAdjacency(const std::vector<D3DXVECTOR3>& positions, const std::vector<DWORD>& indices,
                      float epsilon, DWORD* adjacency) {
    // Point representatives: the first vertex within epsilon of each (sorted sweep on x).
    const size_t nv = positions.size();
    std::vector<DWORD> order(nv), rep(nv);
    for (size_t i = 0; i < nv; ++i) order[i] = DWORD(i), rep[i] = DWORD(i);
    std::sort(order.begin(), order.end(), [&](DWORD a, DWORD b) {
        // Ties on x go to the lower index, so among coincident points the lowest comes first and
        // passes its number on: vertices 2, 7 and 9 at one point all get representative 2.
        return std::tie(positions[a].x, a) < std::tie(positions[b].x, b);
    });
    const float eps = std::max(0.0f, epsilon);
    for (size_t i = 0; i < nv; ++i) {
        const D3DXVECTOR3& p = positions[order[i]];
        for (size_t j = i; j-- > 0;) {
            const D3DXVECTOR3& q = positions[order[j]];
            // Points are sorted by x, so each earlier one is at least as far away and the scan can
            // stop. The tolerance applies to each axis separately, not to the distance.
            if (p.x - q.x > eps) break;
            if (std::fabs(p.y - q.y) <= eps && std::fabs(p.z - q.z) <= eps) {
                rep[order[i]] = std::min(rep[order[i]], rep[order[j]]);
            }
        }
    }
    const size_t faces = indices.size() / 3;
    std::map<std::pair<DWORD, DWORD>, std::vector<DWORD>> edges;  // directed edge -> faces
    auto at = [&](size_t f, int k) {
        DWORD v = indices[f * 3 + size_t(k)];
        // An index beyond the vertex array stands for itself, which avoids reading past the end of
        // rep.
        return v < nv ? rep[v] : v;
    };
    for (size_t f = 0; f < faces; ++f)
        for (int k = 0; k < 3; ++k) edges[{at(f, k), at(f, (k + 1) % 3)}].push_back(DWORD(f));
    for (size_t f = 0; f < faces; ++f) {
        for (int k = 0; k < 3; ++k) {
            DWORD& out = adjacency[f * 3 + size_t(k)];
            out = 0xFFFFFFFFu;
            // Neighbours with the same winding run along a shared edge in opposite directions, so
            // the reversed edge is looked up. For faces (0, 1, 2) and (2, 1, 3), edge 1 of face 0
            // is 1->2; the lookup of 2->1 finds face 1, so adjacency[1] = 1. Faces with opposed
            // winding do not match.
            auto it = edges.find({at(f, (k + 1) % 3), at(f, k)});
            if (it == edges.end()) continue;
            for (DWORD g : it->second)
                if (g != f) {
                    out = g;
                    break;
                }
        }
    }
}

// A null adjacency means the caller does not want the data, which counts as success. Epsilon 0
// joins only vertices whose positions are exactly equal.
HRESULT MakeAdjacencyBuffer(ID3DXMesh* mesh, LPD3DXBUFFER* adjacency) {
    if (!adjacency) return S_OK;
    *adjacency = nullptr;
    LPD3DXBUFFER buffer = nullptr;
    HRESULT hr = D3DXCreateBuffer(mesh->GetNumFaces() * 3 * sizeof(DWORD), &buffer);
    if (FAILED(hr)) return hr;
    hr = mesh->GenerateAdjacency(0.0f, static_cast<DWORD*>(buffer->GetBufferPointer()));
    // With no faces the buffer pointer is null and GenerateAdjacency refuses it; that failure is
    // ignored and an empty buffer is returned.
    if (FAILED(hr) && mesh->GetNumFaces() > 0) {
        buffer->Release();
        return hr;
    }
    *adjacency = buffer;
    return S_OK;
}

// Both outputs stay null on failure, and on success the caller owns a reference to each. mesh must
// not be null, and indices must come in whole triples, because the buffer is sized from size() / 3
// while the loop writes each index. Empty input fails in D3DXCreateMeshFVF, which rejects zero
// counts.
HRESULT BuildMesh(IDirect3DDevice8* device, const std::vector<ShapeVertex>& vertices,
                  const std::vector<DWORD>& indices, LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    if (adjacency) *adjacency = nullptr;
    *mesh = nullptr;
    // Callers read these meshes with 16-bit indices: a larger one is refused, never widened.
    if (vertices.size() > 0x10000) return D3DERR_INVALIDCALL;
    LPD3DXMESH created = nullptr;
    HRESULT hr = D3DXCreateMeshFVF(DWORD(indices.size() / 3), DWORD(vertices.size()), D3DXMESH_MANAGED,
                                   D3DFVF_XYZ | D3DFVF_NORMAL, device, &created);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    if (!vertices.empty()) {
        hr = created->LockVertexBuffer(0, &data);
        if (FAILED(hr)) {
            created->Release();
            return hr;
        }
        // A raw copy, so ShapeVertex must match XYZ | NORMAL exactly: three position floats, then
        // three normal floats, 24 bytes without padding.
        std::memcpy(data, vertices.data(), vertices.size() * sizeof(ShapeVertex));
        created->UnlockVertexBuffer();
    }
    if (!indices.empty()) {
        hr = created->LockIndexBuffer(0, &data);
        if (FAILED(hr)) {
            created->Release();
            return hr;
        }
        for (size_t i = 0; i < indices.size(); ++i) {
            uint16_t v = uint16_t(indices[i]);
            std::memcpy(data + 2 * i, &v, 2);
        }
        created->UnlockIndexBuffer();
    }
    hr = MakeAdjacencyBuffer(created, adjacency);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *mesh = created;
    return S_OK;
}

}  // namespace tessark::d3dx

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new (std::nothrow) Buffer(numBytes);
    return *buffer ? S_OK : E_OUTOFMEMORY;
}

// Validates everything before allocating, so that Mesh can rely on nonzero counts, a format with a
// position and sizes that fit.
HRESULT D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                          LPDIRECT3DDEVICE8 device, LPD3DXMESH* mesh) {
    if (!mesh) return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    if (!device || !ValidFvf(fvf) || numFaces == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
    // 65536 vertices are still allowed, since the highest index is then 65535.
    if (!(options & D3DXMESH_32BIT) && numVertices > 0x10000) return D3DERR_INVALIDCALL;
    // Buffer sizes are UINT: refuse counts whose bytes would not fit.
    const uint64_t vertexBytes = uint64_t(numVertices) * D3DXGetFVFVertexSize(fvf);
    // The 64-bit arithmetic keeps the product from wrapping before the test. At 12 bytes per face,
    // 178956970 faces with 32-bit indices give 2147483640 bytes and pass; one more face is
    // refused.
    const uint64_t indexBytes = uint64_t(numFaces) * 3 * ((options & D3DXMESH_32BIT) ? 4 : 2);
    if (vertexBytes > 0x7FFFFFFFu || indexBytes > 0x7FFFFFFFu) return E_OUTOFMEMORY;
    auto* created = new (std::nothrow) Mesh(device, numFaces, numVertices, options, fvf);
    if (!created) return E_OUTOFMEMORY;
    HRESULT hr = created->Create();
    if (FAILED(hr)) {
        // Drops the only reference, so the destructor frees whatever Create managed to build.
        created->Release();
        return hr;
    }
    *mesh = created;
    return S_OK;
}
