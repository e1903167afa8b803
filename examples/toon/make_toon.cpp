// Makes the toon demo's start group with the engine's own group writer: a sphere shaded through
// a three-step ramp in the surface colour, outlined by an edge image.
#include "ToonScene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_Texture.h>

namespace {

using namespace toonscene;
using scenemaker::SceneBuilder;

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    Kox_DX8_DepthSortRender* render = scenemaker::Stage(b, group, kEyeZ);
    auto* sphere = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Sphere");
    auto* ramp = scenemaker::Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Shading",
                                                      scenemaker::Tga(kRampWidth, 1, RampTexel));
    auto* edge = scenemaker::Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Edge",
                                                      scenemaker::Tga(kEdgeWidth, 1, EdgeTexel));
    if (!render || !sphere || !ramp || !edge) return false;
    sphere->SetPrimitiveType(PrimitiveSphere);
    // One level each: a smaller level would blur the outline where N . E changes fast.
    ramp->SetMipMapLevels(1);
    edge->SetMipMapLevels(1);
    Kox_DX8_PixelShaderSurface* surface =
        scenemaker::ShaderObject(b, render, "Toon Sphere", scenemaker::Translation(D3DXVECTOR3(0, 0, 0)), sphere, 4);
    if (!surface) return false;
    b.Link(surface, ramp, -1, 2);
    b.Link(surface, edge, -1, 2);
    // The ramp's grey in the surface colour (the texture factor), then the outline over it.
    surface->SetColorArg2(D3DTA_TFACTOR, 0);
    scenemaker::ShaderInfo(b, surface).Vector("Light Position", kLight).Vector("Surface Color", kColour);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-toon", nullptr, BuildScene); }
