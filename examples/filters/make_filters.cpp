// Makes the filter demo's start group with the engine's own group writer: one picture on six
// quads, as it is and through the blur, sharpen, edge-detect and radial-blur effects.
#include "FilterScene.h"

#include "../common/Pictures.h"
#include "../common/SceneMaker.h"

#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/Kox_DX8_MaterialChannel.h>
#include <values/Kox_VectorChannel.h>

namespace {

using namespace filterscene;
using scenemaker::SceneBuilder;

// Makes the channels the cells share first (render, camera, picture, unlit material), then gives
// each entry of kCells its own object, quad and surface. What Make returns is dereferenced only
// after b.Ok() has held, so a new channel belongs above the nearest check. A false return can
// leave the group partly filled.
bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Filter Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    auto* picture = scenemaker::Picture<Kox_DX8_Texture>(
        b, KOX_DX8_TEXTURE_GUID, "Picture", scenemaker::Tga(kPictureSize, kPictureSize, [](int x, int y) {
            return 0xFF000000u | PictureTexel(x, y);
        }));
    auto* unlit = b.Make<Kox_DX8_MaterialChannel>(KOX_MATERIAL_CHANNEL_GUID, "Unlit");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());
    D3DXMATRIX eye;
    // Only a shift, no rotation: the eye stands at z = -8 and the quads lie on z = 0, 8 units
    // ahead.
    D3DXMatrixTranslation(&eye, 0.0f, 0.0f, kEyeZ);
    b.Link(camera, b.Matrix("Eye", eye), 0, 0);
    b.Link(render, camera, 0, 0);

    // No lights: the picture shows through an emissive white material.
    for (int i = 0; i < 3; ++i) {
        unlit->SetMaterialValue(0.0f, i);
        // Material values run in fours, red, green, blue, alpha: 0 to 2 are the diffuse colour, 12
        // to 14 the emissive one. The alphas at 3 and 15 are left as they were.
        unlit->SetMaterialValue(1.0f, 12 + i);
    }

    for (const Cell& cell : kCells) {
        auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, cell.name);
        auto* quad = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Quad");
        // Both kinds are held through the base pointer, so the links and the clamp below serve
        // either one.
        Kox_DX8_SurfaceChannel* surface =
            cell.effect < 0 ? b.Make<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID, "Surface")
                            : b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Filter");
        if (!b.Ok()) return false;
        quad->SetPrimitiveType(PrimitiveQuad);
        D3DXMATRIX scale, move;
        D3DXMatrixScaling(&scale, kQuadSize, kQuadSize, 1.0f);
        D3DXMatrixTranslation(&move, cell.x, cell.y, 0.0f);
        // Scale first, then move. The other way round would scale the offset too, and a cell at x
        // = 2.5 would land at 5.5.
        b.Link(object, b.Matrix("Place", scale * move), 0, 0);
        b.Link(object, surface, -1, 2);
        b.Link(surface, quad, 0, 0);
        // Every surface links the one picture channel, so the cells differ only in how they draw
        // it.
        b.Link(surface, picture, -1, 2);
        // Samples taken past the picture's border repeat the edge texel instead of wrapping in the
        // opposite side.
        surface->SetTillingMode(D3DTADDRESS_CLAMP, 0);
        if (cell.effect < 0) {
            // The plain surface carries the unlit look in its own material values: black diffuse
            // with alpha 1, then emissive white. The filter surfaces link the shared material
            // instead.
            for (int i = 0; i < 4; ++i) surface->SetMaterialValue(i == 3 ? 1.0f : 0.0f, i);
            for (int i = 12; i < 16; ++i) surface->SetMaterialValue(1.0f, i);
        } else {
            // The cast holds because a cell with effect 0 or above was made as this type; keep
            // this test in step with the one at the Make call.
            auto* filter = static_cast<Kox_DX8_PixelShaderSurface*>(surface);
            b.Link(filter, unlit, 1, 1);
            filter->SetShaderEffect(cell.effect);
            if (cell.effect == 12) {
                // 64 additive passes: a dim colour keeps the sum in range.
                auto* info = b.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info");
                auto* centre = b.Make<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID, "Blur Centre");
                auto* colour = b.Make<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID, "Effect Colour");
                if (!b.Ok()) return false;
                centre->SetVector(D3DXVECTOR3(0.5f, 0.5f, 0.0f));
                colour->SetVector(D3DXVECTOR3(0.04f, 0.04f, 0.04f));
                // Both vectors go in with the same link arguments, so only their names, values and
                // order tell them apart.
                b.Link(info, centre, -1, 0);
                b.Link(info, colour, -1, 0);
                b.Link(filter, info, 3, 3);
            }
        }
        b.Link(render, object, -1, 1);
    }
    // Covers what was made after the last check inside the loop, such as the final cell's matrix.
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    // BuildScene goes in as a callback: Main supplies the builder and the group, and its result
    // becomes the exit code.
    return scenemaker::Main(argc, argv, "tessark-make-filters", nullptr, &BuildScene);
}
