// An engine on a temporary installation with the shader surface, helpers to make meshes and
// textures, a probe effect whose internals the tests can see, and a frame helper.
#pragma once

#include "ChannelTest.h"
#include "DeviceTestSession.h"

#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <shadereffect/ShaderEffect.h>

#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_SkinnedMeshTypes.h>
#include <values/Kox_VectorChannel.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace shadertest {

namespace d3dt = tessark::d3d8test;

// A surface whose effect a test may choose, and whose internals it may read.
class ProbeSurface : public Kox_DX8_PixelShaderSurface {
public:
    void SetTypeRecord(const ChannelType& record) {
        delete typeCache;
        typeCache = new ChannelType(record);
    }
    // Takes ownership of `effect` as the current effect under `number`.
    void UseEffect(ShaderEffect* effect, int number) {
        Release();
        shaderEffect_ = number;
        currentShaderClass_ = effect;
        effect->SetEngine(engine);
        effect->SetDevice(directGraphics_);
        effect->SetSurface(this);
    }
    bool CapsChecked() const { return capsChecked_; }
};

// An effect with a chosen layout and program text, its buffers and handles open to the test.
class ProbeEffect : public ShaderEffect {
public:
    std::set<int> components;
    bool pixel = false;
    bool skinning = false;
    const DWORD* declaration = nullptr;
    const DWORD* skinDeclaration = nullptr;
    std::string program;  // a vertex program for Init; empty: no program
    int renders = 0;
    int inits = 0;

    bool UsesComponent(int component) override { return components.count(component) != 0; }
    bool UsesPS() override { return pixel; }
    bool SupportsSkinning() override { return skinning; }
    const DWORD* GetDecl() override { return declaration; }
    const DWORD* GetSkinDecl() override { return skinDeclaration; }
    float VertexFloat(int vertex) override { return 0.5f * (float)vertex; }
    bool Init() override {
        ++inits;
        if (!program.empty() && !CreateVS(0, program.c_str(), nullptr)) return false;
        return CreateBuffers();
    }
    void Render() override {
        ++renders;
        IDirect3DDevice8* device = Device();
        if (!device) return;
        if (vertexShaders_[0]) device->SetVertexShader(vertexShaders_[0]);
        DrawGeometry();
    }

    IDirect3DVertexBuffer8* VertexBuffer() const { return vertexBuffer_; }
    IDirect3DIndexBuffer8* IndexBuffer() const { return indexBuffer_; }
    uint32_t VertexSize() const { return vertexSize_; }
    uint32_t VertexCount() const { return vertexCount_; }
    uint32_t IndexCount() const { return indexCount_; }
    bool Skinned() const { return skinned_; }
    using ShaderEffect::SetSkinMatrices;
    using ShaderEffect::TangentBasis;
};

inline D3DXMATRIX Identity() {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// A 24-bit BMP of `width` pixels a row, `texels` given as 0xRRGGBB row by row from the top.
inline std::string Bmp2D(int width, const std::vector<uint32_t>& texels) {
    const int height = width > 0 ? (int)texels.size() / width : 0;
    const int row = (width * 3 + 3) & ~3;
    const uint32_t imageBytes = (uint32_t)(row * height);
    std::string b(54 + imageBytes, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, (uint32_t)b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)width);
    put32(22, (uint32_t)height);
    b[26] = 1;
    b[28] = 24;
    put32(34, imageBytes);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = texels[(size_t)y * width + x];
            const size_t at = 54 + (size_t)(height - 1 - y) * row + (size_t)x * 3;  // bottom row first
            b[at] = (char)(colour & 0xFF);
            b[at + 1] = (char)((colour >> 8) & 0xFF);
            b[at + 2] = (char)((colour >> 16) & 0xFF);
        }
    return b;
}

// A 24-bit BMP of width x `height` pixels, every row `colours` (0xRRGGBB) left to right.
inline std::string Bmp(const std::vector<uint32_t>& colours, int height = 1) {
    std::vector<uint32_t> texels;
    for (int y = 0; y < height; ++y) texels.insert(texels.end(), colours.begin(), colours.end());
    return Bmp2D((int)colours.size(), texels);
}

class ShaderTest : public devicetest::ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        if (session_) session_->Messages().clear();
    }

    Kox_DX8_PixelShaderSurface* NewSurface() {
        return New<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID);
    }
    // A surface made here: its type record is the plug-in's.
    template <class Surface = ProbeSurface>
    Surface* NewProbeSurface() {
        globalEngine = engine_;
        globalDllInstance = nullptr;
        auto* surface = new Surface();
        globalEngine = nullptr;
        surface->SetTypeRecord(MakeChannelType("DX8 ShaderSurface", KOX_DX8_PIXELSHADERSURFACE_GUID,
                                               KOX_DX8_SURFACE_GUID));
        owned_.push_back(surface);
        return surface;
    }
    ProbeEffect* UseProbe(ProbeSurface* surface, int number = 1) {
        auto* effect = new ProbeEffect();
        surface->UseEffect(effect, number);
        return effect;
    }
    Kox_DX8_ObjectDataChannel* NewMesh() { return New<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID); }
    Kox_DX8_Primitive* NewSphere() {
        auto* sphere = New<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID);
        if (sphere) sphere->SetPrimitiveType(PrimitiveSphere);
        return sphere;
    }
    Kox_DX8_Texture* NewTexture(const std::vector<uint32_t>& colours) { return NewTextureFrom(Bmp(colours)); }
    // A texture of an image file's bytes; `argb` forces A8R8G8B8.
    Kox_DX8_Texture* NewTextureFrom(std::string bytes, bool argb = false) {
        auto* texture = New<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID);
        if (texture) {
            texture->SetForceARGB(argb);
            EXPECT_TRUE(texture->LoadTextureFromMemoryAndCopyBuffer(bytes.data(), (int)bytes.size()));
        }
        return texture;
    }
    Kox_FloatChannel* NewFloat(float value) {
        auto* channel = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
        if (channel) channel->SetFloat(value);
        return channel;
    }
    Kox_VectorChannel* NewVector(const D3DXVECTOR3& value) {
        auto* channel = New<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID);
        if (channel) channel->SetVector(value);
        return channel;
    }
    Kox_MatrixChannel* NewMatrix(const D3DXMATRIX& m) {
        auto* channel = New<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID);
        if (channel) channel->SetMatrix(m);
        return channel;
    }
    // Three vertices of a small triangle in clip space.
    Kox_DX8_ObjectDataChannel* Triangle(float x = 0.0f) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        mesh->SetVertexCount(3);
        const D3DXVECTOR3 corners[3] = {{x - 0.2f, -0.2f, 0.5f}, {x, 0.2f, 0.5f}, {x + 0.2f, -0.2f, 0.5f}};
        for (int i = 0; i < 3; ++i) {
            mesh->SetVertexPosition(corners[i], i);
            mesh->SetVertexNormal(D3DXVECTOR3(0, 0, -1), i);
        }
        mesh->SetIndexCount(3);
        for (int i = 0; i < 3; ++i) mesh->SetIndex((DWORD)i, i);
        return mesh;
    }
    // A skinned mesh of `type` over `mesh`: bone b a translation by b along x, every one of three
    // vertices with `record`.
    template <class Skin>
    Skin* SkinOf(const GUID& type, Zor_Channel* mesh, int bones, const SkinVertexRecord& record, int influences) {
        Skin* skin = New<Skin>(type);
        EXPECT_EQ(skin->SetChild(mesh, 0, 0), 0);
        for (int b = 0; b < bones; ++b) {
            D3DXMATRIX m;
            D3DXMatrixTranslation(&m, (float)b, 0.0f, 0.0f);
            skin->SetChild(NewMatrix(m), -1, 1);
        }
        skin->SetSkinVertexCount(3);
        for (int i = 0; i < 3; ++i) skin->SetSkinVertex(record, i);
        skin->SetInfluenceCount(influences);
        return skin;
    }
    // The surface's "Shader Info" container, made and linked when missing.
    Zor_Channel* ShaderInfoOf(Zor_Channel* surface) {
        if (Zor_Channel* info = surface->GetChildFromLinkGuid(KOX_SHADERINFO_CHANNEL_GUID, 0)) return info;
        Zor_Channel* info = New<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID);
        EXPECT_EQ(surface->SetChild(info, 3, 3), 3);
        return info;
    }

    // A group of the engine for loading channels into.
    Zor_ChannelGroup* Group() {
        if (!group_) group_ = engine_->CreateNewGroup("Shaders", false, -1);
        return group_;
    }

    // World, view and projection on the device (and so in the device channel's matrices).
    void SetTransforms(const D3DXMATRIX& world, const D3DXMATRIX& view, const D3DXMATRIX& projection) {
        device_->SetTransform(D3DTS_WORLD, &world);
        device_->SetTransform(D3DTS_VIEW, &view);
        device_->SetTransform(D3DTS_PROJECTION, &projection);
        dg_->CalcFrustumPlanes();
    }
    // The camera at `eye` looking at the origin, a 45-degree lens on the back buffer's aspect.
    void LookAtOrigin(const D3DXVECTOR3& eye, const D3DXMATRIX& world) {
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DVIEWPORT8 viewport;
        device_->GetViewport(&viewport);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, (float)viewport.Width / (float)viewport.Height,
                                   0.5f, 100.0f);
        SetTransforms(world, view, projection);
    }

    // One frame cleared to `clear` with the surface drawn in it; the next tree count.
    tessark::platform::Frame Draw(Kox_DX8_SurfaceChannel* surface, D3DCOLOR clear = 0xFF000000) {
        return DrawFrame(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, [&] { surface->DrawSurface(); });
    }
};

}  // namespace shadertest
