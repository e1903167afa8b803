// Makes the fast-skinning demo's start group with the engine's own group writer: a box skinned
// to two bones, its top vertices on the raised one, drawn by the fast-skinning effect.
#include "FastSkinningScene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <values/Kox_DX8_SkinnedMeshChannel.h>

namespace {

using namespace fastskinningscene;
using scenemaker::SceneBuilder;

// The box as six faces of four corners each, every face turned outward.
Kox_DX8_ObjectDataChannel* Box(SceneBuilder& b) {
    auto* mesh = b.Make<Kox_DX8_ObjectDataChannel>(KOX_DX8_OBJECTDATA_GUID, "Box");
    if (!mesh) return nullptr;
    // Each face: its normal and two axes along it, with normal = first x second.
    const D3DXVECTOR3 faces[6][3] = {
        {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    mesh->SetVertexCount(24);
    mesh->SetIndexCount(36);
    int index = 0;
    for (int f = 0; f < 6; ++f) {
        const D3DXVECTOR3& n = faces[f][0];
        for (int c = 0; c < 4; ++c) {
            const D3DXVECTOR3 p = (n + faces[f][1] * corners[c][0] + faces[f][2] * corners[c][1]) * kHalf;
            mesh->SetVertexPosition(p, 4 * f + c);
            mesh->SetVertexNormal(n, 4 * f + c);
            mesh->SetVertexTUCoord(0, D3DXVECTOR2(0.5f * (corners[c][0] + 1), 0.5f * (corners[c][1] + 1)), 4 * f + c);
        }
        // Clockwise as the camera sees a face turned toward it.
        for (int k : {0, 1, 2, 0, 2, 3}) mesh->SetIndex((DWORD)(4 * f + k), index++);
    }
    mesh->SetPolygonType(ObjectDataTriangleList);
    return mesh;
}

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    Kox_DX8_DepthSortRender* render = scenemaker::Stage(b, group, kEyeZ);
    Kox_DX8_ObjectDataChannel* box = Box(b);
    auto* skin = b.Make<Kox_DX8_SkinnedMeshChannel>(KOX_SKINNEDMESH_CHANNEL_GUID, "Skinned Box");
    if (!render || !box || !skin) return false;
    b.Link(skin, box, 0, 0);
    D3DXMATRIX stays, raised;
    D3DXMatrixIdentity(&stays);
    D3DXMatrixTranslation(&raised, 0.0f, kLift, 0.0f);
    b.Link(skin, b.Matrix("Lower Bone", stays), -1, 1);
    b.Link(skin, b.Matrix("Upper Bone", raised), -1, 1);
    // Every vertex wholly on one bone: the upper one above the middle.
    skin->SetSkinVertexCount(box->GetVertexCount());
    for (int i = 0; i < box->GetVertexCount(); ++i)
        skin->SetSkinVertex({{1.0f, 0.0f, 0.0f}, box->GetVertexPosition((DWORD)i).y > 0.0f ? 1u : 0u}, i);
    skin->SetInfluenceCount(1);

    Kox_DX8_PixelShaderSurface* surface =
        scenemaker::ShaderObject(b, render, "Box", scenemaker::Translation(D3DXVECTOR3(0, 0, 0)), skin, 14);
    if (!surface) return false;
    b.Link(surface, scenemaker::Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Paint",
                                                         scenemaker::Tga(4, 4, [](int, int) { return 0xFF000000u | kColour; })),
           -1, 2);
    // The program writes no colour of its own: the texture alone.
    surface->SetColorOp(D3DTOP_SELECTARG1, 0);
    surface->SetAplhaOp(D3DTOP_SELECTARG1, 0);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    return scenemaker::Main(argc, argv, "tessark-make-fastskinning", nullptr, BuildScene);
}
