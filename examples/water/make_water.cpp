// Makes the water demo's start group with the engine's own group writer: water over a cube
// map with particles falling into it, and a bump-reflect quad beside it, built from the
// installation's plug-ins by type and saved as a group file.
#include "water_scene.h"

#include "../common/SceneMaker.h"

#include <animation/Kox_DX8_ParticleObject.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_CubeTexture.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/Kox_FloatChannel.h>

#include <cmath>

namespace {

using namespace waterdemo;

D3DXMATRIX Place(float x, float y) {
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, kScale, kScale, kScale);
    D3DXMatrixTranslation(&translation, x, y, 0.0f);
    return scaling * translation;
}

using scenemaker::Picture;
using scenemaker::SceneBuilder;

Kox_FloatChannel* Value(SceneBuilder& b, const char* name, float v) {
    auto* c = b.Make<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID, name);
    if (c) c->SetFloat(v);
    return c;
}

// n x n quads over -1..1 in the y = 0 plane facing +y; u follows x, v follows z.
Kox_DX8_ObjectDataChannel* Grid(SceneBuilder& b, const char* name, int n) {
    auto* mesh = b.Make<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID, name);
    if (!mesh) return nullptr;
    const int side = n + 1;
    mesh->SetVertexCount(side * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float u = (float)i / (float)n, v = (float)j / (float)n;
            mesh->SetVertexPosition(D3DXVECTOR3(2 * u - 1, 0, 2 * v - 1), j * side + i);
            mesh->SetVertexNormal(D3DXVECTOR3(0, 1, 0), j * side + i);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(u, v), j * side + i);
        }
    mesh->SetIndexCount(6 * n * n);
    int at = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const DWORD a = (DWORD)(j * side + i), c = a + (DWORD)side + 1;
            for (DWORD index : {a, a + (DWORD)side, c, a, c, a + 1}) mesh->SetIndex(index, at++);
        }
    mesh->SetPolygonType(ObjectDataTriangleList);
    return mesh;
}

// A shader surface drawing `mesh` through effect `number`, its object standing at `object`.
Kox_DX8_PixelShaderSurface* ShaderObject(SceneBuilder& b, Zor_Channel* render, const char* name, float x,
                                         Zor_Channel* mesh, int number) {
    auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, name);
    auto* surface = b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Shader Surface");
    if (!object || !surface) return nullptr;
    b.Link(object, b.Matrix("Place", Place(x, 0.0f)), 0, 0);
    b.Link(object, surface, -1, 2);
    b.Link(surface, mesh, 0, 0);
    surface->SetShaderEffect(number);
    b.Link(render, object, -1, 1);
    return surface;
}

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group, bool emitter) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Water Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());

    // Almost straight down from above, through an orthographic lens.
    const float pitch = kPitchDegrees * 3.14159265f / 180.0f;
    D3DXMATRIX aim, at, lens;
    D3DXMatrixRotationX(&aim, pitch);
    D3DXMatrixTranslation(&at, 0.0f, std::sin(pitch), -std::cos(pitch));
    D3DXMatrixOrthoLH(&lens, kViewWidth, kView, 0.1f, 10.0f);
    b.Link(camera, b.Matrix("Eye", aim * at), 0, 0);
    b.Link(camera, b.Matrix("Lens", lens), 0, 10);
    b.Link(render, camera, 0, 0);

    auto* environment = Picture<Kox_DX8_CubeTexture>(b, KOX_DX8_CUBETEXTURE_GUID, "Environment", CubeStrip());

    // The water: still at 0.5 and free to move everywhere (alpha 0), drops of one grey.
    Kox_DX8_PixelShaderSurface* water = ShaderObject(b, render, "Water", kWaterX, Grid(b, "Water Grid", 16), 5);
    if (!water) return false;
    b.Link(water, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Still Water", Solid(kField, kField, 0x80, 0)), -1, 2);
    b.Link(water, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Drop", Solid(4, 4, 0x60, 0xFF)), -1, 2);
    b.Link(water, environment, -1, 2);
    auto* info = b.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info");
    b.Link(water, info, 3, 3);
    // Water speed (also the bump scale), wave speed, fall-off, bounce, splash.
    const char* names[5] = {"Water Speed", "Wave Speed", "Wave Fall Off", "Bounce Factor", "Splash Factor"};
    const float values[5] = {1.0f, 0.25f, 0.5f, 0.99f, 0.8f};
    for (int i = 0; i < 5; ++i) b.Link(info, Value(b, names[i], values[i]), -1, 0);

    // The bump-reflect quad: a flat bump map over the same cube.
    Kox_DX8_PixelShaderSurface* bump = ShaderObject(b, render, "Bump Quad", kBumpX, Grid(b, "Bump Grid", 1), 0);
    if (!bump) return false;
    b.Link(bump, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Flat Bump", Solid(4, 4, 0x80, 0xFF)), -1, 2);
    b.Link(bump, environment, -1, 2);

    if (emitter) {
        // Drops fall straight down from a 5 x 5 grid just above the water. The particles'
        // object stands a little further from the camera, so they move before the water steps.
        auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, "Rain");
        auto* surface = b.Make<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID, "Rain Surface");
        auto* particles = b.Make<Kox_DX8_ParticleObject>(KOX_DX8_PARTICLEOBJECT_GUID, "Rain Drops");
        auto* shape = b.Make<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID, "Rain Cloud");
        if (!b.Ok()) return false;
        shape->SetVertexCount(25);
        for (int k = 0; k < 25; ++k)
            shape->SetVertexPosition(D3DXVECTOR3(-0.8f + 0.4f * (float)(k % 5), 1.0f, -0.8f + 0.4f * (float)(k / 5)), k);
        b.Link(particles, shape, 0, 0);
        particles->SetVelocity(0.0f);
        particles->SetVelocityRandomize(0.0f);
        particles->SetDirection(D3DXVECTOR3(0.0f, -0.02f, 0.0f));
        particles->SetBirthRate(40.0f);
        particles->SetParticleLifeTime(1.0f);
        particles->SetParticleStartSize(0.0f);
        particles->SetParticleEndSize(0.0f);
        b.Link(surface, particles, 0, 0);
        b.Link(object, b.Matrix("Place", Place(kWaterX, -kScale)), 0, 0);
        b.Link(object, surface, -1, 2);
        b.Link(render, object, -1, 1);
        b.Link(info, particles, -1, 0);
    }
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    bool emitter = true;
    auto option = [&](const std::string& a) { return a == "--no-emitter" ? (emitter = false, true) : false; };
    return scenemaker::Main(argc, argv, "tessark-make-water", option,
                            [&](SceneBuilder& b, Zor_ChannelGroup* group) { return BuildScene(b, group, emitter); });
}
