// Makes the ocean demo's start group with the engine's own group writer: the ocean effect on a
// surface of its own, its wave time a counter that steps once per frame.
#include "OceanScene.h"

#include "../common/Pictures.h"
#include "../common/SceneMaker.h"

#include <animation/Kox_ValueOperator.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_CubeTexture.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <shadereffect/OceanWaveEffect.h>
#include <values/Kox_FloatChannel.h>

namespace {

using namespace oceanscene;
using scenemaker::SceneBuilder;

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Ocean Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, "Ocean");
    auto* ocean = b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Ocean Surface");
    auto* info = b.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info");
    auto* clock = b.Make<Kox_ValueOperator>(KOX_VALUEOPERATOR_GUID, "Wave Time");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());
    b.Link(camera, b.Matrix("Eye", CameraPlacement()), 0, 0);
    b.Link(render, camera, 0, 0);

    // A counter from 0 up to 100000 by kTimeStep, one step per frame.
    clock->SetOperationType(26);
    for (float v : {0.0f, 100000.0f, kTimeStep}) {
        auto* value = b.Make<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID, "Counter Setting");
        if (!b.Ok()) return false;
        value->SetFloat(v);
        b.Link(clock, value, -1, 0);
    }
    b.Link(info, clock, -1, 0);
    ocean->SetShaderEffect(OceanWaveEffect::effectNumber);
    b.Link(ocean, info, 3, 3);

    // The sky the water reflects.
    b.Link(ocean,
           scenemaker::Picture<Kox_DX8_CubeTexture>(
               b, KOX_DX8_CUBETEXTURE_GUID, "Sky",
               scenemaker::Tga(6 * kFace, kFace, [](int x, int y) { return 0xFF000000u | SkyTexel(x / kFace, y); })),
           -1, 2);

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    b.Link(object, b.Matrix("Place", identity), 0, 0);
    b.Link(object, ocean, -1, 2);
    b.Link(render, object, -1, 1);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    return scenemaker::Main(argc, argv, "tessark-make-ocean", nullptr, &BuildScene);
}
