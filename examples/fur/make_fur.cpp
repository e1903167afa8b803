// Makes the fur demo's start group with the engine's own group writer: a sphere drawn as twenty
// fur shells beside one drawn by the same effect asked for no shells.
#include "FurScene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_Texture.h>

namespace {

using namespace furscene;
using scenemaker::SceneBuilder;

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    Kox_DX8_DepthSortRender* render = scenemaker::Stage(b, group, kEyeZ);
    auto* fur = scenemaker::Picture<Kox_DX8_Texture>(
        b, KOX_DX8_TEXTURE_GUID, "Fur", scenemaker::Tga(kFurSize, kFurSize, FurTexel));
    if (!render || !fur) return false;
    for (const bool shells : {true, false}) {
        auto* sphere = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Sphere");
        if (!sphere) return false;
        sphere->SetPrimitiveType(PrimitiveSphere);
        Kox_DX8_PixelShaderSurface* surface =
            scenemaker::ShaderObject(b, render, shells ? "Furry Sphere" : "Bare Sphere",
                                     scenemaker::Translation(shells ? kFurAt : kBareAt), sphere, 2);
        if (!surface) return false;
        b.Link(surface, fur, -1, 2);
        scenemaker::ShaderInfo(b, surface)
            .Value("Fur Levels", shells ? kShells : 0.0f)
            .Value("Fur Length", kSpacing)
            .Value("Draw Original Surface", 1.0f)
            .Vector("Light Direction", kLight);
    }
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-fur", nullptr, BuildScene); }
