// Makes the displacement demo's start group with the engine's own group writer: a white sphere
// shaded by the displacement effect's facing term.
#include "DisplacementScene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_Texture.h>

namespace {

using namespace displacementscene;
using scenemaker::SceneBuilder;

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    Kox_DX8_DepthSortRender* render = scenemaker::Stage(b, group, kEyeZ);
    auto* sphere = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Sphere");
    if (!render || !sphere) return false;
    sphere->SetPrimitiveType(PrimitiveSphere);
    Kox_DX8_PixelShaderSurface* surface =
        scenemaker::ShaderObject(b, render, "Rim Sphere", scenemaker::Translation(D3DXVECTOR3(0, 0, 0)), sphere, 11);
    if (!surface) return false;
    // White, so that the colour is the facing term alone.
    b.Link(surface, scenemaker::Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "White",
                                                         scenemaker::Tga(4, 4, [](int, int) { return 0xFFFFFFFFu; })),
           -1, 2);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    return scenemaker::Main(argc, argv, "tessark-make-displacement", nullptr, BuildScene);
}
