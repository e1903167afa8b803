// Makes the demo project's start group with the engine's own group writer: a lit scene of three
// turning shapes, a panel above them showing the same shapes seen from straight above (a render
// texture drawn by a second render channel with a top-down camera) and a caption in screen text,
// built from the installation's plug-ins by type and saved as a group file.
#include "../common/SceneMaker.h"

#include <animation/Kox_DX8_MotionChannel.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_RenderTexture.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_TextOutChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_VectorChannel.h>

#include <vector>

namespace {

using scenemaker::SceneBuilder;

constexpr GUID kDemoSpinGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xF3}};

// Positions of the depth sort: its own, then the frame positions of every render channel.
constexpr int kObjects = 1, kLights = 2, kBeforeScene = 4, kOverlays = 5;

D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

Kox_VectorChannel* Vector(SceneBuilder& b, const char* name, float x, float y, float z) {
    auto* c = b.Make<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID, name);
    if (c) c->SetVector(D3DXVECTOR3(x, y, z));
    return c;
}

// The view from above: a second scene of the same shapes and light, drawn into a render texture
// before the main scene by a camera looking straight down, and the panel showing it above the
// shapes and behind them, unlit so that the picture shows as it was drawn. The picture is drawn
// with the device's 4:3 lens, so the panel is 4:3 too; the camera is high enough to see the whole
// row of shapes, and the panel is clamped so that no texel of the opposite edge shows along one.
bool BuildTopView(SceneBuilder& b, Kox_DX8_DepthSortRender* render, Zor_Channel* light,
                  const std::vector<Zor_Channel*>& shapes) {
    auto* topRender = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Top View Render");
    auto* topCamera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Top Camera");
    auto* topEye = b.Make<Kox_DX8_MotionChannel>(KOX_DX8_MOTION_GUID, "Top Camera Placement");
    auto* topView = b.Make<Kox_DX8_RenderTexture>(KOX_DX8_RENDERTEXTURE_GUID, "Top View");
    auto* panel = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, "Top View Panel");
    auto* panelSurface = b.Make<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID, "Panel Surface");
    auto* quad = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Panel");
    if (!b.Ok()) return false;
    b.Link(topEye, Vector(b, "Top Eye", 0.0f, 9.0f, 0.0f), 0, Kox_DX8_MotionChannel::positionLink);
    b.Link(topEye, b.Matrix("Top Target", Translation(0.0f, 0.0f, 0.0f)), 0, Kox_DX8_MotionChannel::lookAtLink);
    b.Link(topCamera, topEye, 0, 0);
    b.Link(topRender, topCamera, 0, 0);
    b.Link(topRender, light, -1, kLights);
    for (Zor_Channel* shape : shapes) b.Link(topRender, shape, -1, kObjects);
    b.Link(topView, topRender, -1, 0);
    b.Link(render, topView, -1, kBeforeScene);

    quad->SetPrimitiveType(PrimitiveQuad);
    D3DXMATRIX place, size;
    D3DXMatrixScaling(&size, 2.4f, 1.8f, 1.0f);
    const D3DXMATRIX at = Translation(0.0f, 2.55f, 2.0f);
    D3DXMatrixMultiply(&place, &size, &at);
    b.Link(panel, b.Matrix("Panel Place", place), 0, 0);
    b.Link(panel, panelSurface, -1, 2);
    b.Link(panelSurface, quad, 0, 0);
    b.Link(panelSurface, topView, -1, 2);
    panelSurface->SetNoLightsForPreLight(true);
    panelSurface->SetTillingMode(D3DTADDRESS_CLAMP, 0);
    b.Link(render, panel, -1, kObjects);
    return b.Ok();
}

// A caption in screen text, drawn inside the scene after the objects.
bool BuildCaption(SceneBuilder& b, Kox_DX8_DepthSortRender* render) {
    auto* caption = b.Make<Kox_DX8_TextOutChannel>(KOX_DX8_TEXTOUT_GUID, "Caption");
    auto* words = b.Make<Kox_TextChannel>(KOX_TEXT_CHANNEL_GUID, "Caption Text");
    if (!b.Ok()) return false;
    words->SetText("Tessark demo: the shapes, and above them the view from straight above");
    caption->SetFontSize(12);
    b.Link(caption, Vector(b, "Caption Place", 10.0f, 8.0f, 0.0f), 0, 0);
    b.Link(caption, words, 0, 1);
    b.Link(caption, Vector(b, "Caption Colour", 1.0f, 1.0f, 1.0f), 0, 2);
    b.Link(render, caption, -1, kOverlays);
    return b.Ok();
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
    b.Link(render, light, -1, kLights);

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
    std::vector<Zor_Channel*> objects;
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
        b.Link(render, object, -1, kObjects);
        objects.push_back(object);
    }
    return b.Ok() && BuildTopView(b, render, light, objects) && BuildCaption(b, render);
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-demo", nullptr, BuildScene); }
