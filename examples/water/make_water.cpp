// Makes the water demo's start group with the engine's own group writer: water over a cube
// map with particles falling into it, and a bump-reflect quad beside it, built from the
// installation's plug-ins by type and saved as a group file.
#include "water_scene.h"

#include <ChannelType.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <animation/Kox_DX8_ParticleObject.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_CubeTexture.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace waterdemo;

int BoxToStderr(void*, HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "tessark-make-water: %s: %s\n", caption ? caption : "", text ? text : "");
    return IDNO;
}

D3DXMATRIX Place(float x, float y) {
    D3DXMATRIX scaling, translation;
    D3DXMatrixScaling(&scaling, kScale, kScale, kScale);
    D3DXMatrixTranslation(&translation, x, y, 0.0f);
    return scaling * translation;
}

class SceneBuilder {
public:
    SceneBuilder(EngineInterface* engine, Zor_ChannelGroup* group) : engine_(engine), group_(group) {}

    template <class T>
    T* Make(const GUID& type, const char* name) {
        Zor_Channel* c = engine_->InitChannelFromType(type, nullptr, false);
        if (!c) {
            std::fprintf(stderr, "tessark-make-water: no channel of the type for \"%s\"\n", name);
            ok_ = false;
            return nullptr;
        }
        c->SetChannelName(name);
        group_->AddChannel(c);
        return static_cast<T*>(c);
    }
    Kox_MatrixChannel* Matrix(const char* name, const D3DXMATRIX& m) {
        auto* c = Make<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID, name);
        if (c) c->SetMatrix(m);
        return c;
    }
    Kox_FloatChannel* Value(const char* name, float v) {
        auto* c = Make<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID, name);
        if (c) c->SetFloat(v);
        return c;
    }
    // The image bytes are kept with the channel; it builds its texture when first drawn.
    template <class T>
    T* Picture(const GUID& type, const char* name, const std::string& bytes) {
        auto* t = Make<T>(type, name);
        if (t) t->LoadTextureFromMemoryAndCopyBuffer(const_cast<char*>(bytes.data()), (int)bytes.size());
        if (t && t->GetBufferSize() != (int)bytes.size()) ok_ = false;
        return t;
    }
    // n x n quads over -1..1 in the y = 0 plane facing +y; u follows x, v follows z.
    Kox_DX8_ObjectDataChannel* Grid(const char* name, int n) {
        auto* mesh = Make<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID, name);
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
                const DWORD a = (DWORD)(j * side + i), b = a + (DWORD)side, c = b + 1, d = a + 1;
                for (DWORD index : {a, b, c, a, c, d}) mesh->SetIndex(index, at++);
            }
        mesh->SetPolygonType(ObjectDataTriangleList);
        return mesh;
    }
    void Link(Zor_Channel* parent, Zor_Channel* child, int target, int position) {
        if (!parent || !child || parent->SetChild(child, target, position) < 0) ok_ = false;
    }
    bool Ok() const { return ok_; }

private:
    EngineInterface* engine_;
    Zor_ChannelGroup* group_;
    bool ok_ = true;
};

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

bool BuildScene(EngineInterface* engine, Zor_ChannelGroup* group, bool emitter) {
    SceneBuilder b(engine, group);
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Water Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());

    // Almost straight down from above, through an orthographic lens.
    const float pitch = kPitchDegrees * 3.14159265f / 180.0f;
    D3DXMATRIX aim, at, lens;
    D3DXMatrixRotationX(&aim, pitch);
    D3DXMatrixTranslation(&at, 0.0f, std::sin(pitch), -std::cos(pitch));
    D3DXMatrixOrthoLH(&lens, kView, kView, 0.1f, 10.0f);
    b.Link(camera, b.Matrix("Eye", aim * at), 0, 0);
    b.Link(camera, b.Matrix("Lens", lens), 0, 10);
    b.Link(render, camera, 0, 0);

    auto* environment = b.Picture<Kox_DX8_CubeTexture>(KOX_DX8_CUBETEXTURE_GUID, "Environment", CubeStrip());

    // The water: still at 0.5 and free to move everywhere (alpha 0), drops of one grey.
    Kox_DX8_PixelShaderSurface* water = ShaderObject(b, render, "Water", kWaterX, b.Grid("Water Grid", 16), 5);
    if (!water) return false;
    b.Link(water, b.Picture<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID, "Still Water", Solid(kField, kField, 0x80, 0)), -1, 2);
    b.Link(water, b.Picture<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID, "Drop", Solid(4, 4, 0x60, 0xFF)), -1, 2);
    b.Link(water, environment, -1, 2);
    auto* info = b.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info");
    b.Link(water, info, 3, 3);
    // Water speed (also the bump scale), wave speed, fall-off, bounce, splash.
    const char* names[5] = {"Water Speed", "Wave Speed", "Wave Fall Off", "Bounce Factor", "Splash Factor"};
    const float values[5] = {1.0f, 0.25f, 0.5f, 0.99f, 0.8f};
    for (int i = 0; i < 5; ++i) b.Link(info, b.Value(names[i], values[i]), -1, 0);

    // The bump-reflect quad: a flat bump map over the same cube.
    Kox_DX8_PixelShaderSurface* bump = ShaderObject(b, render, "Bump Quad", kBumpX, b.Grid("Bump Grid", 1), 0);
    if (!bump) return false;
    b.Link(bump, b.Picture<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID, "Flat Bump", Solid(4, 4, 0x80, 0xFF)), -1, 2);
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
    std::string installDir, out;
    bool emitter = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--install-dir" && i + 1 < argc) installDir = argv[++i];
        else if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--no-emitter") emitter = false;
    }
    if (installDir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: tessark-make-water --install-dir DIR --out FILE.cgr [--no-emitter]\n");
        return 2;
    }
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetMessageBoxHandler(&BoxToStderr, nullptr);
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey("Software\\Tessark\\WaterDemo");
    char className[] = "tessark-make-water";
    if (!control->InitEngine(nullptr, className, nullptr)) {
        delete control;
        std::fprintf(stderr, "tessark-make-water: the engine could not be started on %s\n", installDir.c_str());
        return 1;
    }
    EngineInterface* engine = control->GetEngineInterface();
    int status = 0;
    {
        Zor_ChannelGroup group(engine);
        if (!BuildScene(engine, &group, emitter)) {
            std::fprintf(stderr, "tessark-make-water: the scene could not be built\n");
            status = 1;
        } else if (!group.SaveChannelGroup(out.c_str())) {
            std::fprintf(stderr, "tessark-make-water: could not write %s\n", out.c_str());
            status = 1;
        }
    }
    delete control;
    return status;
}
