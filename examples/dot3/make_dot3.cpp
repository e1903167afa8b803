// Makes the dot3 demo's start group with the engine's own group writer: a stone quad bumped by
// a normal map and lit through a light map by the dot3 effect.
#include "Dot3Scene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>

namespace {

using namespace dot3scene;
using scenemaker::SceneBuilder;

// The quad facing the camera on -z: u along x, v down y, as two triangles turned to the camera.
Kox_DX8_ObjectDataChannel* Quad(SceneBuilder& b) {
    auto* mesh = b.Make<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID, "Quad");
    if (!mesh) return nullptr;
    const D3DXVECTOR3 corners[4] = {{-kHalf, -kHalf, 0}, {kHalf, -kHalf, 0}, {kHalf, kHalf, 0}, {-kHalf, kHalf, 0}};
    const D3DXVECTOR2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    mesh->SetVertexCount(4);
    for (int i = 0; i < 4; ++i) {
        mesh->SetVertexPosition(corners[i], i);
        mesh->SetVertexNormal(D3DXVECTOR3(0, 0, -1), i);
        mesh->SetVertexTUCoord(0, uv[i], i);
    }
    const DWORD indices[6] = {0, 3, 2, 0, 2, 1};
    mesh->SetIndexCount(6);
    for (int i = 0; i < 6; ++i) mesh->SetIndex(indices[i], i);
    mesh->SetPolygonType(ObjectDataTriangleList);
    return mesh;
}

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    Kox_DX8_DepthSortRender* render = scenemaker::Stage(b, group, kEyeZ);
    Kox_DX8_ObjectDataChannel* quad = Quad(b);
    if (!render || !quad) return false;
    Kox_DX8_PixelShaderSurface* surface =
        scenemaker::ShaderObject(b, render, "Bumpy Quad", scenemaker::Translation(D3DXVECTOR3(0, 0, 0)), quad, 6);
    if (!surface) return false;
    using scenemaker::Picture;
    using scenemaker::Tga;
    b.Link(surface, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Stone",
                                             Tga(4, 4, [](int, int) { return 0xFF000000u | kStone; })), -1, 2);
    b.Link(surface, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Bumps", Tga(kNormalSize, kNormalSize, NormalTexel)),
           -1, 2);
    b.Link(surface, Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Light Map", Tga(kLightSize, kLightSize, LightTexel)),
           -1, 2);
    scenemaker::ShaderInfo(b, surface).Value("Bump Scale", kBumpScale).Vector("Light Position", kLight);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-dot3", nullptr, BuildScene); }
