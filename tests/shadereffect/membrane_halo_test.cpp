// The membrane and halo effects on a moved and turned sphere: what their programs write per
// vertex against the same values computed here, and the parameters they take.
#include "ShaderFixture.h"

#include <cmath>

#include "src/test_hooks.h"

using namespace shadertest;

namespace {

struct Captured {
    std::vector<tessark::sw::RasterVertex> vertices;
    size_t draws = 0;
};

void Capture(void* user, tessark::sw::Primitive, const tessark::sw::RasterVertex* vertices, size_t count, const uint32_t*,
             size_t) {
    auto* c = static_cast<Captured*>(user);
    c->vertices.assign(vertices, vertices + count);
    ++c->draws;
}

class EffectDrawTest : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        D3DXMATRIX turn, move;
        D3DXMatrixRotationYawPitchRoll(&turn, 0.7f, 0.3f, 0.2f);
        D3DXMatrixTranslation(&move, 0.6f, -0.4f, 0.5f);
        world_ = turn * move;
        eye_ = D3DXVECTOR3(0.5f, 1.0f, -6.0f);
        LookAtOrigin(eye_, world_);
    }
    Kox_DX8_PixelShaderSurface* SphereSurface(int effect) {
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        sphere_ = NewSphere();
        EXPECT_EQ(surface->SetChild(sphere_, 0, 0), 0);
        surface->SetShaderEffect(effect);
        surface->SetWorldMatrix(world_);
        return surface;
    }
    // Draws with the vertex stage's output captured.
    Captured DrawCaptured(Kox_DX8_PixelShaderSurface* surface) {
        Captured captured;
        d3dt::SetDrawHook(device_, &Capture, &captured);
        Draw(surface);
        d3dt::SetDrawHook(device_, nullptr, nullptr);
        return captured;
    }
    // World position and normal of sphere vertex i.
    void WorldVertex(int i, D3DXVECTOR3* position, D3DXVECTOR3* normal) {
        const D3DXVECTOR3 p = sphere_->GetVertexPosition((DWORD)i), n = sphere_->GetVertexNormals((DWORD)i);
        D3DXVec3TransformCoord(position, &p, &world_);
        D3DXVec3TransformNormal(normal, &n, &world_);
        D3DXVec3Normalize(normal, normal);
    }
    float FacingRatio(const D3DXVECTOR3& position, const D3DXVECTOR3& normal) {
        D3DXVECTOR3 toEye = eye_ - position;
        D3DXVec3Normalize(&toEye, &toEye);
        return D3DXVec3Dot(&normal, &toEye);
    }
    // Where a world position lands on the back buffer.
    D3DXVECTOR2 Screen(const D3DXVECTOR3& world) {
        D3DXMATRIX view, projection;
        device_->GetTransform(D3DTS_VIEW, &view);
        device_->GetTransform(D3DTS_PROJECTION, &projection);
        D3DXMATRIX clip = view * projection;
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &world, &clip);
        D3DVIEWPORT8 viewport;
        device_->GetViewport(&viewport);
        return D3DXVECTOR2((c.x / c.w + 1.0f) * 0.5f * viewport.Width, (1.0f - c.y / c.w) * 0.5f * viewport.Height);
    }
    D3DXVECTOR4 Constant(DWORD reg) {
        D3DXVECTOR4 v(0, 0, 0, 0);
        device_->GetVertexShaderConstant(reg, &v, 1);
        return v;
    }

    D3DXMATRIX world_;
    D3DXVECTOR3 eye_;
    Kox_DX8_Primitive* sphere_ = nullptr;
};

TEST_F(EffectDrawTest, MembraneWritesTheFacingRatioOfTheMovedSphere) {
    Kox_DX8_PixelShaderSurface* surface = SphereSurface(1);
    surface->SetChild(NewTexture({0xFF0000, 0x0000FF}), -1, 2);
    // A value left in c20 by an earlier draw must not shift the ratio.
    const float leftOver[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    device_->SetVertexShaderConstant(20, leftOver, 1);
    const Captured captured = DrawCaptured(surface);
    ASSERT_EQ(captured.draws, 1u);
    const int n = sphere_->GetVertexCount();
    ASSERT_GT(n, 20);
    ASSERT_GE(captured.vertices.size(), (size_t)n);
    for (int i = 0; i < n; ++i) {
        D3DXVECTOR3 p, normal;
        WorldVertex(i, &p, &normal);
        const D3DXVECTOR2 at = Screen(p);
        ASSERT_NEAR(captured.vertices[i].x, at.x, 1e-2f) << i;
        ASSERT_NEAR(captured.vertices[i].y, at.y, 1e-2f) << i;
        EXPECT_NEAR(captured.vertices[i].tex[0][0], FacingRatio(p, normal), 1e-4f) << i;
    }
    EXPECT_EQ(Constant(20), D3DXVECTOR4(0, 0, 0, 0));
    EXPECT_STREQ(surface->GetShaderErrorCode(), "Succes");
}

TEST_F(EffectDrawTest, HaloPushesTheSphereOutAndTakesItsParameters) {
    struct Row {
        const char* name;
        bool info, value, vector;
        float distance;
        D3DXVECTOR3 colour;
    } rows[] = {
        {"no shader info", false, false, false, 0.5f, {0.9f, 0.9f, 0.9f}},
        {"vector only", true, false, true, 0.5f, {1.0f, 0.8f, 0.1f}},
        {"value and vector", true, true, true, 0.25f, {1.0f, 0.8f, 0.1f}},
        {"in place", true, true, false, 0.0f, {0.9f, 0.9f, 0.9f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Kox_DX8_PixelShaderSurface* surface = SphereSurface(3);
        if (row.info) {
            Zor_Channel* info = ShaderInfoOf(surface);
            if (row.vector) info->SetChild(NewVector(row.colour), -1, 0);
            if (row.value) info->SetChild(NewFloat(row.distance), -1, 0);
        }
        const Captured captured = DrawCaptured(surface);
        ASSERT_EQ(captured.draws, 1u);
        EXPECT_EQ(Constant(15), D3DXVECTOR4(row.distance, 0, 0, 0));
        EXPECT_EQ(Constant(16), D3DXVECTOR4(row.colour.x, row.colour.y, row.colour.z, 0));
        const int n = sphere_->GetVertexCount();
        ASSERT_GE(captured.vertices.size(), (size_t)n);
        for (int i = 0; i < n; ++i) {
            D3DXVECTOR3 p, normal;
            const D3DXVECTOR3 local = sphere_->GetVertexPosition((DWORD)i) +
                                      sphere_->GetVertexNormals((DWORD)i) * row.distance;
            WorldVertex(i, &p, &normal);
            D3DXVec3TransformCoord(&p, &local, &world_);
            const D3DXVECTOR2 at = Screen(p);
            const tessark::sw::RasterVertex& v = captured.vertices[i];
            ASSERT_NEAR(v.x, at.x, 1e-2f) << i;
            ASSERT_NEAR(v.y, at.y, 1e-2f) << i;
            EXPECT_NEAR(v.diffuse[0], row.colour.x, 1e-6f);
            EXPECT_NEAR(v.diffuse[1], row.colour.y, 1e-6f);
            const float ratio = FacingRatio(p, normal);
            EXPECT_NEAR(v.diffuse[3], ratio < 0 ? 0.0f : ratio, 1e-4f) << i;
        }
    }
}

TEST_F(EffectDrawTest, DescriptionsAreTheEditorTexts) {
    Kox_DX8_PixelShaderSurface* membrane = SphereSurface(1);
    EXPECT_STREQ(membrane->GetShaderDesctiption(),
                 "Creates a membrane effect.\n\nIt needs the following children:\n1) DX8 ObjectData - Object data "
                 "to use\n2) DX8 Texture - Gradient map for the membrane\n\nThis effect does not use the shader "
                 "info channel.");
    Kox_DX8_PixelShaderSurface* halo = SphereSurface(3);
    EXPECT_STREQ(halo->GetShaderDesctiption(),
                 "Shader needs to have linked:\n1) DX8 ObjectData - Object data to use\n\nThis shader needs the "
                 "following channels linked to the Shader Info channel:\n\n1) Value - Halo effect distance\n2) "
                 "Value Vector - Color\n\nYou are able to use textures");
}

}  // namespace
