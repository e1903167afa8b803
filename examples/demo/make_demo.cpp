// Makes the demo project's start group with the engine's own group writer: a lit scene of three
// turning shapes, built from the installation's plug-ins by type and saved as a group file.
#include "../common/SceneMaker.h"

#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>

namespace {

using scenemaker::SceneBuilder;

constexpr GUID kDemoSpinGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF3}};

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Demo Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    auto* light = b.Make<Kox_DX8_LightInstanceChannel>(KOX_DX8_LIGHTINSTANCE_GUID, "Light");
    auto* spin = b.Make<Kox_MatrixChannel>(kDemoSpinGuid, "Spin");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());

    b.Link(camera, b.Matrix("Eye", Translation(0.0f, 0.0f, -7.0f)), 0, 0);
    b.Link(render, camera, 0, 0);

    // A white key light from the upper left, a little cool ambient.
    D3DXMATRIX aim;
    D3DXMatrixRotationYawPitchRoll(&aim, 0.45f, 0.55f, 0.0f);
    b.Link(light, b.Matrix("Light Aim", aim), 0, 0);
    light->SetVectorValue(1, D3DXVECTOR3(1.0f, 0.97f, 0.9f));
    light->SetVectorValue(9, D3DXVECTOR3(0.18f, 0.2f, 0.26f));
    light->SetVectorValue(8, D3DXVECTOR3(0.6f, 0.6f, 0.6f));
    b.Link(render, light, -1, 2);

    struct Shape {
        const char* name;
        int type;
        float x;
        float r, g, bl;
    } shapes[] = {
        {"Sphere", PrimitiveSphere, -2.4f, 0.95f, 0.35f, 0.2f},
        {"Torus", PrimitiveTorus, 0.0f, 0.25f, 0.75f, 0.35f},
        {"Box", PrimitiveBox, 2.4f, 0.3f, 0.5f, 0.95f},
    };
    for (const Shape& s : shapes) {
        auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, s.name);
        auto* surface = b.Make<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID, "Surface");
        auto* mesh = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Shape");
        if (!b.Ok()) return false;
        mesh->SetPrimitiveType(s.type);
        // Turn in place, then stand at the shape's spot.
        b.Link(object, b.Matrix("Place", Translation(s.x, 0.0f, 0.0f)), 0, 0);
        b.Link(object, spin, 0, 1);
        b.Link(object, surface, -1, 2);
        b.Link(surface, mesh, 0, 0);
        const float material[17] = {s.r, s.g, s.bl, 1.0f,                // diffuse
                                    s.r * 0.6f, s.g * 0.6f, s.bl * 0.6f, 1.0f,  // ambient
                                    0.5f, 0.5f, 0.5f, 1.0f,              // specular
                                    0.0f, 0.0f, 0.0f, 0.0f,              // emissive
                                    12.0f};
        for (int i = 0; i < 17; ++i) surface->SetMaterialValue(material[i], i);
        b.Link(render, object, -1, 1);
    }
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-demo", nullptr, BuildScene); }
