/*
 * Base for the shader effects: it assembles their programs, turns the surface's mesh into vertex
 * and index buffers, uploads constants and draws. DoShaderEffect is the entry for a draw; it calls
 * the effect's Init when the buffers are invalid or the mesh's time stamp has moved, prepares
 * device state and calls Render. The effect's UsesComponent answers fix the vertex layout, which
 * its declaration must match. buffersValid_ is the gate: Render is not called until Init has set
 * it. SetSurface and SetDevice have to come first, because the helpers reach the mesh, the
 * parameters and the device through those pointers.
 */
#include <shadereffect/ShaderEffect.h>

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>

#include "ReleaseInterface.h"

#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <d3dx8.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_DX8_IndexedMatrixChannel.h>
#include <values/Kox_DX8_SkinnedMeshChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Bytes per component, indexed by component number. The sizes must equal what an effect's
// declaration reads: the set used with tangents adds up to 12 + 12 + 12 + 8 + 12 + 12 + 12 = 80.
constexpr int kComponentSize[shaderVertexComponentCount] = {12, 12, 4, 12, 4, 8, 12, 12, 12, 8, 4, 8};
// Components in the order they follow each other in a vertex.
constexpr int kWriteOrder[shaderVertexComponentCount] = {0, 1, 2, 3, 4, 5, 9, 11, 6, 7, 8, 10};

bool IsType(Zor_Channel* channel, const GUID& type) {
    return channel && channel->GetChannelType().type == type;
}

Kox_DX8_ObjectDataChannel* AsObjectData(Zor_Channel* channel) {
    return kox::ChannelCast<Kox_DX8_ObjectDataChannel>(channel);
}

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

}  // namespace

ShaderEffect::ShaderEffect()
    : engine_(nullptr),
      debugMode_(false),
      compiled_(false),
      shaderCode_(nullptr),
      shaderErrors_(nullptr),
      vertexShaders_(),
      surface_(nullptr),
      deviceChannel_(nullptr),
      pixelShaders_(),
      vertexSize_(0),
      vertexCount_(0),
      indexCount_(0),
      vertexBuffer_(nullptr),
      indexBuffer_(nullptr),
      buffersValid_(false),
      objectStamp_(0),
      skinned_(false) {}

// By now the derived part is gone, so an effect frees its own device objects in its own
// destructor. Where that destructor has already called ReleaseAll, this second run finds only null
// pointers and zero handles.
ShaderEffect::~ShaderEffect() { ShaderEffect::ReleaseAll(); }

int ShaderEffect::ComponentSize(int component) {
    return component >= 0 && component < shaderVertexComponentCount ? kComponentSize[component] : 0;
}

// ---------------------------------------------------------------- helpers for effects

IDirect3DDevice8* ShaderEffect::Device() {
    return deviceChannel_ ? deviceChannel_->GetDirect3dDevice() : nullptr;
}

Zor_Channel* ShaderEffect::SurfaceChild(int index) { return surface_ ? surface_->GetChild(index) : nullptr; }

Zor_Channel* ShaderEffect::ShaderInfo() {
    return surface_ ? surface_->GetChildFromLinkGuid(KOX_SHADERINFO_CHANNEL_GUID, 0) : nullptr;
}

float ShaderEffect::ShaderInfoFloat(int k, float fallback) {
    Zor_Channel* info = ShaderInfo();
    Kox_FloatChannel* value = info ? kox::Input<Kox_FloatChannel>(*info, k) : nullptr;
    return value ? value->GetFloat() : fallback;
}

// out is left alone on failure, so a caller can put its default there first and ignore the result,
// as RadialBlurEffect does with its centre.
bool ShaderEffect::ShaderInfoVector(int k, D3DXVECTOR3* out) {
    Zor_Channel* info = ShaderInfo();
    Kox_VectorChannel* vector = info ? kox::Input<Kox_VectorChannel>(*info, k) : nullptr;
    if (!vector) return false;
    *out = vector->GetVector();
    return true;
}

Kox_DX8_Texture* ShaderEffect::SurfaceTexture(int k) {
    return surface_ ? kox::Input<Kox_DX8_Texture>(*surface_, k) : nullptr;
}

void ShaderEffect::SetVSConstant(DWORD reg, float x, float y, float z, float w) {
    IDirect3DDevice8* device = Device();
    const float v[4] = {x, y, z, w};
    if (device) device->SetVertexShaderConstant(reg, v, 1);
}

void ShaderEffect::SetVSConstants(DWORD reg, const D3DXMATRIX& m, DWORD rows) {
    IDirect3DDevice8* device = Device();
    if (device) device->SetVertexShaderConstant(reg, &m, rows);
}

void ShaderEffect::UploadStandardBlock(const D3DXVECTOR4& light, bool identityWorldInClip) {
    SetVSConstant(9, 0.0f, 0.5f, 1.0f, -1.0f);
    D3DXVECTOR4 direction = light;
    // All four components count towards the length: a light of (0, 3, 0, 4) is sent as (0, 0.6, 0,
    // 0.8).
    D3DXVec4Normalize(&direction, &direction);
    SetVSConstant(4, direction.x, direction.y, direction.z, direction.w);
    UploadStandardTransforms(identityWorldInClip);
}

// Register use: clip matrix from 0, inverse world from 5, camera position in 10, world from 11; 4
// and 9 belong to UploadStandardBlock. The clip matrix is transposed and the two world matrices
// are not, so a program must read them differently.
void ShaderEffect::UploadStandardTransforms(bool identityWorldInClip) {
    if (!deviceChannel_) return;
    const D3DXMATRIX world = deviceChannel_->GetWorldMatrix();
    const D3DXMATRIX camera = deviceChannel_->GetCameraMatrix();
    const D3DXMATRIX projection = deviceChannel_->GetProjectionMatrix();
    D3DXMATRIX inverseCamera = Identity();
    D3DXMatrixInverse(&inverseCamera, nullptr, &camera);
    SetVSConstant(10, inverseCamera._41, inverseCamera._42, inverseCamera._43, 0.0f);
    // The flag leaves the world matrix out of the clip transform only, as suits vertices already
    // in world space; registers 5 and 11 still get the real one.
    D3DXMATRIX clip = identityWorldInClip ? camera * projection : world * camera * projection;
    D3DXMatrixTranspose(&clip, &clip);
    SetVSConstants(0, clip);
    D3DXMATRIX inverseWorld = Identity();
    D3DXMatrixInverse(&inverseWorld, nullptr, &world);
    SetVSConstants(5, inverseWorld);
    SetVSConstants(11, world);
}

void ShaderEffect::ReportError(const char* text) {
    if (engine_) engine_->showErrorMessage(text);
}

void ShaderEffect::ReportError(const char* text, const char* text2) {
    if (engine_) engine_->showErrorMessage(text, text2 ? text2 : "");
}

void ShaderEffect::ReportError(const char* text, int value) {
    if (engine_) engine_->showErrorMessage(text, value);
}

// ---------------------------------------------------------------- lifetime

void ShaderEffect::DeletePrograms() {
    IDirect3DDevice8* device = Device();
    for (int i = 0; i < programCount; ++i) {
        if (vertexShaders_[i]) {
            if (device) device->DeleteVertexShader(vertexShaders_[i]);
            vertexShaders_[i] = 0;
            compiled_ = false;
        }
        if (pixelShaders_[i]) {
            if (device) device->DeletePixelShader(pixelShaders_[i]);
            pixelShaders_[i] = 0;
            compiled_ = false;
        }
    }
}

void ShaderEffect::UnbindBuffers(IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices) {
    IDirect3DDevice8* device = Device();
    if (!device) return;
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    // GetStreamSource and GetIndices add a reference to what they return, so each is paired with a
    // Release whether or not the buffer is ours. A buffer set by other code stays bound.
    if (vertices && SUCCEEDED(device->GetStreamSource(0, &stream, &stride)) && stream) {
        if (stream == vertices) device->SetStreamSource(0, nullptr, 0);
        stream->Release();
    }
    IDirect3DIndexBuffer8* bound = nullptr;
    UINT base = 0;
    if (indices && SUCCEEDED(device->GetIndices(&bound, &base)) && bound) {
        if (bound == indices) device->SetIndices(nullptr, 0);
        bound->Release();
    }
}

void ShaderEffect::ReleaseBuffers() {
    UnbindBuffers(vertexBuffer_, indexBuffer_);
    if (vertexBuffer_) vertexBuffer_->Release();
    if (indexBuffer_) indexBuffer_->Release();
    vertexBuffer_ = nullptr;
    indexBuffer_ = nullptr;
    buffersValid_ = false;
}

void ShaderEffect::ReleaseAll() {
    ReleaseInterface(shaderCode_);
    ReleaseInterface(shaderErrors_);
    DeletePrograms();
    ReleaseBuffers();
    compiled_ = false;
    vertexSize_ = 0;
}

bool ShaderEffect::Init() { return false; }

// Clears buffersValid_ through ReleaseBuffers, so the next DoShaderEffect runs Init again. An
// override has to call this version and free its own objects as well.
void ShaderEffect::Invalidate() {
    DeletePrograms();
    ReleaseBuffers();
}

void ShaderEffect::SetSurface(Kox_DX8_PixelShaderSurface* surface) { surface_ = surface; }
void ShaderEffect::SetDevice(Kox_DX8_DirectGraphicsChannel* device) { deviceChannel_ = device; }
void ShaderEffect::Render() {}
const char* ShaderEffect::GetCode() { return shaderText_.GetString(); }
const DWORD* ShaderEffect::GetDecl() { return nullptr; }
bool ShaderEffect::UsesPS() { return false; }
void ShaderEffect::SetDebugMode(bool debug) { debugMode_ = debug; }
bool ShaderEffect::GetDebugMode() { return debugMode_; }
bool ShaderEffect::UsesComponent(int) { return false; }
DWORD ShaderEffect::GetVS(int index) { return index >= 0 && index < programCount ? vertexShaders_[index] : 0; }
DWORD ShaderEffect::GetPS(int index) { return index >= 0 && index < programCount ? pixelShaders_[index] : 0; }
float ShaderEffect::VertexFloat(int) { return 0.0f; }
const DWORD* ShaderEffect::GetSkinDecl() { return nullptr; }
bool ShaderEffect::SupportsSkinning() { return false; }
const char* ShaderEffect::Description() { return nullptr; }
// The answer is in bytes, while WriteSkinData returns a count of floats. An effect that overrides
// one must keep the two in step; here they are 32 bytes and 8 floats.
int ShaderEffect::SkinDataSize() { return 8 * (int)sizeof(float); }

int ShaderEffect::WriteSkinData(const float* eight, float* out) {
    std::memcpy(out, eight, 8 * sizeof(float));
    return 8;
}

// Looks at the type of the surface's first child alone. skinned_, in contrast, is set by
// CreateBuffers and needs SupportsSkinning too.
bool ShaderEffect::IsSkinnedObject() {
    Zor_Channel* mesh = SurfaceChild(0);
    return IsType(mesh, KOX_INDEXEDMATRIX_CHANNEL_GUID) || IsType(mesh, KOX_SKINNEDMESH_CHANNEL_GUID);
}

const char* ShaderEffect::GetErrorText() {
    // Both create methods drop this buffer after a successful assembly, so one that is still here
    // holds the messages of a failed one. The pointer is good until the next CreateVS, CreatePS or
    // ReleaseAll releases the buffer.
    if (shaderErrors_) return static_cast<const char*>(shaderErrors_->GetBufferPointer());
    return compiled_ ? "Succes" : "No vertex shader compiled or error creating vertex shader";
}

// ---------------------------------------------------------------- program texts

const char* ShaderEffect::LoadText(const char* name) {
    if (!name) return nullptr;
    HMODULE module = surface_ ? (HMODULE)surface_->dllInstance : nullptr;
    // A surface made inside a program rather than by the engine finds the texts in this library.
    if (!module) module = tessark::platform::ModuleFromAddress(reinterpret_cast<const void*>(&ShaderEffect::ComponentSize));
    HRSRC resource = FindResourceA(module, name, "EFFECTS");
    if (!resource) return nullptr;
    HGLOBAL data = LoadResource(module, resource);
    const char* bytes = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    const DWORD size = SizeofResource(module, resource);
    if (!bytes || size == 0) return nullptr;
    // The resource holds no terminating NUL.
    std::unique_ptr<char[]> text(new (std::nothrow) char[(size_t)size + 10]);
    if (!text) return nullptr;
    std::memcpy(text.get(), bytes, size);
    text[size] = 0;
    // The result belongs to shaderText_ and the next LoadText replaces it, so each text must be
    // assembled before the next is loaded.
    shaderText_.SetString(text.get());
    return shaderText_.GetString();
}

// ---------------------------------------------------------------- programs

bool ShaderEffect::CreateVS(int index, const char* code, const DWORD* declaration) {
    // Null code means the text that LoadText stored last. CreatePS has no such default and fails
    // on null.
    if (!code) code = GetCode();
    // The declaration has to describe the buffer that CreateBuffers will build: skin data is
    // appended only when the mesh is skinned and the effect supports it, and the same two
    // conditions choose GetSkinDecl here.
    if (!declaration) declaration = IsSkinnedObject() && SupportsSkinning() ? GetSkinDecl() : GetDecl();
    if (!declaration) {
        ReportError("Error in shader description");
        return false;
    }
    if (index < 0 || index >= programCount) {
        ReportError("Error invalid shadernr");
        return false;
    }
    if (!code) {
        ReportError("shaderCode==NULL");
        return false;
    }
    ReleaseInterface(shaderCode_);
    ReleaseInterface(shaderErrors_);
    HRESULT hr = D3DXAssembleShader(code, (UINT)std::strlen(code), D3DXASM_DEBUG, nullptr, &shaderCode_,
                                    &shaderErrors_);
    // A failed assembly returns before the old program is touched, so the slot keeps its former
    // handle; a failed creation further down leaves it 0.
    if (FAILED(hr) || !shaderCode_) {
        ReportError("Error asseble : ",
                    shaderErrors_ ? static_cast<const char*>(shaderErrors_->GetBufferPointer()) : "");
        return false;
    }
    IDirect3DDevice8* device = Device();
    if (vertexShaders_[index] && device) device->DeleteVertexShader(vertexShaders_[index]);
    vertexShaders_[index] = 0;
    ReleaseInterface(shaderErrors_);

    DWORD usage = D3DUSAGE_SOFTWAREPROCESSING;
    // Usage 0 asks for hardware vertex processing, which takes both the surface's support flag and
    // a device with hardware transform and lighting.
    if (deviceChannel_ && surface_ && surface_->GetVertexShaderSupport() &&
        (deviceChannel_->GetDeviceCaps().DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        usage = 0;
    hr = device ? device->CreateVertexShader(declaration, static_cast<const DWORD*>(shaderCode_->GetBufferPointer()),
                                             &vertexShaders_[index], usage)
                : D3DERR_INVALIDCALL;
    if (SUCCEEDED(hr)) {
        compiled_ = true;
        return true;
    }
    vertexShaders_[index] = 0;
    ReportError("hr : ", (int)hr);
    ReportError("hr : ", (int)D3DERR_INVALIDCALL);
    ReportError("Failed to create vertex shader");
    return false;
}

bool ShaderEffect::CreatePS(int index, const char* code) {
    if (index < 0 || index >= programCount) return false;
    if (!code) {
        ReportError("shadeNr : ", index);
        ReportError("No pixel shader code found");
        return false;
    }
    ReleaseInterface(shaderCode_);
    ReleaseInterface(shaderErrors_);
    HRESULT hr = D3DXAssembleShader(code, (UINT)std::strlen(code), D3DXASM_SKIPVALIDATION, nullptr,
                                    &shaderCode_, &shaderErrors_);
    if (FAILED(hr) || !shaderCode_) {
        ReportError("D3DXAssembleShader : ",
                    shaderErrors_ ? static_cast<const char*>(shaderErrors_->GetBufferPointer()) : "");
        ReportError("Error compiling pixel shader code");
        return false;
    }
    IDirect3DDevice8* device = Device();
    if (pixelShaders_[index] && device) device->DeletePixelShader(pixelShaders_[index]);
    pixelShaders_[index] = 0;
    ReleaseInterface(shaderErrors_);
    // The text is assembled before this test, so its errors are reported even where no pixel
    // shader can be created. This failure has no message of its own.
    if (!surface_ || !surface_->GetVertexShaderSupport()) return false;
    hr = device ? device->CreatePixelShader(static_cast<const DWORD*>(shaderCode_->GetBufferPointer()),
                                            &pixelShaders_[index])
                : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        pixelShaders_[index] = 0;
        ReportError("Error creating pixel shader");
        return false;
    }
    compiled_ = true;
    return true;
}

// ---------------------------------------------------------------- per draw

void ShaderEffect::DoShaderEffect() {
    Zor_Channel* mesh = SurfaceChild(0);
    if (mesh) {
        // Init refreshes the mesh's own buffers, which stamps it anew: the stamp after Init is
        // the one the buffers were built from.
        const uint32_t stamp = (uint32_t)mesh->GetTimeStamp();
        // The order of the && matters: the stamp is read again only after a successful Init, so an
        // Init that fails before the buffers are complete is tried again on the next draw.
        if ((!buffersValid_ || stamp != objectStamp_) && Init()) objectStamp_ = (uint32_t)mesh->GetTimeStamp();
    } else if (!buffersValid_) {
        // An effect that makes its own geometry needs no mesh, as with OceanWaveEffect, whose Init
        // sets buffersValid_ itself.
        Init();
    }
    if (skinned_ && IsType(mesh, KOX_SKINNEDMESH_CHANNEL_GUID)) {
        auto* skin = static_cast<Kox_DX8_SkinnedMeshChannel*>(mesh);
        if (skin->GetIfDrawsItself()) {
            skin->StreamVertexData();
            return;
        }
    }
    if (!buffersValid_ || !deviceChannel_) return;
    // Each stage is made to read the texture coordinate set of its own number, untransformed,
    // whatever the previous draw left behind. The loop at the end sets the transform flag to
    // COUNT2 for the code that follows.
    for (DWORD stage = 0; stage < 4; ++stage) {
        deviceChannel_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        deviceChannel_->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
    }
    // CreateBuffers chooses D3DUSAGE_SOFTWAREPROCESSING under this same condition, so a change to
    // one must be made to the other.
    const bool software = !surface_ || !surface_->GetVertexShaderSupport();
    if (software) deviceChannel_->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, TRUE);
    Render();
    if (software) deviceChannel_->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
    for (DWORD stage = 0; stage < 4; ++stage)
        deviceChannel_->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

// ---------------------------------------------------------------- buffers

Kox_DX8_ObjectDataChannel* ShaderEffect::FindMeshSources(Zor_Channel** skinA, Zor_Channel** skinB,
                                                         bool update) {
    *skinA = nullptr;
    *skinB = nullptr;
    Zor_Channel* mesh = SurfaceChild(0);
    Kox_DX8_ObjectDataChannel* data = AsObjectData(mesh);
    if (!data) return nullptr;
    if (update) data->UpdateData();
    if (!SupportsSkinning()) return data;
    // A skinned mesh's own child 0 is the object data it skins.
    const GUID skinTypes[2] = {KOX_INDEXEDMATRIX_CHANNEL_GUID, KOX_SKINNEDMESH_CHANNEL_GUID};
    Zor_Channel** sources[2] = {skinA, skinB};
    for (int k = 0; k < 2; ++k) {
        // The types are tried in this order, going one level inwards at each match: an indexed
        // matrix channel around a skinned mesh around object data fills both outputs and returns
        // the innermost data.
        if (!IsType(data, skinTypes[k])) continue;
        *sources[k] = data;
        Zor_Channel* inner = data->GetChild(0);
        if (!inner) {
            if (update) ReportError("No objectdata found");
            return nullptr;
        }
        data = AsObjectData(inner);
        if (!data) return nullptr;
        if (update) data->UpdateData();
    }
    return data;
}

bool ShaderEffect::CreateBuffers() {
    skinned_ = false;
    Zor_Channel* skinA = nullptr;
    Zor_Channel* skinB = nullptr;
    if (!SurfaceChild(0)) return false;
    Kox_DX8_ObjectDataChannel* data = FindMeshSources(&skinA, &skinB, true);
    // Taken before the null test: an output may be set even when no data was found, and
    // DoShaderEffect needs skinned_ to let such a mesh draw itself.
    skinned_ = skinA || skinB;
    if (!data) return false;
    IDirect3DDevice8* device = Device();
    if (!device) return false;
    const int count = data->GetVertexCount();
    if (count <= 0) return false;
    vertexCount_ = (uint32_t)count;

    // A rebuild that fails below leaves nothing to draw.
    ReleaseBuffers();
    const int indices = data->GetIndexCount();
    indexCount_ = indices > 0 ? (uint32_t)indices : 0;
    vertexSize_ = 0;
    for (int component = 0; component < shaderVertexComponentCount; ++component)
        if (UsesComponent(component)) vertexSize_ += (uint32_t)kComponentSize[component];
    // Skin data follows the components of each vertex. BuildVertices advances by the same sum, so
    // UsesComponent and SkinDataSize must give the same answers in both places.
    if (skinned_) vertexSize_ += (uint32_t)SkinDataSize();
    // The products are formed in 64 bits, so a huge count is refused below and cannot wrap round
    // to a small size.
    const uint64_t vertexBytes = (uint64_t)vertexSize_ * vertexCount_;
    // 65535 vertices still use 2-byte indices; 65536 already switch to 4 bytes.
    const bool wide = vertexCount_ > 0xFFFF;
    const uint64_t indexBytes = (uint64_t)indexCount_ * (wide ? 4 : 2);
    if (vertexSize_ == 0 || vertexBytes > 0x7FFFFFFF || indexBytes > 0x7FFFFFFF) return false;

    const DWORD usage = surface_ && surface_->GetVertexShaderSupport() ? D3DUSAGE_WRITEONLY
                                                                       : D3DUSAGE_SOFTWAREPROCESSING;
    if (FAILED(device->CreateVertexBuffer((UINT)vertexBytes, usage, 0, D3DPOOL_DEFAULT, &vertexBuffer_))) {
        vertexBuffer_ = nullptr;
        ReportError("Error creating vertex buffer");
        return false;
    }
    // BuildVertices allocates with new unsigned char[] and hands over ownership, hence the cast
    // back to that type before the array is deleted.
    std::unique_ptr<unsigned char[]> vertices(static_cast<unsigned char*>(BuildVertices(data, skinA, skinB)));
    BYTE* locked = nullptr;
    // From here on a failure can leave a buffer behind with buffersValid_ false, so DrawGeometry
    // refuses it and the next ReleaseBuffers frees it.
    if (!vertices || FAILED(vertexBuffer_->Lock(0, 0, &locked, 0)) || !locked) {
        ReportError("Couldn't lock buffer");
        return false;
    }
    std::memcpy(locked, vertices.get(), (size_t)vertexBytes);
    vertexBuffer_->Unlock();
    vertices.reset();

    if (FAILED(device->CreateIndexBuffer((UINT)indexBytes, usage, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                         D3DPOOL_MANAGED, &indexBuffer_))) {
        indexBuffer_ = nullptr;
        ReportError("Couldn't CreateIndexBuffer");
        return false;
    }
    locked = nullptr;
    if (FAILED(indexBuffer_->Lock(0, 0, &locked, 0)) || !locked) {
        ReportError("Couldn't lock INDEX buffer");
        return false;
    }
    CopyIndices(data, locked, wide);
    indexBuffer_->Unlock();

    if (UsesComponent(ComponentTangentS) && UsesComponent(ComponentTangentT) &&
        UsesComponent(ComponentTangentSxT) && TangentBasis(vertexBuffer_, indexBuffer_) != 0)
        return false;
    // For a skinned mesh this is the stamp of the inner object data. DoShaderEffect then
    // overwrites it with the stamp of the surface's own first child, the one it compares.
    objectStamp_ = (uint32_t)data->GetTimeStamp();
    buffersValid_ = true;
    return true;
}

void ShaderEffect::CopyIndices(Kox_DX8_ObjectDataChannel* data, void* out, bool wide) {
    if (!data || !out) return;
    const int count = data->GetIndexCount();
    for (int i = 0; i < count; ++i) {
        const DWORD index = data->GetIndexes((DWORD)i);
        // Two bytes are chosen only up to 65535 vertices, whose highest index is 65534, so the
        // narrowing loses nothing for an index that names a real vertex.
        if (wide)
            static_cast<DWORD*>(out)[i] = index;
        else
            static_cast<WORD*>(out)[i] = (WORD)index;
    }
}

// Builds vertexCount_ vertices of vertexSize_ bytes each in plain memory, and the caller owns the
// array. CreateBuffers must have set both numbers and skinned_ first. skinA and skinB are the
// channels that FindMeshSources found, and either may be null.
void* ShaderEffect::BuildVertices(Kox_DX8_ObjectDataChannel* data, Zor_Channel* skinA, Zor_Channel* skinB) {
    if (!data || vertexSize_ == 0) return nullptr;
    const size_t bytes = (size_t)vertexSize_ * vertexCount_;
    unsigned char* array = new (std::nothrow) unsigned char[bytes];
    if (!array) return nullptr;
    std::memset(array, 0, bytes);
    bool used[shaderVertexComponentCount];
    for (int c = 0; c < shaderVertexComponentCount; ++c) used[c] = UsesComponent(c);
    auto* indexed = static_cast<Kox_DX8_IndexedMatrixChannel*>(skinA);
    auto* skinnedMesh = static_cast<Kox_DX8_SkinnedMeshChannel*>(skinB);

    unsigned char* p = array;
    for (uint32_t i = 0; i < vertexCount_; ++i) {
        // Components follow kWriteOrder, not their numbers: 9 and 11 come before 6, 7 and 8.
        // Unused ones take no space, so the offsets depend on the effect.
        for (int component : kWriteOrder) {
            if (!used[component]) continue;
            float f[3] = {0.0f, 0.0f, 0.0f};
            switch (component) {
            case ComponentPosition: {
                const D3DXVECTOR3 v = data->GetVertexPosition(i);
                f[0] = v.x, f[1] = v.y, f[2] = v.z;
                break;
            }
            case ComponentNormal: {
                const D3DXVECTOR3 v = data->GetVertexNormals(i);
                f[0] = v.x, f[1] = v.y, f[2] = v.z;
                break;
            }
            case ComponentU: f[0] = data->GetVertexTUV(0, i).x; break;
            case ComponentUV:
            case ComponentUV2: {
                const D3DXVECTOR2 uv = data->GetVertexTUV(0, i);
                f[0] = uv.x, f[1] = uv.y;
                break;
            }
            case ComponentUVSet1: {
                const D3DXVECTOR2 uv = data->GetVertexTUV(1, i);
                f[0] = uv.x, f[1] = uv.y;
                break;
            }
            case ComponentVertexFloat: f[0] = VertexFloat((int)i); break;
            default: break;  // the zero components and the tangents, filled by TangentBasis
            }
            std::memcpy(p, f, (size_t)kComponentSize[component]);
            p += kComponentSize[component];
        }
        if (!skinned_) continue;
        SkinVertexRecord record = {{0.0f, 0.0f, 0.0f}, 0};
        int influences = 0;
        if (indexed) {
            record = indexed->GetSkinVertex((int)i);
            influences = indexed->GetInfluenceCount();
            // Tested at the first vertex only, so the message appears once per build and not once
            // per vertex. SetSkinMatrices returns false for such a mesh.
            if (i == 0 && indexed->GetBoneCount() > maxSkinBones)
                ReportError("Error more then 25 skinning matrixes in object");
        }
        if (skinnedMesh) {
            record = skinnedMesh->GetSkinVertex((int)i);
            influences = skinnedMesh->GetInfluenceCount();
            if (i == 0 && skinnedMesh->GetBoneCount() > maxSkinBones)
                ReportError("Error more then 25 skinning matrixes in object");
        }
        float skin[8];
        SkinWeights(record, influences, skin);
        // Stored as a register number, ready for a program to index with: bone 2 gives
        // firstBoneRegister + 6. SetSkinMatrices uploads three registers per bone from the same
        // base, and the two must stay in step.
        for (int k = 0; k < 4; ++k) skin[4 + k] = (float)(3 * SkinBone(record, k) + firstBoneRegister);
        float written[8];
        const int n = WriteSkinData(skin, written);
        const size_t room = (size_t)SkinDataSize();
        const size_t size = n > 0 ? (size_t)n * sizeof(float) : 0;
        // The copy is cut to the room reserved, and p moves on by the whole room, so the next
        // vertex starts at the right offset even if fewer floats were returned.
        std::memcpy(p, written, size < room ? size : room);
        p += room;
    }
    return array;
}

HRESULT ShaderEffect::TangentBasis(IDirect3DVertexBuffer8* vertexBuffer, IDirect3DIndexBuffer8* indexBuffer) {
    // Position, normal, component 3, set 0, S, T, S x T.
    static constexpr TangentLayout kLayout = {80, 12, 36, 44, 56, 68};
    return BuildTangentBasis(vertexBuffer, indexBuffer, kLayout);
}

HRESULT ShaderEffect::BuildTangentBasis(IDirect3DVertexBuffer8* vertexBuffer, IDirect3DIndexBuffer8* indexBuffer,
                                        const TangentLayout& layout) {
    const size_t stride = layout.stride;
    // The offsets in layout hold only for vertices of exactly its stride. Appended skin data
    // breaks that: 80 + 32 = 112 bytes is refused against a stride of 80.
    if (!vertexBuffer || !indexBuffer || stride == 0 || vertexSize_ != stride) return E_FAIL;
    D3DINDEXBUFFER_DESC indexDesc;
    D3DVERTEXBUFFER_DESC vertexDesc;
    if (FAILED(indexBuffer->GetDesc(&indexDesc)) || FAILED(vertexBuffer->GetDesc(&vertexDesc))) return E_FAIL;
    size_t indexSize = 0;
    if (indexDesc.Format == D3DFMT_INDEX16) indexSize = 2;
    else if (indexDesc.Format == D3DFMT_INDEX32) indexSize = 4;
    else return E_FAIL;
    const size_t bufferIndices = indexDesc.Size / indexSize;
    const size_t bufferVertices = vertexDesc.Size / stride;
    if (bufferIndices == 0 || bufferVertices == 0) return E_FAIL;

    Zor_Channel* skinA = nullptr;
    Zor_Channel* skinB = nullptr;
    Kox_DX8_ObjectDataChannel* data = FindMeshSources(&skinA, &skinB, false);
    if (!data) return E_FAIL;
    // The vertices are rebuilt from the mesh and not read back, since CreateBuffers may have
    // created the buffer write-only.
    std::unique_ptr<unsigned char[]> vertices(static_cast<unsigned char*>(BuildVertices(data, skinA, skinB)));
    if (!vertices) return E_OUTOFMEMORY;
    const size_t meshIndices = data->GetIndexCount() > 0 ? (size_t)data->GetIndexCount() : 0;
    std::unique_ptr<unsigned char[]> indices(new (std::nothrow) unsigned char[meshIndices * indexSize + 4]);
    if (!indices) return E_OUTOFMEMORY;
    CopyIndices(data, indices.get(), indexSize == 4);

    const size_t count = vertexCount_ < bufferVertices ? vertexCount_ : bufferVertices;
    auto vec = [&](size_t vertex, size_t offset) {
        return reinterpret_cast<D3DXVECTOR3*>(vertices.get() + vertex * stride + offset);
    };
    for (size_t v = 0; v < vertexCount_; ++v) {
        *vec(v, layout.s) = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        *vec(v, layout.t) = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
        *vec(v, layout.sxt) = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    auto indexAt = [&](size_t n) -> size_t {
        if (indexSize == 4) return reinterpret_cast<const DWORD*>(indices.get())[n];
        return reinterpret_cast<const WORD*>(indices.get())[n];
    };
    // Indices are taken three at a time and a remainder is dropped: 7 give two triangles.
    const size_t triangles = (bufferIndices < meshIndices ? bufferIndices : meshIndices) / 3;
    for (size_t t = 0; t < triangles; ++t) {
        const size_t corner[3] = {indexAt(3 * t), indexAt(3 * t + 1), indexAt(3 * t + 2)};
        // A damaged mesh may name vertices it does not have.
        if (corner[0] >= count || corner[1] >= count || corner[2] >= count) continue;
        const float* p[3];
        const float* uv[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = reinterpret_cast<const float*>(vertices.get() + corner[k] * stride);
            uv[k] = reinterpret_cast<const float*>(vertices.get() + corner[k] * stride + layout.uv);
        }
        // Each coordinate is treated as a linear function of u and v over the triangle. The cross
        // product of the two edges (coordinate, u, v) is normal to that plane, which makes the
        // slopes -c.y / c.x along u and -c.z / c.x along v. Example for x: corners x = 0, 1, 0 at
        // uv (0, 0), (1, 0), (0, 1) give c = (1, -1, 0), so S gains 1 in x and T gains 0.
        for (int axis = 0; axis < 3; ++axis) {
            const D3DXVECTOR3 e1(p[1][axis] - p[0][axis], uv[1][0] - uv[0][0], uv[1][1] - uv[0][1]);
            const D3DXVECTOR3 e2(p[2][axis] - p[0][axis], uv[2][0] - uv[0][0], uv[2][1] - uv[0][1]);
            D3DXVECTOR3 c;
            D3DXVec3Cross(&c, &e1, &e2);
            // c.x is twice the triangle's signed area in texture space and does not depend on the
            // axis. Near zero, u and v give no usable direction and the division would blow up, so
            // the triangle adds nothing.
            if (std::fabs((double)c.x) <= 1e-12) continue;
            const float ds = c.y / c.x, dt = c.z / c.x;
            for (int k = 0; k < 3; ++k) {
                float* s = reinterpret_cast<float*>(vec(corner[k], layout.s));
                float* tt = reinterpret_cast<float*>(vec(corner[k], layout.t));
                // Subtracting applies the minus sign of the slopes. Contributions add up over the
                // triangles that share a vertex, and the normalising below turns the sum into a
                // mean direction.
                s[axis] -= ds;
                tt[axis] -= dt;
            }
        }
    }
    for (size_t v = 0; v < vertexCount_; ++v) {
        D3DXVECTOR3* s = vec(v, layout.s);
        D3DXVECTOR3* t = vec(v, layout.t);
        D3DXVECTOR3* sxt = vec(v, layout.sxt);
        D3DXVECTOR3* normal = vec(v, layout.normal);
        D3DXVec3Normalize(s, s);
        D3DXVec3Normalize(t, t);
        // S x T comes from unit vectors but is not normalised itself, so it is shorter than 1
        // where S and T are not perpendicular.
        D3DXVec3Cross(sxt, s, t);
        D3DXVec3Normalize(normal, normal);
        // Mirrored texture coordinates turn S x T to the other side of the surface; the flip keeps
        // it on the side of the vertex normal.
        if (D3DXVec3Dot(normal, sxt) < 0.0f) *sxt = -*sxt;
    }

    BYTE* locked = nullptr;
    HRESULT hr = vertexBuffer->Lock(0, 0, &locked, 0);
    if (FAILED(hr)) return hr;
    std::memcpy(locked, vertices.get(), count * stride);
    vertexBuffer->Unlock();
    hr = indexBuffer->Lock(0, 0, &locked, 0);
    if (FAILED(hr)) return hr;
    const size_t copied = bufferIndices < meshIndices ? bufferIndices : meshIndices;
    std::memcpy(locked, indices.get(), copied * indexSize);
    indexBuffer->Unlock();
    return 0;
}

// ---------------------------------------------------------------- drawing

void ShaderEffect::DrawGeometry() {
    if (!buffersValid_) return;
    Kox_DX8_ObjectDataChannel* mesh = AsObjectData(SurfaceChild(0));
    IDirect3DDevice8* device = Device();
    if (!mesh || !device) return;
    if (!IsSkinnedObject()) {
        mesh->SetWorldMatrix(surface_->GetWorldMatrix());
        if (!mesh->GetIfObjectIsVisible()) return;
    }
    device->SetStreamSource(0, vertexBuffer_, vertexSize_);
    device->SetIndices(indexBuffer_, 0);
    // Points are drawn straight from the vertices, while a triangle list goes through the indices,
    // so 36 of them make 12 triangles. A polygon type not listed here draws nothing.
    switch (mesh->GetPolygonType()) {
    case ObjectDataPointList: device->DrawPrimitive(D3DPT_POINTLIST, 0, vertexCount_); break;
    case ObjectDataLineList:
        device->DrawIndexedPrimitive(D3DPT_LINELIST, 0, vertexCount_, 0, indexCount_ / 2);
        break;
    case ObjectDataLineStrip:
        device->DrawIndexedPrimitive(D3DPT_LINESTRIP, 0, vertexCount_, 0, indexCount_ - 1);
        break;
    case ObjectDataTriangleList:
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, vertexCount_, 0, indexCount_ / 3);
        break;
    default: break;
    }
}

bool ShaderEffect::SetSkinMatrices() {
    Zor_Channel* mesh = SurfaceChild(0);
    if (!mesh || !SupportsSkinning()) return false;
    int bones = 0;
    auto* indexed = IsType(mesh, KOX_INDEXEDMATRIX_CHANNEL_GUID) ? static_cast<Kox_DX8_IndexedMatrixChannel*>(mesh) : nullptr;
    auto* skinnedMesh =
        !indexed && IsType(mesh, KOX_SKINNEDMESH_CHANNEL_GUID) ? static_cast<Kox_DX8_SkinnedMeshChannel*>(mesh) : nullptr;
    if (indexed) bones = indexed->GetBoneCount();
    else if (skinnedMesh) bones = skinnedMesh->GetBoneCount();
    else return false;
    // With maxSkinBones bones the upload takes 3 * maxSkinBones registers from firstBoneRegister
    // on; more bones would go beyond that range.
    if (bones > maxSkinBones) return false;
    for (int b = 0; b < bones; ++b) {
        D3DXMATRIX m = indexed ? indexed->GetBoneMatrix(b) : skinnedMesh->GetBoneMatrix(b);
        // After the transpose the fourth row of an affine matrix is (0, 0, 0, 1), so three
        // registers hold the whole bone, translation included.
        D3DXMatrixTranspose(&m, &m);
        SetVSConstants((DWORD)(firstBoneRegister + 3 * b), m, 3);
    }
    return true;
}
