// Effects drawn on a sphere moved and turned in front of the camera, with the vertex stage's
// output captured draw by draw together with the vertex constants and the device states each
// draw saw, and the world-to-screen mapping to compare what the programs wrote against.
#pragma once

#include "ShaderFixture.h"

#include "src/test_hooks.h"

#include <cmath>

namespace shadertest {

struct CapturedDraw {
    std::vector<tessark::sw::RasterVertex> vertices;
    D3DXVECTOR4 constants[96];
    d3dt::StateSnapshot state;

    DWORD RenderState(D3DRENDERSTATETYPE s) const { return state.renderState[s]; }
};

struct Captured {
    IDirect3DDevice8* device = nullptr;
    std::vector<CapturedDraw> draws;
};

inline void ExpectNear(const D3DXVECTOR4& actual, const D3DXVECTOR4& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

inline void CaptureDraw(void* user, tessark::sw::Primitive, const tessark::sw::RasterVertex* vertices, size_t count,
                        const uint32_t*, size_t) {
    auto* c = static_cast<Captured*>(user);
    CapturedDraw& draw = c->draws.emplace_back();
    draw.vertices.assign(vertices, vertices + count);
    c->device->GetVertexShaderConstant(0, draw.constants, 96);
    d3dt::GetStateSnapshot(c->device, &draw.state);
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
    // A surface drawing a sphere (or `mesh`) through `effect`.
    Kox_DX8_PixelShaderSurface* SphereSurface(int effect, Zor_Channel* mesh = nullptr) {
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        sphere_ = NewSphere();
        EXPECT_EQ(surface->SetChild(mesh ? mesh : sphere_, 0, 0), 0);
        surface->SetShaderEffect(effect);
        surface->SetWorldMatrix(world_);
        return surface;
    }
    // Value k and Value Vector k of the surface's shader info, in order.
    void Parameters(Kox_DX8_PixelShaderSurface* surface, const std::vector<float>& values,
                    const std::vector<D3DXVECTOR3>& vectors) {
        Zor_Channel* info = ShaderInfoOf(surface);
        for (float v : values) info->SetChild(NewFloat(v), -1, 0);
        for (const D3DXVECTOR3& v : vectors) info->SetChild(NewVector(v), -1, 0);
    }
    // Draws with the vertex stage's output captured.
    Captured DrawCaptured(Kox_DX8_SurfaceChannel* surface) {
        Captured captured;
        captured.device = device_;
        d3dt::SetDrawHook(device_, &CaptureDraw, &captured);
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

}  // namespace shadertest
