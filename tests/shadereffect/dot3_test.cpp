// The dot3 bump effect: the tangents it builds for its own vertices, what its vertex program
// puts into tangent space, the textures and states of its stages, and a pixel of the light map
// read through its pixel program.
#include "EffectDrawFixture.h"

#include <values/Kox_DX8_IndexedMatrixChannel.h>

#include <d3dx8.h>

using namespace shadertest;

namespace {

constexpr int kDot3 = 6;

struct Vec3 {
    float x, y, z;
    bool operator==(const Vec3&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Vec3& v) { return o << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }

Vec3 Round(const float* f) {
    auto r = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : std::round(v * 1e4f) / 1e4f; };
    return {r(f[0]), r(f[1]), r(f[2])};
}

D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, &v);
    return n;
}

class Dot3Test : public EffectDrawTest {
protected:
    // Four corners and their texture coordinates, drawn as two triangles turned to the camera on
    // -z when the quad lies in the xy plane; `extra` indices follow.
    Kox_DX8_ObjectDataChannel* Quad(const D3DXVECTOR3 (&corners)[4], const D3DXVECTOR2 (&uv)[4],
                                    const D3DXVECTOR3& normal, const std::vector<DWORD>& extra = {},
                                    int extraVertices = 0) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        mesh->SetVertexCount(4 + extraVertices);
        for (int i = 0; i < 4 + extraVertices; ++i) {
            mesh->SetVertexPosition(i < 4 ? corners[i] : D3DXVECTOR3(0.1f * (float)i, 0.3f, 0.0f), i);
            mesh->SetVertexNormal(normal, i);
            mesh->SetVertexTUCoord(0, i < 4 ? uv[i] : D3DXVECTOR2(0.5f, 0.5f), i);
        }
        std::vector<DWORD> indices = {0, 3, 2, 0, 2, 1};
        indices.insert(indices.end(), extra.begin(), extra.end());
        mesh->SetIndexCount((int)indices.size());
        for (size_t i = 0; i < indices.size(); ++i) mesh->SetIndex(indices[i], (int)i);
        return mesh;
    }
    // The quad facing the camera: u along x, v down y.
    Kox_DX8_ObjectDataChannel* FacingQuad() {
        const D3DXVECTOR3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        const D3DXVECTOR2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        return Quad(corners, uv, D3DXVECTOR3(0, 0, -1));
    }
    // The effect's vertices after its tangent builder ran over buffers of the effect's layout.
    std::vector<float> BuiltVertices(ShaderEffect* effect, size_t stride, Kox_DX8_ObjectDataChannel* mesh) {
        std::vector<float> floats;
        EXPECT_TRUE(effect->CreateBuffers());
        IDirect3DVertexBuffer8* vertices = nullptr;
        IDirect3DIndexBuffer8* indices = nullptr;
        const UINT count = (UINT)mesh->GetVertexCount();
        EXPECT_EQ(device_->CreateVertexBuffer(count * (UINT)stride, 0, 0, D3DPOOL_MANAGED, &vertices), D3D_OK);
        EXPECT_EQ(device_->CreateIndexBuffer((UINT)mesh->GetIndexCount() * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                             &indices),
                  D3D_OK);
        if (vertices && indices) {
            EXPECT_EQ(effect->TangentBasis(vertices, indices), 0);
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(d3dt::ReadVertexBuffer(vertices, &bytes));
            floats.resize(bytes.size() / 4);
            std::memcpy(floats.data(), bytes.data(), floats.size() * 4);
        }
        if (vertices) vertices->Release();
        if (indices) indices->Release();
        return floats;
    }
    // The colour texture, the normal map and the light map at links 0, 1 and 2.
    void LinkTextures(Kox_DX8_PixelShaderSurface* surface, int count) {
        textures_.clear();
        for (int k = 0; k < count; ++k) {
            textures_.push_back(NewTexture({0xFFFFFF}));
            surface->SetChild(textures_.back(), -1, 2);
        }
    }
    std::vector<Kox_DX8_Texture*> textures_;
};

// S along u, T along v and S x T turned to the normal, in the plain and the skinned layout; a
// triangle naming a vertex the mesh does not have adds nothing, and a vertex used only where the
// texture coordinates do not change keeps zero tangents.
TEST_F(Dot3Test, TangentsFollowTheTextureCoordinates) {
    const D3DXVECTOR3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const D3DXVECTOR2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Row {
        const char* name;
        bool skinned;
        std::vector<DWORD> extra;
        int extraVertices;
    } rows[] = {
        {"flat quad", false, {}, 0},
        {"skinned", true, {}, 0},
        {"index out of range", false, {0, 1, 9, 700, 2, 3}, 0},
        {"skinned, index out of range", true, {4000, 4001, 4002}, 0},
        {"coordinates all equal", false, {4, 5, 6}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_ObjectDataChannel* mesh = Quad(corners, uv, D3DXVECTOR3(0, 1, 0), row.extra, row.extraVertices);
        Zor_Channel* child = mesh;
        if (row.skinned)
            child = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, mesh, 1, {{1, 0, 0}, 0}, 1);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDot3, child);
        const size_t stride = row.skinned ? 100 : 68;
        const std::vector<float> f = BuiltVertices(surface->GetCurrentShaderClass(), stride, mesh);
        ASSERT_EQ(f.size(), (4 + row.extraVertices) * stride / 4);
        for (int v = 0; v < 4 + row.extraVertices; ++v) {
            SCOPED_TRACE(v);
            const float* vertex = f.data() + v * stride / 4;
            const bool flat = v >= 4;
            const Vec3 zero{0, 0, 0};
            EXPECT_EQ(Round(vertex + 3), (Vec3{0, 1, 0})) << "normal";
            EXPECT_EQ(Round(vertex + 8), (flat ? zero : Vec3{1, 0, 0})) << "S";
            EXPECT_EQ(Round(vertex + 11), (flat ? zero : Vec3{0, 0, 1})) << "T";
            EXPECT_EQ(Round(vertex + 14), (flat ? zero : Vec3{0, 1, 0})) << "S x T";
        }
    }
}

// The light and the half-angle vector in each vertex's tangent space.
TEST_F(Dot3Test, VertexProgramPutsLightAndHalfVectorIntoTangentSpace) {
    struct Row {
        const char* name;
        bool info;
        float scale;
        D3DXVECTOR3 light;
    } rows[] = {
        {"defaults", false, 0.25f, {0, 0, -1}},
        {"scale and light", true, 0.6f, {0.3f, 0.4f, -1.0f}},
        {"no scale", true, 0.0f, {1.0f, 0.2f, -0.4f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_ObjectDataChannel* mesh = FacingQuad();
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDot3, mesh);
        if (row.info) Parameters(surface, {row.scale}, {row.light});
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        const CapturedDraw& draw = captured.draws[0];

        D3DXVECTOR4 light(row.light.x, row.light.y, row.light.z, 0.0f);
        D3DXVec4Normalize(&light, &light);
        const D3DXVECTOR3 l(light.x, light.y, light.z);
        EXPECT_EQ(draw.constants[6], light);
        EXPECT_EQ(draw.constants[7], D3DXVECTOR4(0, 0, 0, row.scale));
        EXPECT_EQ(draw.constants[1], D3DXVECTOR4(1, 1, 1, 1));
        EXPECT_EQ(draw.constants[18], D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0.5f));
        ExpectNear(draw.constants[8], D3DXVECTOR4(eye_.x, eye_.y, eye_.z, 0.0f), 1e-4f);

        // S, T and the normal of the quad in world space.
        const D3DXVECTOR3 alongU(1, 0, 0), alongV(0, -1, 0), facing(0, 0, -1);
        D3DXVECTOR3 s, t, n;
        D3DXVec3TransformNormal(&s, &alongU, &world_);
        D3DXVec3TransformNormal(&t, &alongV, &world_);
        D3DXVec3TransformNormal(&n, &facing, &world_);
        s = Normalised(s) * row.scale;
        t = Normalised(t) * row.scale;
        n = Normalised(n);
        const D3DXVECTOR3 lts = Normalised(D3DXVECTOR3(D3DXVec3Dot(&s, &l), D3DXVec3Dot(&t, &l), D3DXVec3Dot(&n, &l)));
        ASSERT_GE(draw.vertices.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            D3DXVECTOR3 p;
            const D3DXVECTOR3 local = mesh->GetVertexPosition((DWORD)i);
            D3DXVec3TransformCoord(&p, &local, &world_);
            const D3DXVECTOR3 h = Normalised(l + Normalised(eye_ - p));
            const tessark::sw::RasterVertex& v = draw.vertices[i];
            const D3DXVECTOR2 at = Screen(p);
            EXPECT_NEAR(v.x, at.x, 1e-2f);
            EXPECT_NEAR(v.y, at.y, 1e-2f);
            EXPECT_NEAR(v.tex[2][0], lts.x, 1e-4f);
            EXPECT_NEAR(v.tex[2][1], lts.y, 1e-4f);
            EXPECT_NEAR(v.tex[2][2], lts.z, 1e-4f);
            EXPECT_NEAR(v.tex[3][0], D3DXVec3Dot(&h, &s), 1e-4f);
            EXPECT_NEAR(v.tex[3][1], D3DXVec3Dot(&h, &t), 1e-4f);
            EXPECT_NEAR(v.tex[3][2], D3DXVec3Dot(&h, &n), 1e-4f);
            const D3DXVECTOR2 uv = mesh->GetVertexTUV(0, (DWORD)i);
            for (int stage : {0, 1}) {
                EXPECT_EQ(v.tex[stage][0], uv.x);
                EXPECT_EQ(v.tex[stage][1], uv.y);
            }
        }
    }
}

// On two bones: position, S, T and the normal blended, World out of the clip transform, the eye
// vector still from the unskinned position in world space.
TEST_F(Dot3Test, SkinnedVertexProgramBlendsTheBasisOverTwoBones) {
    D3DXMATRIX bones[2], turn;
    D3DXMatrixTranslation(&bones[0], 0.3f, 0.1f, 0.0f);
    D3DXMatrixRotationZ(&turn, 0.5f);
    D3DXMatrixTranslation(&bones[1], -0.2f, 0.4f, 0.2f);
    bones[1] = turn * bones[1];
    Kox_DX8_ObjectDataChannel* mesh = FacingQuad();
    auto* skin = SkinOf<Kox_DX8_IndexedMatrixChannel>(KOX_INDEXEDMATRIX_CHANNEL_GUID, mesh, 2,
                                                      {{0.25f, 0.0f, 0.0f}, 0x0100u}, 2);
    for (int b = 0; b < 2; ++b) kox::Input<Kox_MatrixChannel>(*skin, b)->SetMatrix(bones[b]);
    Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDot3, skin);
    const Captured captured = DrawCaptured(surface);
    ASSERT_EQ(captured.draws.size(), 1u);
    const std::vector<tessark::sw::RasterVertex>& v = captured.draws[0].vertices;
    ASSERT_GE(v.size(), 3u);

    D3DXVECTOR4 light4(0.0f, 0.0f, -1.0f, 0.0f);
    D3DXVec4Normalize(&light4, &light4);
    const D3DXVECTOR3 l(light4.x, light4.y, light4.z);
    auto blend = [&](const D3DXVECTOR3& x) {
        D3DXVECTOR3 a, b;
        D3DXVec3TransformNormal(&a, &x, &bones[0]);
        D3DXVec3TransformNormal(&b, &x, &bones[1]);
        return Normalised(a * 0.25f + b * 0.75f);
    };
    const D3DXVECTOR3 s = blend(D3DXVECTOR3(1, 0, 0)) * 0.25f, t = blend(D3DXVECTOR3(0, -1, 0)) * 0.25f;
    const D3DXVECTOR3 n = blend(D3DXVECTOR3(0, 0, -1));
    const D3DXVECTOR3 lts = Normalised(D3DXVECTOR3(D3DXVec3Dot(&s, &l), D3DXVec3Dot(&t, &l), D3DXVec3Dot(&n, &l)));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const D3DXVECTOR3 p = mesh->GetVertexPosition((DWORD)i);
        D3DXVECTOR3 on0, on1, inWorld;
        D3DXVec3TransformCoord(&on0, &p, &bones[0]);
        D3DXVec3TransformCoord(&on1, &p, &bones[1]);
        const D3DXVECTOR2 at = Screen(on0 * 0.25f + on1 * 0.75f);
        EXPECT_NEAR(v[i].x, at.x, 1e-2f);
        EXPECT_NEAR(v[i].y, at.y, 1e-2f);
        D3DXVec3TransformCoord(&inWorld, &p, &world_);
        const D3DXVECTOR3 h = Normalised(l + Normalised(eye_ - inWorld));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(v[i].tex[2][k], lts[k], 1e-4f) << k;
        EXPECT_NEAR(v[i].tex[3][0], D3DXVec3Dot(&h, &s), 1e-4f);
        EXPECT_NEAR(v[i].tex[3][1], D3DXVec3Dot(&h, &t), 1e-4f);
        EXPECT_NEAR(v[i].tex[3][2], D3DXVec3Dot(&h, &n), 1e-4f);
    }
}

// Links 0 and 1 on stages 0 and 1, stage 2 always cleared, link 2 on stage 3 (left alone without
// it); tiling on the first two stages, clamping on the others, no wrapping anywhere.
TEST_F(Dot3Test, StagesTakeTheTexturesAndAddressModes) {
    for (int count : {3, 2}) {
        SCOPED_TRACE(count);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDot3, FacingQuad());
        LinkTextures(surface, count);
        IDirect3DTexture8* before = nullptr;
        ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &before), D3D_OK);
        for (DWORD stage = 0; stage < 4; ++stage) {
            device_->SetTexture(stage, before);
            dg_->SetRenderState(D3DRS_WRAP0 + stage, D3DWRAP_U);
        }
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws.size(), 1u);
        const d3dt::StateSnapshot& state = captured.draws[0].state;
        EXPECT_EQ(state.texture[0], textures_[0]->GetTexture());
        EXPECT_EQ(state.texture[1], textures_[1]->GetTexture());
        EXPECT_EQ(state.texture[2], nullptr);
        EXPECT_EQ(state.texture[3], count > 2 ? textures_[2]->GetTexture() : before);
        for (DWORD stage = 0; stage < 4; ++stage) {
            SCOPED_TRACE(stage);
            const DWORD mode = stage < 2 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
            EXPECT_EQ(state.stageState[stage][D3DTSS_ADDRESSU], mode);
            EXPECT_EQ(state.stageState[stage][D3DTSS_ADDRESSV], mode);
            if (stage >= 2) {
                EXPECT_EQ(state.stageState[stage][D3DTSS_ADDRESSW], mode);
            }
            EXPECT_EQ(state.renderState[D3DRS_WRAP0 + stage], 0u);
        }
        EXPECT_EQ(state.pixelShader, surface->GetCurrentShaderClass()->GetPS(0));
        DWORD after = 1;
        device_->GetPixelShader(&after);
        EXPECT_EQ(after, 0u) << "switched off after the draw";
        for (DWORD stage = 0; stage < 4; ++stage) device_->SetTexture(stage, nullptr);
        before->Release();
    }
}

// Through the pixel program: the normal map's normal dotted with the light and the half-angle
// vector is where the light map is read, and its colour lights the white base.
TEST_F(Dot3Test, PixelReadsTheLightMapWhereTheConstantsPointIt) {
    const D3DXVECTOR3 eye(0.0f, 0.0f, -3.0f);
    LookAtOrigin(eye, Identity());
    Kox_DX8_PixelShaderSurface* surface = SphereSurface(kDot3, FacingQuad());
    surface->SetWorldMatrix(Identity());
    Parameters(surface, {0.25f}, {D3DXVECTOR3(1.0f, 0.0f, -0.3f)});
    // A normal tilted against the light, stored biased (0.5 is zero).
    const D3DXVECTOR3 normal(-0.6f, 0.0f, 0.8f);
    auto byte = [](float c) { return (uint32_t)std::lround((c * 0.5f + 0.5f) * 255.0f); };
    const uint32_t stored = byte(normal.x) << 16 | byte(normal.y) << 8 | byte(normal.z);
    // The light map: red counts u, green counts v, one step of 16 a texel, so that filtered it
    // reads 256 u and 256 v; no highlight.
    std::vector<uint32_t> lightMap;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) lightMap.push_back((uint32_t)(16 * x + 8) << 16 | (uint32_t)(16 * y + 8) << 8);
    Kox_DX8_Texture* light = NewTextureFrom(Bmp2D(16, lightMap), true);
    std::string black = Bmp2D(16, std::vector<uint32_t>(256, 0));
    ASSERT_TRUE(light->AddAlphaFromInternalBuffer(black.data(), (int)black.size()));
    surface->SetChild(NewTexture({0xFFFFFF}), -1, 2);
    surface->SetChild(NewTexture({stored}), -1, 2);
    surface->SetChild(light, -1, 2);

    const Captured captured = DrawCaptured(surface);
    ASSERT_EQ(captured.draws.size(), 1u) << surface->GetShaderErrorCode();
    // The middle of the quad lies on the diagonal from corner 0 to corner 2.
    const std::vector<tessark::sw::RasterVertex>& v = captured.draws[0].vertices;
    ASSERT_GE(v.size(), 4u);
    const D3DXVECTOR3 n(2.0f * byte(normal.x) / 255.0f - 1.0f, 2.0f * byte(normal.y) / 255.0f - 1.0f,
                        2.0f * byte(normal.z) / 255.0f - 1.0f);
    float u = 0.0f, w = 0.0f;
    for (int k = 0; k < 3; ++k) {
        u += n[k] * 0.5f * (v[0].tex[2][k] + v[2].tex[2][k]);
        w += n[k] * 0.5f * (v[0].tex[3][k] + v[2].tex[3][k]);
    }
    ASSERT_GT(u, 0.1f);
    ASSERT_LT(u, 0.9f);
    ASSERT_GT(w, 0.1f);
    ASSERT_LT(w, 0.9f);
    const tessark::platform::Frame frame = Draw(surface);
    const uint32_t pixel = Pixel(frame, frame.width / 2, frame.height / 2);
    EXPECT_NEAR((double)((pixel >> 16) & 0xFF), 256.0 * u, 2.0) << u;
    EXPECT_NEAR((double)((pixel >> 8) & 0xFF), 256.0 * w, 2.0) << w;
    EXPECT_EQ(pixel & 0xFF, 0u);
}

}  // namespace
