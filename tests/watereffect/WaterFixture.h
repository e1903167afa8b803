// Water scenes for the tests: a flat grid, mask and drop textures, a water surface wired to
// them, and a frame loop under a fake clock.
#pragma once

#include "ShaderFixture.h"

#include "../../examples/water/water_scene.h"

#include "../../plugins/shadereffect/WaterEffect.h"
#include "../../plugins/shadereffect/WaterSimulation.h"

#include <animation/Kox_DX8_ParticleObject.h>

#include <cstdio>

namespace watertest {

using namespace shadertest;

using waterdemo::Tga;

// Grey `level` everywhere; alpha 0 lets the water move everywhere.
inline std::string Still(int width, int height, int level = 0x80, int alpha = 0) {
    return waterdemo::Solid(width, height, level, alpha);
}

inline const char* Hex(const void* p) {
    static char text[32];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

class WaterTest : public ShaderTest {
protected:
    void SetUp() override {
        clock_ = std::make_unique<devicetest::Clock>(1000);
        ShaderTest::SetUp();
    }
    void TearDown() override {
        ShaderTest::TearDown();
        clock_.reset();
    }

    Kox_DX8_Texture* TextureFrom(const std::string& bytes) {
        auto* t = New<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID);
        if (t) {
            EXPECT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer((char*)bytes.data(), (int)bytes.size()));
        }
        return t;
    }

    // n x n quads over -1..1 in the y = 0 plane, facing +y; u follows x, v follows z.
    Kox_DX8_ObjectDataChannel* Grid(int n) {
        Kox_DX8_ObjectDataChannel* mesh = NewMesh();
        const int side = n + 1;
        mesh->SetVertexCount(side * side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) {
                const int k = j * side + i;
                const float u = (float)i / n, v = (float)j / n;
                mesh->SetVertexPosition(D3DXVECTOR3(2 * u - 1, 0, 2 * v - 1), k);
                mesh->SetVertexNormal(D3DXVECTOR3(0, 1, 0), k);
                mesh->SetVertexTUCoord(0, D3DXVECTOR2(u, v), k);
            }
        mesh->SetIndexCount(6 * n * n);
        int at = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const DWORD a = j * side + i, b = a + side, c = b + 1, d = a + 1;
                for (DWORD index : {a, b, c, a, c, d}) mesh->SetIndex(index, at++);
            }
        mesh->SetPolygonType(ObjectDataTriangleList);
        return mesh;
    }

    // A water surface over `mesh` with the textures given (NULL ones left out at the end).
    Kox_DX8_PixelShaderSurface* Water(Zor_Channel* mesh, Kox_DX8_Texture* mask, Kox_DX8_Texture* drop = nullptr,
                                      Kox_DX8_Texture* environment = nullptr) {
        Kox_DX8_PixelShaderSurface* surface = NewSurface();
        if (mesh) {
            EXPECT_EQ(surface->SetChild(mesh, 0, 0), 0);
        }
        for (Kox_DX8_Texture* t : {mask, drop, environment})
            if (t) surface->SetChild(t, -1, 2);
        surface->SetShaderEffect(5);
        return surface;
    }
    static WaterEffect* EffectOf(Kox_DX8_PixelShaderSurface* surface) {
        return static_cast<WaterEffect*>(surface->GetCurrentShaderClass());
    }
    static WaterSimulation* SimulationOf(Kox_DX8_PixelShaderSurface* surface) {
        return EffectOf(surface)->GetSimulation();
    }

    // A frame `ms` after the previous one; a transparent surface draws in the transparent pass.
    tessark::platform::Frame Frame(Kox_DX8_SurfaceChannel* surface, DWORD ms = 25, D3DCOLOR clear = 0xFF000000) {
        tick_ += ms;
        clock_->SetTick(tick_);
        if (!surface->GetTransparentSurface()) return Draw(surface, clear);
        return DrawFrame(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, [&] { surface->DrawTransparentSurface(); });
    }

    D3DXVECTOR4 VertexConstant(DWORD reg) {
        D3DXVECTOR4 v(0, 0, 0, 0);
        EXPECT_EQ(device_->GetVertexShaderConstant(reg, &v, 1), D3D_OK);
        return v;
    }
    D3DXVECTOR4 PixelConstant(DWORD reg) {
        D3DXVECTOR4 v(0, 0, 0, 0);
        EXPECT_EQ(device_->GetPixelShaderConstant(reg, &v, 1), D3D_OK);
        return v;
    }
    // The red channel of a texture level, row by row.
    std::vector<int> Red(IDirect3DTexture8* texture) {
        tessark::platform::Frame f;
        EXPECT_TRUE(texture && d3dt::ReadTextureLevel(texture, 0, &f));
        std::vector<int> out;
        for (uint32_t p : f.pixels) out.push_back((int)((p >> 16) & 0xFF));
        return out;
    }

    std::unique_ptr<devicetest::Clock> clock_;
    DWORD tick_ = 1000;
};

}  // namespace watertest
