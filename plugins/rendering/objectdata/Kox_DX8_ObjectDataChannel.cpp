/*
 * Keeps one mesh in system memory, one array per vertex attribute plus an index array, and turns
 * it into Direct3D 8 buffers that it culls and draws. The arrays that exist decide the vertex
 * format, and CreateVertexBuffer interleaves them into a single stream. While buffersValid is
 * false, SetDataToStream and UpdateData rebuild the buffers from the arrays, so releasing device
 * objects loses no mesh data. Counts must be set before values, because an array gets its size at
 * the first write. A draw runs from CallChannel through texture matrices, buffer rebuild,
 * visibility test and binding to the draw call, then resets the texture transforms. Saving and
 * loading pass the same arrays through tagged chunks in a fixed order.
 */
#include <rendering/Kox_DX8_ObjectDataChannel.h>

#include <rendering/Kox_DX8_DirectGraphicsChannel.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <SmallBlocks.h>
#include <Zor_ChannelGroup.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_MatrixChannel.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

namespace {

// The order matters: StreamTextureMatrices asks for child link i when it sets up texture stage i,
// so entry 0 serves stage 0 and entry 1 serves stage 1. The third stage has no link and depends on
// its transform mode alone.
const kox::Link kLinks[] = {
    {"Texture Matrix Set 0", "Matrix", KOX_MATRIX_CHANNEL_GUID},
    {"Texture Matrix Set 1", "Matrix", KOX_MATRIX_CHANNEL_GUID},
};

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Zero() {
    D3DXMATRIX m;
    std::memset((void*)&m, 0, sizeof m);
    return m;
}

// The vertex and index arrays are small blocks (a mesh loads several, each of a few hundred
// bytes): the block's size stands in a header before the array, so that the array alone gives
// it back. The header keeps the array on the block's 16-byte alignment.
constexpr size_t kArrayHeader = 16;

// Returns uninitialised memory behind the size header, or NULL for a count of zero or less, a size
// that would overflow, or a failed allocation. A hundred 12-byte vectors take 16 + 1200 = 1216
// bytes, and 1216 is the number stored in the header. Callers that must tell "empty" from "out of
// memory" have to test the count themselves.
template <class T>
T* AllocateArray(int count) {
    // No constructor or destructor ever runs on these elements; they are filled and dropped as raw
    // bytes, so the element type has to allow that. The alignment test holds because the array
    // starts kArrayHeader bytes into the block.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T> && alignof(T) <= kArrayHeader);
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
    if (count <= 0 || (size_t)count > (SIZE_MAX - kArrayHeader) / sizeof(T)) return nullptr;
    const size_t bytes = kArrayHeader + sizeof(T) * (size_t)count;
    auto* block = static_cast<unsigned char*>(tessark::core::AllocateSmallBlockOrNull(bytes));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    return reinterpret_cast<T*>(block + kArrayHeader);
}

// Accepts NULL or a pointer that came from AllocateArray. It steps back over the header to find
// the block's start and the total size, which the small-block allocator wants back on release; a
// pointer from elsewhere would yield a meaningless size.
void FreeArray(void* array) {
    if (!array) return;
    unsigned char* block = static_cast<unsigned char*>(array) - kArrayHeader;
    size_t bytes;
    std::memcpy(&bytes, block, sizeof bytes);
    tessark::core::FreeSmallBlock(block, bytes);
}

// The zero fill matters to the lazily created arrays: a vertex or index that the caller never sets
// reads as zero and goes into the device buffer as zero.
template <class T>
T* NewArray(int count) {
    T* array = AllocateArray<T>(count);
    if (array) std::memset((void*)array, 0, sizeof(T) * (size_t)count);
    return array;
}

// `count` values made of little-endian words of `Word`, as a file holds them: on a little-endian
// host the bytes as they are. NULL when memory is short.
template <class T, class Word>
T* ArrayFromWords(const unsigned char* data, int count) {
    // The caller guarantees that `data` holds sizeof(T) * count bytes; nothing here checks it.
    // LoadChannel gets that guarantee from CountedBlock.
    static_assert(sizeof(T) % sizeof(Word) == 0, "a value is made of whole words");
    T* array = AllocateArray<T>(count);
    if (!array) return nullptr;
    const size_t bytes = sizeof(T) * (size_t)count;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy((void*)array, data, bytes);
    } else {
        auto* out = reinterpret_cast<unsigned char*>(array);
        for (size_t at = 0; at < bytes; at += sizeof(Word)) {
            Word word = 0;
            // Builds the word from its lowest byte up, so the result does not depend on the host's
            // byte order. For a 16-bit word the bytes 34 12 (hex) give 0x34 first, then 0x34 |
            // 0x12 << 8 = 0x1234.
            for (size_t b = 0; b < sizeof(Word); ++b) word = (Word)(word | (Word)data[at + b] << (8 * b));
            std::memcpy(out + at, &word, sizeof word);
        }
    }
    return array;
}

// The `count` values of `from` (zeros when NULL) at `offset` in each record of `stride` bytes;
// `offset` then moves past them.
template <class T>
void Interleave(unsigned char* records, size_t& offset, size_t stride, const T* from, int count) {
    // With positions, normals and one texture set the stride is 32: positions start at offset 0,
    // normals at 12 and coordinates at 24. The calls must follow the order in which
    // ComputeVertexFormat adds up the fields.
    unsigned char* at = records + offset;
    if (from) {
        for (int i = 0; i < count; ++i, at += stride) std::memcpy(at, &from[i], sizeof(T));
    } else {
        for (int i = 0; i < count; ++i, at += stride) std::memset(at, 0, sizeof(T));
    }
    offset += sizeof(T);
}

// The largest of `count` values (0 for none).
template <class T>
DWORD Highest(const T* values, int count) {
    T highest = 0;
    for (int i = 0; i < count; ++i) highest = std::max(highest, values[i]);
    return highest;
}

// acos that stays finite for values a rounding step outside [-1, 1].
float SafeAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

// The device keeps a reference to the buffers bound to it; a buffer of ours still bound when we
// let it go would stay alive (and block a reset), so it is unbound first.
void Unbind(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) {
    // Either buffer can name the device, so it works when just one of them exists. GetDevice,
    // GetStreamSource and GetIndices add a reference to what they return, and each of those
    // references is released again below.
    IDirect3DResource8* any = vertices ? static_cast<IDirect3DResource8*>(vertices) : indices;
    IDirect3DDevice8* device = nullptr;
    if (!any || FAILED(any->GetDevice(&device)) || !device) return;
    if (vertices) {
        D3DCAPS8 caps;
        // A buffer may have been bound to any stream, since SetDataToStream takes the stream
        // number from its caller. If the capabilities can't be read, stream 0 is still checked.
        const UINT streams = SUCCEEDED(device->GetDeviceCaps(&caps)) ? caps.MaxStreams : 1;
        for (UINT stream = 0; stream < streams; ++stream) {
            IDirect3DVertexBuffer8* bound = nullptr;
            UINT stride = 0;
            if (FAILED(device->GetStreamSource(stream, &bound, &stride)) || !bound) continue;
            if (bound == vertices) device->SetStreamSource(stream, nullptr, 0);
            bound->Release();
        }
    }
    if (indices) {
        IDirect3DIndexBuffer8* bound = nullptr;
        UINT base = 0;
        if (SUCCEEDED(device->GetIndices(&bound, &base)) && bound) {
            if (bound == indices) device->SetIndices(nullptr, 0);
            bound->Release();
        }
    }
    device->Release();
}

constexpr float kInverseTwoPi = 0.15915494f;
constexpr float kInversePi = 0.31830987f;
constexpr float kPi = 3.14159265358979f;

// Little-endian packing of the chunk payloads.
class Packer {
public:
    // Copies the bit pattern instead of converting the value, so a float comes back from GetF32
    // bit for bit, NaNs and negative zero included.
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void U32(uint32_t v) {
        unsigned char b[4];
        records::PutU32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void U16(uint16_t v) {
        unsigned char b[2];
        records::PutU16(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    std::vector<unsigned char> bytes;
};

float GetF32(const unsigned char* p) {
    uint32_t bits = records::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Six floats, 24 bytes, in the order UnpackOffset and ReadOffset expect. Changing the order or
// number of fields changes the file format.
void PackOffset(Packer& p, const VertTUVOffset& o) {
    p.F32(o.appliedOffsetU);
    p.F32(o.appliedOffsetV);
    p.F32(o.offsetU);
    p.F32(o.offsetV);
    p.F32(o.scaleU);
    p.F32(o.scaleV);
}

VertTUVOffset UnpackOffset(const unsigned char* b) {
    // The braces fill the struct's members in the order they are declared, so that declaration has
    // to keep the sequence PackOffset writes: applied offsets, offsets, scales.
    return {GetF32(b), GetF32(b + 4), GetF32(b + 8), GetF32(b + 12), GetF32(b + 16), GetF32(b + 20)};
}

bool Save(ZorFileSaver& saver, const char* tag, const Packer& p) {
    return saver.SaveChunk(tag, p.bytes.data(), (unsigned long)p.bytes.size());
}

// The record of the next chunk when it has `tag` (a short block leaves the rest zero).
bool ReadOffset(ZorChunkReader& reader, const char* tag, VertTUVOffset* out) {
    unsigned char b[24];
    // When the next chunk has another tag, *out keeps its old value, so a file without the record
    // leaves the current offsets in place.
    if (!reader.ReadBlock(tag, b, sizeof b)) return false;
    *out = UnpackOffset(b);
    return true;
}

bool ReadInts3(ZorChunkReader& reader, const char* tag, int32_t* out) {
    unsigned char b[12];
    // Without a matching chunk `out` is left as it was. LoadChannel relies on this when it tries
    // two tags in a row for the same array.
    if (!reader.ReadBlock(tag, b, sizeof b)) return false;
    for (int i = 0; i < 3; ++i) out[i] = records::GetI32(b + 4 * i);
    return true;
}

}  // namespace

Kox_DX8_ObjectDataChannel::Kox_DX8_ObjectDataChannel()
    : vertexCount(0),
      vertexBuffer(nullptr),
      indexBuffer(nullptr),
      indexCount(0),
      vertexSize(0),
      vertexFormat(0),
      polygonType(ObjectDataTriangleList),
      textureTransformModes{TextureTransformNone, TextureTransformNone, TextureTransformNone},
      worldMatrix(Identity()),
      localBox{},
      cachedWorldBox{},
      buffersValid(false),
      localBoxValid(false),
      worldBoxStale(true),
      textureMatricesSet(false),
      worldMatrixGiven(false),
      indices16(nullptr),
      indices32(nullptr),
      positions(nullptr),
      normals(nullptr),
      textureCoords{nullptr, nullptr, nullptr},
      colors(nullptr),
      offsets(new VertTUVOffset[textureSetCount]{defaultOffset, defaultOffset, defaultOffset}),
      mappingModes{TextureMappingKeep, TextureMappingKeep, TextureMappingKeep},
      bufferUsage(D3DUSAGE_WRITEONLY) {
    SetChannelName("DX8 3D ObjectData");
    kox::DeclareLinks<kLinks>(*this);
}

// The arrays go first, then the buffers are unbound and released. A non-zero count from Release
// means that something else still holds the buffer, and this is reported by channel name.
Kox_DX8_ObjectDataChannel::~Kox_DX8_ObjectDataChannel() {
    FreeArray(positions);
    FreeArray(normals);
    for (D3DXVECTOR2*& set : textureCoords) FreeArray(set);
    FreeArray(colors);
    delete[] offsets;
    Unbind(vertexBuffer, indexBuffer);
    IUnknown* buffers[2] = {vertexBuffer, indexBuffer};
    for (IUnknown* buffer : buffers) {
        if (buffer && buffer->Release() != 0 && engine)
            engine->showErrorMessage("Error vertex buffer not released : ", GetChannelName());
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    FreeIndexArrays();
}

// ---------------------------------------------------------------- channel operations

void Kox_DX8_ObjectDataChannel::CallChannel() {
    // A matrix handed in through SetWorldMatrix wins over the one from the graphics channel, but
    // for one call only: the flag is cleared after drawing, so the next call follows the graphics
    // channel again unless a new matrix is given.
    if (!worldMatrixGiven && directGraphics_) TakeWorldMatrix(directGraphics_->GetWorldMatrix());
    StreamVertexData();
    worldMatrixGiven = false;
}

void Kox_DX8_ObjectDataChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_FLOAT_CHANNEL_GUID, list);
    AddChannelGuidDepend(KOX_DX8_D3DDEVICEUSE_GUID, list);
}

// The buffers live in D3DPOOL_DEFAULT, which Direct3D requires to be released before a device
// reset. The arrays in system memory stay, so the next CreateVertexBuffer can restore everything.
void Kox_DX8_ObjectDataChannel::InvalidateDeviceObjects() {
    buffersValid = false;
    ReleaseBuffers();
}

void Kox_DX8_ObjectDataChannel::ReleaseBuffers() {
    // Unbinding has to come before the releases, while both pointers are still valid. The pointers
    // are then cleared, so a second call does nothing.
    Unbind(vertexBuffer, indexBuffer);
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    if (indexBuffer) indexBuffer->Release();
    indexBuffer = nullptr;
}

void Kox_DX8_ObjectDataChannel::FreeIndexArrays() {
    FreeArray(indices16);
    indices16 = nullptr;
    FreeArray(indices32);
    indices32 = nullptr;
}

// ---------------------------------------------------------------- data

void Kox_DX8_ObjectDataChannel::Release() {
    ReleaseVertexData();
    ReleaseBuffers();
    FreeIndexArrays();
    vertexCount = 0;
    indexCount = 0;
    vertexFormat = 0;
    polygonType = ObjectDataTriangleList;
    buffersValid = false;
    InvalidateLocalBox();
}

// Drops the vertex arrays and sets the count to zero, but leaves the index arrays and the device
// buffers alone. Clearing buffersValid is what stops the old buffers from being drawn.
void Kox_DX8_ObjectDataChannel::ReleaseVertexData() {
    FreeArray(positions);
    positions = nullptr;
    FreeArray(normals);
    normals = nullptr;
    for (D3DXVECTOR2*& set : textureCoords) {
        FreeArray(set);
        set = nullptr;
    }
    FreeArray(colors);
    colors = nullptr;
    InvalidateLocalBox();
    buffersValid = false;
    vertexCount = 0;
}

void Kox_DX8_ObjectDataChannel::UpdateData() {
    if (!buffersValid) CreateVertexBuffer();
}

// Discards all vertex data, even when the count stays the same, since the arrays are sized by the
// old count. Call it before the vertex setters; a negative count becomes zero.
void Kox_DX8_ObjectDataChannel::SetVertexCount(int count) {
    ReleaseVertexData();
    vertexCount = std::max(count, 0);
}

int Kox_DX8_ObjectDataChannel::GetVertexCount() { return vertexCount; }

void Kox_DX8_ObjectDataChannel::SetIndexCount(int count) {
    FreeIndexArrays();
    indexCount = std::max(count, 0);
}

int Kox_DX8_ObjectDataChannel::GetIndexCount() { return indexCount; }

bool Kox_DX8_ObjectDataChannel::SetIndex(DWORD value, int index) {
    // The index width is chosen at the first write from the vertex count of that moment, so
    // SetVertexCount should come before the first SetIndex. Up to 65535 vertices the highest index
    // is 65534 and 16 bits are enough; 65536 vertices get 32-bit indices. A later change of the
    // vertex count does not convert an array that already exists.
    if (!indices16 && !indices32 && indexCount > 0) {
        if (vertexCount <= 0xFFFF)
            indices16 = NewArray<WORD>(indexCount);
        else
            indices32 = NewArray<DWORD>(indexCount);
    }
    if (index < 0 || index >= indexCount) {
        if (engine) engine->showErrorMessage("SetIndex index our of range!! : ", index);
        return false;
    }
    if (indices16)
        indices16[index] = (WORD)value;
    else if (indices32)
        indices32[index] = value;
    return true;
}

DWORD Kox_DX8_ObjectDataChannel::GetIndexes(DWORD index) {
    // Comparing as unsigned also catches a negative index, which arrives here as a very large
    // number.
    if (index >= (DWORD)indexCount) return 0;
    if (indices16) return indices16[index];
    if (indices32) return indices32[index];
    return 0;
}

namespace {

// Creates the array at the first write, and from then on its existence marks the attribute as
// used: the Get...Use queries, the vertex format and the saved chunks all go by that pointer.
// Writing does not clear buffersValid, so a new value reaches the device at the next
// CreateVertexBuffer.
template <class T>
void StoreVertexValue(T*& array, int count, int index, const T& value) {
    if (!array) array = NewArray<T>(count);
    if (array && index >= 0 && index < count) array[index] = value;
}

// An attribute that was never set and an index out of range both give `fallback`, so callers may
// read any attribute without asking first whether it is used.
template <class T>
T LoadVertexValue(const T* array, int count, DWORD index, const T& fallback) {
    if (!array || index >= (DWORD)std::max(count, 0)) return fallback;
    return array[index];
}

bool ValidSet(int set) { return set >= 0 && set < Kox_DX8_ObjectDataChannel::textureSetCount; }

}  // namespace

bool Kox_DX8_ObjectDataChannel::SetVertexPosition(D3DXVECTOR3 position, int index) {
    StoreVertexValue(positions, vertexCount, index, position);
    return true;
}

D3DXVECTOR3 Kox_DX8_ObjectDataChannel::GetVertexPosition(DWORD index) {
    return LoadVertexValue(positions, vertexCount, index, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

bool Kox_DX8_ObjectDataChannel::SetVertexNormal(D3DXVECTOR3 normal, int index) {
    StoreVertexValue(normals, vertexCount, index, normal);
    return true;
}

D3DXVECTOR3 Kox_DX8_ObjectDataChannel::GetVertexNormals(DWORD index) {
    return LoadVertexValue(normals, vertexCount, index, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
}

bool Kox_DX8_ObjectDataChannel::SetVertexTUCoord(int set, D3DXVECTOR2 uv, int index) {
    if (!ValidSet(set)) return false;
    StoreVertexValue(textureCoords[set], vertexCount, index, uv);
    return true;
}

D3DXVECTOR2 Kox_DX8_ObjectDataChannel::GetVertexTUV(int set, DWORD index) {
    if (!ValidSet(set)) return D3DXVECTOR2(0.0f, 0.0f);
    return LoadVertexValue(textureCoords[set], vertexCount, index, D3DXVECTOR2(0.0f, 0.0f));
}

bool Kox_DX8_ObjectDataChannel::SetVertexColor(DWORD color, int index) {
    StoreVertexValue(colors, vertexCount, index, (D3DCOLOR)color);
    return true;
}

DWORD Kox_DX8_ObjectDataChannel::GetVertexColor(DWORD index) {
    return LoadVertexValue(colors, vertexCount, index, (D3DCOLOR)0);
}

void Kox_DX8_ObjectDataChannel::SetPolygonType(int type) { polygonType = type; }
int Kox_DX8_ObjectDataChannel::GetPolygonType() { return polygonType; }

bool Kox_DX8_ObjectDataChannel::GetVertexPositionUse() { return positions != nullptr; }
bool Kox_DX8_ObjectDataChannel::GetVertexNormalUse() { return normals != nullptr; }
bool Kox_DX8_ObjectDataChannel::GetVertexTUUse(int set) {
    return ValidSet(set) && textureCoords[set] != nullptr;
}
bool Kox_DX8_ObjectDataChannel::GetVertexColorUse() { return colors != nullptr; }
DWORD Kox_DX8_ObjectDataChannel::GetFVFlags() { return vertexFormat; }
DWORD Kox_DX8_ObjectDataChannel::GetVertexSize() { return vertexSize; }

// ---------------------------------------------------------------- buffers

int Kox_DX8_ObjectDataChannel::HighestTextureSet() {
    // Searches downward because the format states a number of sets, not which ones: the highest
    // set in use fixes how many each record must carry, gaps included. With set 2 alone present
    // the answer is 2, and three sets are written.
    for (int set = textureSetCount - 1; set >= 0; --set)
        if (textureCoords[set]) return set;
    return -1;
}

// Adds the fields in the order a Direct3D flexible vertex format lays them out: position, normal,
// diffuse colour, texture coordinates. Positions, normals and set 1 alone give 12 + 12 + 8 * 2 =
// 40 bytes, because set 0 takes up its place too. CreateVertexBuffer has to write the fields in
// this same order.
void Kox_DX8_ObjectDataChannel::ComputeVertexFormat(DWORD& format, DWORD& stride) {
    format = 0;
    stride = 0;
    if (positions) {
        format |= D3DFVF_XYZ;
        stride += 12;
    }
    if (normals) {
        format |= D3DFVF_NORMAL;
        stride += 12;
    }
    if (colors) {
        format |= D3DFVF_DIFFUSE;
        stride += 4;
    }
    static constexpr DWORD texFlags[textureSetCount] = {D3DFVF_TEX1, D3DFVF_TEX2, D3DFVF_TEX3};
    const int highest = HighestTextureSet();
    if (highest >= 0) {
        format |= texFlags[highest];
        stride += 8 * (DWORD)(highest + 1);
    }
}

// Rebuilds both device buffers from the arrays. buffersValid is cleared at the start and set again
// only at the very end, so after a failure at any step the drawing code treats the buffers as
// unusable and SetDataToStream tries again next time.
bool Kox_DX8_ObjectDataChannel::CreateVertexBuffer() {
    buffersValid = false;
    IDirect3DDevice8* device = Device();
    if (!device || vertexCount <= 0) return false;
    // Reading directGraphics_ without a test is fine here, since Device() returned a device and
    // can do so only through that pointer. Meshes of up to 65535 vertices skip the capability
    // check.
    if (vertexCount > 0xFFFF && directGraphics_->GetDeviceCaps().MaxVertexIndex < (DWORD)vertexCount)
        return false;

    // The vertex setters do not mark the bounding box as outdated, so it is dropped here, where
    // changed positions take effect.
    InvalidateLocalBox();
    ComputeVertexFormat(vertexFormat, vertexSize);

    ReleaseBuffers();
    // Multiplied in 64 bits because the product can exceed the UINT that Direct3D takes:
    // 200,000,000 vertices of 32 bytes are 6,400,000,000 bytes. Such a length, or zero, skips the
    // call and leaves hr at its failure value, so it ends in the same error path.
    const uint64_t length = (uint64_t)vertexCount * vertexSize;
    HRESULT hr = D3DERR_INVALIDCALL;
    if (length > 0 && length <= 0xFFFFFFFFull)
        hr = device->CreateVertexBuffer((UINT)length, bufferUsage, vertexFormat, D3DPOOL_DEFAULT,
                                        &vertexBuffer);
    if (FAILED(hr) || !vertexBuffer) {
        vertexBuffer = nullptr;
        if (engine) {
            engine->showErrorMessage("Failed to create vertex buffer");
            engine->showErrorMessage(GetChannelName());
            if (GetChannelGroup())
                engine->showErrorMessage(GetChannelGroup()->GetChannelGroupFileName());
            engine->showErrorMessage((int)vertexCount);
            engine->showErrorMessage((int)vertexSize);
        }
        return false;
    }

    BYTE* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, 0, &data, 0)) || !data) {
        if (engine) engine->showErrorMessage("Couldn't lock buffer");
        return false;
    }
    // Interleaved straight into the locked buffer (what a block copied in would leave there),
    // one array at a time. Lower texture sets that are missing are written as (0, 0), so that
    // every record has the layout and stride the format announces.
    size_t offset = 0;
    // `offset` runs through the record as each Interleave call moves it on, and after the last set
    // it equals vertexSize.
    const int highest = HighestTextureSet();
    if (positions) Interleave(data, offset, vertexSize, positions, vertexCount);
    if (normals) Interleave(data, offset, vertexSize, normals, vertexCount);
    if (colors) Interleave(data, offset, vertexSize, colors, vertexCount);
    for (int set = 0; set <= highest; ++set)
        Interleave(data, offset, vertexSize, textureCoords[set], vertexCount);
    vertexBuffer->Unlock();

    // Meshes without index arrays get no index buffer. They can still be drawn as a point list,
    // the one type that does not use indices.
    if (indices16 || indices32) {
        const bool wide = indices32 != nullptr;
        const UINT width = wide ? 4 : 2;
        if (FAILED(device->CreateIndexBuffer((UINT)indexCount * width, D3DUSAGE_WRITEONLY,
                                             wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                             D3DPOOL_DEFAULT, &indexBuffer)) ||
            !indexBuffer) {
            indexBuffer = nullptr;
            if (engine) engine->showErrorMessage("Couldn't CreateIndexBuffer");
            return false;
        }
        BYTE* indexData = nullptr;
        if (FAILED(indexBuffer->Lock(0, 0, &indexData, 0)) || !indexData) {
            if (engine) engine->showErrorMessage("Couldn't lock INDEX buffer");
            return false;
        }
        // One pass for the highest index shows whether every index points at an existing vertex.
        // With 100 vertices, 99 passes and 100 is refused, so the device is never told to fetch
        // beyond the vertex buffer.
        const DWORD highestIndex = wide ? Highest(indices32, indexCount) : Highest(indices16, indexCount);
        if (highestIndex >= (DWORD)vertexCount) {
            indexBuffer->Unlock();
            if (engine) engine->showMessageBox("Kox_DX8_ObjectDataChannel::CreateVertexBuffer Invalid index data");
            return false;
        }
        std::memcpy(indexData, wide ? (const void*)indices32 : (const void*)indices16,
                    (size_t)indexCount * width);
        indexBuffer->Unlock();
    }

    buffersValid = true;
    SetTimeStamp();
    return true;
}

IDirect3DDevice8* Kox_DX8_ObjectDataChannel::Device() {
    return directGraphics_ ? directGraphics_->GetDirect3dDevice() : nullptr;
}

// ---------------------------------------------------------------- drawing

void Kox_DX8_ObjectDataChannel::BindBuffers(IDirect3DDevice8* device, int stream) {
    // In Direct3D 8 a format code passed to SetVertexShader selects the fixed-function pipeline
    // with that layout. For a mesh without indices, indexBuffer is NULL and the device's index
    // binding is cleared.
    device->SetVertexShader(vertexFormat);
    device->SetStreamSource((UINT)stream, vertexBuffer, vertexSize);
    device->SetIndices(indexBuffer, 0);
}

void Kox_DX8_ObjectDataChannel::StreamVertexData() {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    bool draw = false;
    // The first branch does the full preparation, texture matrices and rebuild included. The other
    // binds buffers that are already valid and does neither.
    if (CheckRenderCount()) {
        draw = SetDataToStream(0);
    } else if (GetIfObjectIsVisible()) {
        if (buffersValid) BindBuffers(device, 0);
        draw = true;
    }
    // SetDataToStream reports true only with valid buffers, but the other branch sets `draw`
    // without looking at them, hence the second test.
    if (draw && buffersValid) {
        // Indexed types need an index buffer and at least one primitive.
        switch (polygonType) {
        case ObjectDataPointList:
            device->DrawPrimitive(D3DPT_POINTLIST, 0, (UINT)vertexCount);
            break;
        case ObjectDataLineList:
            // The primitive count is derived from the index count and leftovers are ignored: 7
            // indices make 3 lines in a list, 6 lines in a strip, or 2 triangles. The test for
            // more than zero comes first because a strip with no indices would give -1, a huge
            // number once cast to UINT.
            if (indexBuffer && indexCount / 2 > 0)
                device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, (UINT)vertexCount, 0, (UINT)(indexCount / 2));
            break;
        case ObjectDataLineStrip:
            if (indexBuffer && indexCount - 1 > 0)
                device->DrawIndexedPrimitive(D3DPT_LINESTRIP, 0, (UINT)vertexCount, 0, (UINT)(indexCount - 1));
            break;
        case ObjectDataTriangleList:
            if (indexBuffer && indexCount / 3 > 0)
                device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)vertexCount, 0,
                                             (UINT)(indexCount / 3));
            break;
        default:
            break;
        }
    }
    // This stands outside the draw test because SetDataToStream sets the transforms before it
    // knows whether the object is visible. Without the reset, the matrices would also apply to
    // whatever is drawn next.
    if (textureMatricesSet) {
        const D3DXMATRIX identity = Identity();
        for (int i = 0; i < textureSetCount; ++i)
            device->SetTransform((D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + i), &identity);
        textureMatricesSet = false;
        if (draw && directGraphics_) {
            for (DWORD stage = 0; stage < (DWORD)textureSetCount; ++stage)
                directGraphics_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        }
    }
}

bool Kox_DX8_ObjectDataChannel::SetDataToStream(int stream) {
    IDirect3DDevice8* device = Device();
    if (!device) return false;
    // The texture matrices come first and are set even if the buffers then fail or the object is
    // culled. The buffers are rebuilt before the visibility test, and the rebuild also discards
    // the old bounding box, so culling works with current positions.
    StreamTextureMatrices();
    if (!buffersValid) CreateVertexBuffer();
    if (!buffersValid) return false;
    if (!GetIfObjectIsVisible()) return false;
    BindBuffers(device, stream);
    return true;
}

void Kox_DX8_ObjectDataChannel::StreamTextureMatrices() {
    if (!directGraphics_) return;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;
    for (int i = 0; i < textureSetCount; ++i) {
        const auto transform = (D3DTRANSFORMSTATETYPE)(D3DTS_TEXTURE0 + i);
        const int mode = textureTransformModes[i];
        if (i < 2) {
            // A linked matrix replaces the one the mode would compute; the mode then decides just
            // the transform flags. The `continue` keeps the code below from overwriting the linked
            // matrix.
            if (Kox_MatrixChannel* matrix = kox::ChannelCast<Kox_MatrixChannel>(GetChildFromLinkPosition(i, 0))) {
                D3DXMATRIX m = matrix->GetMatrix();
                device->SetTransform(transform, &m);
                textureMatricesSet = true;
                if (mode == TextureTransformInverseCamera)
                    directGraphics_->SetTextureStageState((DWORD)i, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
                else if (mode == TextureTransformProjective)
                    directGraphics_->SetTextureStageState((DWORD)i, D3DTSS_TEXTURETRANSFORMFLAGS,
                                                          D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
                continue;
            }
        }
        DWORD coordIndex = 0;
        device->GetTextureStageState((DWORD)i, D3DTSS_TEXCOORDINDEX, &coordIndex);
        if (mode == TextureTransformNone) {
            // With no mode set, a matrix is still supplied when the stage generates its
            // coordinates from the camera-space normal or reflection vector with set index 1. It
            // maps x to 0.5x + 0.5 and y to -0.5y - 0.5, so (-1, -1) becomes (0, 0) and (1, 1)
            // becomes (1, -1).
            if (coordIndex == (D3DTSS_TCI_CAMERASPACENORMAL | 1) ||
                coordIndex == (D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1)) {
                D3DXMATRIX m = Zero();
                m._11 = 0.5f;
                m._22 = -0.5f;
                m._41 = 0.5f;
                m._42 = -0.5f;
                m._44 = 1.0f;
                device->SetTransform(transform, &m);
                textureMatricesSet = true;
            }
        } else if (mode == TextureTransformInverseCamera) {
            D3DXMATRIX camera = directGraphics_->GetCameraMatrix();
            D3DXMATRIX inverse;
            // A camera matrix that can't be inverted falls back to identity, so the stage still
            // gets a usable transform.
            if (!D3DXMatrixInverse(&inverse, nullptr, &camera)) inverse = Identity();
            D3DXMATRIX m = Identity();
            // Keeps the rotation part alone: each of the three rows is brought to unit length,
            // which removes scale, and the translation row stays that of the identity. A row (0,
            // 2, 0) becomes (0, 1, 0). A zero row has no direction and is passed on as it is.
            for (int row = 0; row < 3; ++row) {
                D3DXVECTOR3 r(inverse.m[row][0], inverse.m[row][1], inverse.m[row][2]);
                if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f) D3DXVec3Normalize(&r, &r);
                m.m[row][0] = r.x;
                m.m[row][1] = r.y;
                m.m[row][2] = r.z;
            }
            device->SetTransform(transform, &m);
            directGraphics_->SetTextureStageState((DWORD)i, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
            textureMatricesSet = true;
        } else if (mode == TextureTransformProjective) {
            D3DXMATRIX bias = Zero();
            bias._11 = 0.5f;
            bias._22 = -0.5f;
            bias._41 = 0.5f;
            bias._42 = 0.5f;
            // With a count of three, the projected flag makes the device divide by the third
            // component, so this entry copies w there. After the division u = 0.5 * x/w + 0.5 and
            // v = -0.5 * y/w + 0.5: the left edge x/w = -1 gives u = 0, and the top edge y/w = 1
            // gives v = 0.
            bias._43 = 1.0f;
            bias._44 = 1.0f;
            D3DXMATRIX projection = directGraphics_->GetProjectionMatrix();
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &projection, &bias);
            device->SetTransform(transform, &m);
            directGraphics_->SetTextureStageState((DWORD)i, D3DTSS_TEXTURETRANSFORMFLAGS,
                                                  D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
            textureMatricesSet = true;
        }
    }
}

// ---------------------------------------------------------------- bounds and culling

D3DXVECTOR3 Kox_DX8_ObjectDataChannel::GetBoundingBoxMin() {
    if (!localBoxValid) CalculateBoundingBox();
    return localBox.min;
}

D3DXVECTOR3 Kox_DX8_ObjectDataChannel::GetBoundingBoxMax() {
    if (!localBoxValid) CalculateBoundingBox();
    return localBox.max;
}

// Works through the accessors, so a mesh with a count but no positions gets a box of zero size at
// the origin. With no vertices it leaves localBoxValid false, which GetIfObjectIsVisible takes as
// "can't tell, so draw".
void Kox_DX8_ObjectDataChannel::CalculateBoundingBox() {
    const int count = GetVertexCount();
    if (count < 1) return;
    D3DXVECTOR3 lo = GetVertexPosition(0);
    D3DXVECTOR3 hi = lo;
    for (int i = 1; i < count; ++i) {
        const D3DXVECTOR3 p = GetVertexPosition((DWORD)i);
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
    localBox.min = lo;
    localBox.max = hi;
    localBoxValid = true;
}

bool Kox_DX8_ObjectDataChannel::GetIfObjectIsVisible() {
    // Meshes of fewer than four vertices are not culled at all; for a single triangle no box is
    // computed. In the cases below where no decision is possible the answer is also "visible", so
    // a doubt costs a draw and not a missing object.
    if (vertexCount < 4) return true;
    if (!localBoxValid) CalculateBoundingBox();
    if (!localBoxValid) return true;
    BoundingBox box = GetObjectTransformedMinMaxBox();
    if (!directGraphics_) return true;
    return directGraphics_->CheckAABBVisible(box.min, box.max);
}

BoundingBox Kox_DX8_ObjectDataChannel::GetObjectTransformedMinMaxBox(D3DXMATRIX matrix) {
    if (!localBoxValid) CalculateBoundingBox();
    // Only the box through the world matrix is kept: it is the one every draw asks for.
    const bool world = std::memcmp(&matrix, &worldMatrix, sizeof matrix) == 0;
    if (world && !worldBoxStale) return cachedWorldBox;
    const D3DXVECTOR3& a = localBox.min;
    const D3DXVECTOR3& b = localBox.max;
    BoundingBox box{};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of `corner` picks the low or high side of one axis: corner 5 is binary 101 and
        // takes b.x, a.y, b.z. All eight are needed, because after a rotation any of them can be
        // the extreme. The result encloses the turned box and may be larger than the mesh itself
        // needs.
        D3DXVECTOR3 p((corner & 1) ? b.x : a.x, (corner & 2) ? b.y : a.y, (corner & 4) ? b.z : a.z);
        D3DXVECTOR3 t;
        D3DXVec3TransformCoord(&t, &p, &matrix);
        if (corner == 0) {
            box.min = t;
            box.max = t;
            continue;
        }
        box.min.x = std::min(box.min.x, t.x);
        box.min.y = std::min(box.min.y, t.y);
        box.min.z = std::min(box.min.z, t.z);
        box.max.x = std::max(box.max.x, t.x);
        box.max.y = std::max(box.max.y, t.y);
        box.max.z = std::max(box.max.z, t.z);
    }
    if (world) {
        cachedWorldBox = box;
        worldBoxStale = false;
    }
    return box;
}

BoundingBox Kox_DX8_ObjectDataChannel::GetObjectTransformedMinMaxBox() {
    return GetObjectTransformedMinMaxBox(worldMatrix);
}

void Kox_DX8_ObjectDataChannel::DoCustomPreRenderStates() {}

void Kox_DX8_ObjectDataChannel::TakeWorldMatrix(const D3DXMATRIX& matrix) {
    // An unchanged matrix leaves the cached world box valid, so an object that stands still does
    // not transform its eight corners at every draw.
    if (std::memcmp(&matrix, &worldMatrix, sizeof matrix) == 0) return;
    worldMatrix = matrix;
    worldBoxStale = true;
}

void Kox_DX8_ObjectDataChannel::SetWorldMatrix(D3DXMATRIX matrix) {
    TakeWorldMatrix(matrix);
    worldMatrixGiven = true;
}

D3DXMATRIX Kox_DX8_ObjectDataChannel::GetWorldMatrix() { return worldMatrix; }

void Kox_DX8_ObjectDataChannel::SetTextureTransform(int stage, int mode) {
    if (ValidSet(stage)) textureTransformModes[stage] = mode;
}

int Kox_DX8_ObjectDataChannel::GetTextureTransform(int stage) {
    return ValidSet(stage) ? textureTransformModes[stage] : 0;
}

// ---------------------------------------------------------------- texture coordinates

void Kox_DX8_ObjectDataChannel::MapTexture(int set, int mode, bool resetOffsets) {
    if (!ValidSet(set)) return;
    mappingModes[set] = mode;
    if (resetOffsets) offsets[set] = defaultOffset;
    switch (mode) {
    case TextureMappingPlanarX:
    case TextureMappingPlanarY:
    case TextureMappingPlanarZ:
        // The mode value itself is passed as the axis, so the three planar modes have to match the
        // 0, 1 and 2 that ApplyPlanar switches on.
        PlanarTexture(set, mode);
        break;
    case TextureMappingCubic:
        CubicTexture(set, false);
        break;
    case TextureMappingSphere:
        MakeSphereTexture(set);
        break;
    case TextureMappingCylinder:
        MakeCylinderTexture(set);
        break;
    case TextureMappingCubicByFace:
        CubicTexture(set, true);
        break;
    default:
        // Other modes, TextureMappingKeep among them, leave the coordinates and the device buffers
        // as they are, though the mode has already been stored.
        return;
    }
    // Rebuilds at once so that the new coordinates show. Without a device CreateVertexBuffer just
    // fails, buffersValid stays false, and the next SetDataToStream makes up for it.
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

int Kox_DX8_ObjectDataChannel::GetTextureMapping(int set) { return ValidSet(set) ? mappingModes[set] : -1; }

void Kox_DX8_ObjectDataChannel::MakeObjectSizeBoundrys(D3DXVECTOR3& min, D3DXVECTOR3& max) {
    // Without positions the caller's values stay as they were, which is why the callers start both
    // corners at zero.
    if (!positions || vertexCount <= 0) return;
    min = positions[0];
    max = positions[0];
    for (int i = 1; i < vertexCount; ++i) {
        const D3DXVECTOR3& p = positions[i];
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        min.z = std::min(min.z, p.z);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
        max.z = std::max(max.z, p.z);
    }
}

void Kox_DX8_ObjectDataChannel::ApplyPlanar(int set, int axis, const D3DXVECTOR3& min,
                                            const D3DXVECTOR3& max) {
    const D3DXVECTOR3 s = max - min;
    const D3DXVECTOR3 c = min + s * 0.5f;
    D3DXVECTOR2* uv = textureCoords[set];
    for (int i = 0; i < vertexCount; ++i) {
        const D3DXVECTOR3& p = positions[i];
        switch (axis) {
        case 0:
            uv[i].x = p.z / s.z + 0.5f - c.z / s.z;
            uv[i].y = -(p.y / s.y - 0.5f - c.y / s.y);
            break;
        case 1:
            uv[i].x = p.x / s.x + 0.5f - c.x / s.x;
            uv[i].y = -(p.z / s.z - 0.5f - c.z / s.z);
            break;
        case 2:
            uv[i].x = p.x / s.x + 0.5f - c.x / s.x;
            uv[i].y = -(p.y / s.y - 0.5f - c.y / s.y);
            break;
        default:
            return;
        }
    }
}

void Kox_DX8_ObjectDataChannel::PlanarTexture(int set, int axis) {
    if (!ValidSet(set) || !positions || !textureCoords[set]) return;
    D3DXVECTOR3 min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f);
    MakeObjectSizeBoundrys(min, max);
    ApplyPlanar(set, axis, min, max);
}

void Kox_DX8_ObjectDataChannel::CubicTexture(int set, bool byFace) {
    if (!ValidSet(set) || !positions || !normals || !textureCoords[set]) return;
    D3DXVECTOR3 min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f);
    MakeObjectSizeBoundrys(min, max);
    // Chooses one projection axis for the whole mesh from the plane of its first three vertices.
    // The largest component of the cross product wins: x on any tie it takes part in, and z on a
    // tie with y.
    if (byFace) {
        if (vertexCount < 3) return;
        const D3DXVECTOR3 e1 = positions[1] - positions[0];
        const D3DXVECTOR3 e2 = positions[2] - positions[0];
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        int axis = 2;
        if (ax >= ay && ax >= az)
            axis = 0;
        else if (az < ay)
            axis = 1;
        ApplyPlanar(set, axis, min, max);
        return;
    }
    const D3DXVECTOR3 s = max - min;
    D3DXVECTOR2* uv = textureCoords[set];
    for (int i = 0; i < vertexCount; ++i) {
        const D3DXVECTOR3& p = positions[i];
        const float a = std::fabs(normals[i].x), b = std::fabs(normals[i].y), d = std::fabs(normals[i].z);
        // Here each vertex picks its own axis by the largest part of its normal, with ties going
        // to x, then z, then y. v runs from 0 to -1, where the planar mapping gives 1 to 0; the
        // two differ by exactly one, which looks the same on a texture that repeats.
        if (a >= b && a >= d) {
            uv[i] = D3DXVECTOR2((p.z - min.z) / s.z, -(p.y - min.y) / s.y);
        } else if (d >= b && d >= a) {
            uv[i] = D3DXVECTOR2((p.x - min.x) / s.x, -(p.y - min.y) / s.y);
        } else if (b >= d && b >= a) {
            uv[i] = D3DXVECTOR2((p.x - min.x) / s.x, -(p.z - min.z) / s.z);
        }
    }
}

namespace {

// Angle of the normal around the y axis, 0 to 2 pi.
float AroundY(const D3DXVECTOR3& n) {
    D3DXVECTOR3 m(n.x, 0.0f, n.z);
    D3DXVec3Normalize(&m, &m);
    // acos covers half a turn, so the sign of z picks the half. A normal along +z gives pi/2,
    // along -x gives acos(1) + pi = pi, along -z gives 3 pi/2, and along +x gives 2 pi, because z
    // = 0 falls in the second half. Multiplied by kInverseTwoPi these are u = 0.25, 0.5, 0.75 and
    // 1.
    return m.z > 0.0f ? SafeAcos(m.x) : SafeAcos(-m.x) + kPi;
}

}  // namespace

void Kox_DX8_ObjectDataChannel::MakeCylinderTexture(int set) {
    if (!ValidSet(set) || !positions || !normals || !textureCoords[set]) return;
    D3DXVECTOR3 min(0.0f, 0.0f, 0.0f), max(0.0f, 0.0f, 0.0f);
    MakeObjectSizeBoundrys(min, max);
    const float sy = max.y - min.y;
    const float cy = min.y + sy * 0.5f;
    D3DXVECTOR2* uv = textureCoords[set];
    for (int i = 0; i < vertexCount; ++i) {
        // u comes from the normal's direction and v from the height, as in ApplyPlanar: 1 at the
        // lowest vertex and 0 at the highest.
        uv[i].x = AroundY(normals[i]) * kInverseTwoPi;
        uv[i].y = -(positions[i].y / sy - 0.5f - cy / sy);
    }
}

void Kox_DX8_ObjectDataChannel::MakeSphereTexture(int set) {
    if (!ValidSet(set) || !positions || !normals || !textureCoords[set]) return;
    D3DXVECTOR2* uv = textureCoords[set];
    for (int i = 0; i < vertexCount; ++i) {
        uv[i].x = AroundY(normals[i]) * kInverseTwoPi;
        // Takes both coordinates from the normal and none from the position. A unit normal
        // pointing up gives v = 0, a horizontal one 0.5 and one pointing down 1.
        uv[i].y = SafeAcos(normals[i].y) * kInversePi;
    }
}

// Stretches the set so that each coordinate fills 0 to 1: with u from 2 to 6, a value of 3 becomes
// (3 - 2) / 4 = 0.25. A coordinate that is the same at every vertex has no range to stretch and
// stays unchanged.
void Kox_DX8_ObjectDataChannel::NormalizeTexture(int set) {
    if (!ValidSet(set) || vertexCount <= 0 || !textureCoords[set]) return;
    D3DXVECTOR2* uv = textureCoords[set];
    D3DXVECTOR2 lo = uv[0], hi = uv[0];
    for (int i = 1; i < vertexCount; ++i) {
        lo.x = std::min(lo.x, uv[i].x);
        lo.y = std::min(lo.y, uv[i].y);
        hi.x = std::max(hi.x, uv[i].x);
        hi.y = std::max(hi.y, uv[i].y);
    }
    const float ru = hi.x - lo.x, rv = hi.y - lo.y;
    const float su = ru != 0.0f ? 1.0f / ru : 0.0f, sv = rv != 0.0f ? 1.0f / rv : 0.0f;
    for (int i = 0; i < vertexCount; ++i) {
        if (ru != 0.0f) uv[i].x = (uv[i].x - lo.x) * su;
        if (rv != 0.0f) uv[i].y = (uv[i].y - lo.y) * sv;
    }
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

void Kox_DX8_ObjectDataChannel::RemapTexture() {
    for (int set = 0; set < textureSetCount; ++set) MapTexture(set, mappingModes[set], false);
    // A second pass is needed because MapTexture writes plain coordinates; the offsets and scales
    // of each set are applied by CalculateTextureCoords.
    for (int set = 0; set < textureSetCount; ++set) CalculateTextureCoords(set);
}

void Kox_DX8_ObjectDataChannel::CalculateTextureCoords(int set) {
    if (!ValidSet(set) || !positions || !textureCoords[set]) return;
    VertTUVOffset& o = offsets[set];
    o.appliedOffsetU = o.offsetU;
    o.appliedOffsetV = o.offsetV;
    // Generates plain coordinates again before scaling, so for the modes that have a generator the
    // scale does not pile up from call to call. The offsets are kept, since the loop below needs
    // them.
    MapTexture(set, mappingModes[set], false);
    // The generator may have dropped the arrays (a derived class); look again.
    D3DXVECTOR2* uv = textureCoords[set];
    if (uv) {
        for (int i = 0; i < vertexCount; ++i) {
            // The offset is subtracted from u but added to v. With scale 2 and offset 0.25, a
            // coordinate of 0.5 becomes 0.75 in u and 1.25 in v.
            uv[i].x = uv[i].x * o.scaleU - o.appliedOffsetU;
            uv[i].y = uv[i].y * o.scaleV + o.appliedOffsetV;
        }
    }
    InvalidateDeviceObjects();
    CreateVertexBuffer();
}

VertTUVOffset Kox_DX8_ObjectDataChannel::GetTUVOffSet(int set) {
    return ValidSet(set) ? offsets[set] : defaultOffset;
}

void Kox_DX8_ObjectDataChannel::SetTUVOffSet(int set, VertTUVOffset offset) {
    if (!ValidSet(set)) return;
    offsets[set] = offset;
    CalculateTextureCoords(set);
}

// ---------------------------------------------------------------- persistence

bool Kox_DX8_ObjectDataChannel::SaveChannel(ZorFileSaver& saver) {
    // LoadChannel asks for the chunks one after another in a fixed order, so a chunk moved or
    // added here needs the same change there.
    if (!Zor_Channel::SaveChannel(saver)) return false;
    const int n = vertexCount;
    DWORD stride = 0;
    // Recomputed from the arrays, because LoadChannel looks at these flags to decide whether to
    // read positions, normals and colours at all. The stride goes to a local variable, so
    // vertexSize keeps describing the buffer that exists now.
    ComputeVertexFormat(vertexFormat, stride);
    saver.SaveInt32("VRCO", n);
    saver.SaveInt32("VRFL", (int32_t)vertexFormat);
    auto saveVectors = [&](const char* tag, const D3DXVECTOR3* array) {
        Packer p;
        for (int i = 0; i < n; ++i) {
            p.F32(array[i].x);
            p.F32(array[i].y);
            p.F32(array[i].z);
        }
        Save(saver, tag, p);
    };
    if (positions) saveVectors("VPPI", positions);
    if (normals) saveVectors("VNNI", normals);
    static const char* const dataTags[textureSetCount] = {"VTD0", "VTD1", "VTD2"};
    static const char* const offsetTags[textureSetCount] = {"VTO0", "VTO1", "VTO2"};
    for (int set = 0; set < textureSetCount; ++set) {
        // An unused set writes neither chunk, and the loader asks for a set's offsets only after
        // it has found its coordinates.
        if (!textureCoords[set]) continue;
        Packer p;
        for (int i = 0; i < n; ++i) {
            p.F32(textureCoords[set][i].x);
            p.F32(textureCoords[set][i].y);
        }
        Save(saver, dataTags[set], p);
        Packer o;
        PackOffset(o, offsets[set]);
        Save(saver, offsetTags[set], o);
    }
    if (colors) {
        Packer p;
        for (int i = 0; i < n; ++i) p.U32(colors[i]);
        Save(saver, "VCNC", p);
    }
    saver.SaveInt32("POCO", indexCount);
    if (indices16) {
        Packer p;
        for (int i = 0; i < indexCount; ++i) p.U16(indices16[i]);
        Save(saver, "PODA", p);
    }
    if (indices32) {
        Packer p;
        for (int i = 0; i < indexCount; ++i) p.U32(indices32[i]);
        Save(saver, "PO32", p);
    }
    saver.SaveInt32("POTY", polygonType);
    Packer modes;
    for (int32_t mode : mappingModes) modes.U32((uint32_t)mode);
    Save(saver, "PONM", modes);
    Packer transforms;
    for (int32_t mode : textureTransformModes) transforms.U32((uint32_t)mode);
    Save(saver, "POTT", transforms);
    return true;
}

namespace {

// The next chunk's block when it has `tag`, checked to hold `count` entries of `width` bytes
// before anything is allocated. *found tells whether the chunk was there.
const unsigned char* CountedBlock(ZorChunkReader& reader, const char* tag, int count, size_t width,
                                  bool* found, bool* tooShort) {
    *found = false;
    *tooShort = false;
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!reader.TakeBlock(tag, &data, &size)) return nullptr;
    *found = true;
    // Dividing the size avoids an overflow that count * width could cause. Ten entries of 12 bytes
    // need 120: a block of 119 gives 119 / 12 = 9 and is too short, while a longer block passes
    // and its extra bytes are ignored. A missing chunk is not an error here; *found leaves that to
    // the caller.
    if (count > 0 && (!data || size / width < (size_t)count)) {
        *tooShort = true;
        return nullptr;
    }
    return data;
}

}  // namespace

bool Kox_DX8_ObjectDataChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    // Everything old goes first, so an array whose chunk is absent from the file stays NULL and is
    // not left over from the previous mesh.
    Release();
    if (!Zor_Channel::LoadChannel(reader, group)) return false;

    auto error = [this](const char* text) {
        if (engine) engine->showErrorMessage(text);
    };
    auto shortBlock = [this](const char* tag) {
        if (engine) engine->showErrorMessage("Vertex data block too short :", tag);
    };
    // A count whose array never came would have every box query and pick walk through it.
    auto missing = [this](const char* tag) {
        if (engine) engine->showErrorMessage("Vertex data missing :", tag);
        Release();
        return false;
    };

    int32_t n = 0;
    // A file without a vertex count loads successfully as an empty object. Once the count is
    // there, the other headers are required and a missing one fails the load.
    if (!reader.ReadInt32("VRCO", &n)) {
        error("Couldn't find VRCO header");
        return true;
    }
    if (n < 0) {
        error("Invalid vertex count in VRCO header");
        return false;
    }
    int32_t format = 0;
    if (!reader.ReadInt32("VRFL", &format)) {
        error("Couldn't find VRFL header");
        return false;
    }
    const DWORD F = (DWORD)format;
    vertexCount = n;
    vertexFormat = F;

    bool found = false, tooShort = false;
    // A vector array (3 floats each) from the chunk `tag`, replacing an earlier one.
    auto readVectors = [&](const char* tag, D3DXVECTOR3*& array) -> bool {
        const unsigned char* data = CountedBlock(reader, tag, n, 12, &found, &tooShort);
        if (tooShort) {
            shortBlock(tag);
            return false;
        }
        // This must come before the copy: ArrayFromWords returns NULL for a count of zero too, and
        // that would be reported as lack of memory.
        if (!found || n == 0) return true;
        D3DXVECTOR3* fresh = ArrayFromWords<D3DXVECTOR3, uint32_t>(data, n);
        if (!fresh) {
            error("Out of memory for vertex data");
            return false;
        }
        // The old array is freed only after its replacement exists, so a failed allocation leaves
        // the pointer valid.
        FreeArray(array);
        array = fresh;
        return true;
    };
    auto readCoords = [&](const char* tag, int set) -> bool {
        const unsigned char* data = CountedBlock(reader, tag, n, 8, &found, &tooShort);
        if (tooShort) {
            shortBlock(tag);
            return false;
        }
        if (!found || n == 0) return true;
        D3DXVECTOR2* fresh = ArrayFromWords<D3DXVECTOR2, uint32_t>(data, n);
        if (!fresh) {
            error("Out of memory for vertex data");
            return false;
        }
        FreeArray(textureCoords[set]);
        textureCoords[set] = fresh;
        return true;
    };

    if (F & D3DFVF_XYZ) {
        // Two tags can carry the same data and either may be absent. If both are present, the
        // second replaces the first.
        if (!readVectors("VPDA", positions) || !readVectors("VPPI", positions)) return false;
    }
    if (F & D3DFVF_NORMAL) {
        if (!readVectors("VNDA", normals) || !readVectors("VNNI", normals)) return false;
    }
    // Older files: one "VTDA" / "VTOP" pair per set.
    if (F & 0x100) {
        if (!readCoords("VTDA", 0)) return false;
        ReadOffset(reader, "VTOP", &offsets[0]);
    }
    if (F & 0x200) {
        if (!readCoords("VTDA", 0)) return false;
        ReadOffset(reader, "VTOP", &offsets[0]);
        if (!readCoords("VTDA", 1)) return false;
        ReadOffset(reader, "VTOP", &offsets[1]);
    }
    static const char* const dataTags[textureSetCount] = {"VTD0", "VTD1", "VTD2"};
    static const char* const offsetTags[textureSetCount] = {"VTO0", "VTO1", "VTO2"};
    for (int set = 0; set < textureSetCount; ++set) {
        if (!readCoords(dataTags[set], set)) return false;
        // `found` was set by the readCoords call just above, so the offset record is looked for
        // only behind coordinates that were really there.
        if (found) ReadOffset(reader, offsetTags[set], &offsets[set]);
    }
    // The test on n keeps an empty mesh from being taken for a failed allocation, as
    // ArrayFromWords gives NULL for both.
    if ((F & D3DFVF_DIFFUSE) && n > 0) {
        for (const char* tag : {"VCDA", "VCNC"}) {
            const unsigned char* data = CountedBlock(reader, tag, n, 4, &found, &tooShort);
            if (tooShort) {
                shortBlock(tag);
                return false;
            }
            if (!found) continue;
            D3DCOLOR* fresh = ArrayFromWords<D3DCOLOR, uint32_t>(data, n);
            if (!fresh) {
                error("Out of memory for vertex data");
                return false;
            }
            FreeArray(colors);
            colors = fresh;
        }
    }

    if (n > 0 && !positions) return missing("VPPI");

    int32_t k = 0;
    if (!reader.ReadInt32("POCO", &k)) {
        error("Couldn't find POCO header");
        return false;
    }
    if (k < 0) {
        error("Invalid index count in POCO header");
        return false;
    }
    indexCount = k;
    const unsigned char* data = CountedBlock(reader, "PODA", k, 2, &found, &tooShort);
    if (tooShort) {
        shortBlock("PODA");
        return false;
    }
    if (found && k > 0) {
        // Both widths are freed before either is filled, so at most one index array exists. The
        // rest of the class depends on that when it picks the width from the pointers; if a file
        // holds both chunks, the 32-bit one stays.
        FreeIndexArrays();
        indices16 = ArrayFromWords<WORD, uint16_t>(data, k);
        if (!indices16) {
            error("Out of memory for index data");
            return false;
        }
    }
    data = CountedBlock(reader, "PO32", k, 4, &found, &tooShort);
    if (tooShort) {
        shortBlock("PO32");
        return false;
    }
    if (found && k > 0) {
        FreeIndexArrays();
        indices32 = ArrayFromWords<DWORD, uint32_t>(data, k);
        if (!indices32) {
            error("Out of memory for index data");
            return false;
        }
    }

    if (k > 0 && !indices16 && !indices32) return missing("PODA");

    int32_t type = 0;
    if (!reader.ReadInt32("POTY", &type)) {
        error("Couldn't find POTY header");
        return false;
    }
    polygonType = type;
    ReadInts3(reader, "POTM", mappingModes);
    ReadInts3(reader, "PONM", mappingModes);
    ReadInts3(reader, "POTT", textureTransformModes);

    // The result is ignored on purpose of the lazy rebuild: without a device yet the load still
    // succeeds, and SetDataToStream builds the buffers at the first draw.
    if (n > 0) CreateVertexBuffer();
    return true;
}

KOX_PLUGIN(Kox_DX8_ObjectDataChannel, "DX8 3D ObjectData", KOX_DX8_OBJECTDATA_GUID, KOX_DX8_OBJECTDATA_GUID);
