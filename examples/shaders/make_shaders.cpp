// Makes the shader demo's start group with the engine's own group writer: a membrane sphere whose
// colour runs from red at its rim to blue where it faces the camera, and a grey sphere with a
// yellow halo, built from the installation's plug-ins by type and saved as a group file.
#include "ShaderScene.h"

#include "../common/EffectStage.h"
#include "../common/Pictures.h"

#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

#include <string>

namespace {

using namespace shaderscene;
using scenemaker::SceneBuilder;
using scenemaker::Translation;

// The gradient as a 24-bit BMP, kRampWidth x 4 pixels, u = 0 on the left.
std::string RampBmp() {
    const int width = kRampWidth, height = 4, row = width * 3;
    std::string b(54 + (size_t)row * height, '\0');
    auto put32 = [&](size_t at, unsigned v) {
        for (int i = 0; i < 4; ++i) b[at + i] = (char)(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, (unsigned)b.size());
    put32(10, 54);
    put32(14, 40);
    put32(18, (unsigned)width);
    put32(22, (unsigned)height);
    b[26] = 1, b[28] = 24;
    for (int x = 0; x < width; ++x) {
        const float t = (float)x / (float)(width - 1);
        for (int shift = 0; shift < 24; shift += 8) {
            const float from = (float)((kRampFrom >> shift) & 0xFF), to = (float)((kRampTo >> shift) & 0xFF);
            const char value = (char)(int)(from + (to - from) * t + 0.5f);
            for (int y = 0; y < height; ++y) b[54 + (size_t)y * row + (size_t)x * 3 + (size_t)shift / 8] = value;
        }
    }
    return b;
}

Kox_DX8_Primitive* Sphere(SceneBuilder& b) {
    auto* sphere = b.Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Sphere");
    if (sphere) sphere->SetPrimitiveType(PrimitiveSphere);
    return sphere;
}

// An object at `at` showing a sphere through `surface`.
Kox_DX8_ObjectChannel* Object(SceneBuilder& b, const char* name, const D3DXVECTOR3& at, Kox_DX8_Primitive* sphere,
                              Kox_DX8_SurfaceChannel* surface) {
    auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, name);
    b.Link(object, b.Matrix("Place", Translation(at)), 0, 0);
    b.Link(object, surface, -1, 2);
    b.Link(surface, sphere, 0, 0);
    return object;
}

bool BuildScene(SceneBuilder& b, Zor_ChannelGroup* group) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Shader Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    auto* light = b.Make<Kox_DX8_LightInstanceChannel>(KOX_DX8_LIGHTINSTANCE_GUID, "Light");
    if (!b.Ok()) return false;
    group->SetStartChannel(render->GetChannelIDIndexNr());
    b.Link(camera, b.Matrix("Eye", Translation(D3DXVECTOR3(0.0f, 0.0f, kEyeZ))), 0, 0);
    b.Link(render, camera, 0, 0);
    D3DXMATRIX aim;
    D3DXMatrixRotationYawPitchRoll(&aim, 0.45f, 0.55f, 0.0f);
    b.Link(light, b.Matrix("Light Aim", aim), 0, 0);
    light->SetVectorValue(1, D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    light->SetVectorValue(9, D3DXVECTOR3(0.3f, 0.3f, 0.3f));
    b.Link(render, light, -1, 2);

    // The membrane: the facing ratio picks the colour from the ramp; no light is involved.
    auto* membrane = b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Membrane");
    auto* ramp = scenemaker::Picture<Kox_DX8_Texture>(b, KOX_DX8_TEXTURE_GUID, "Ramp", RampBmp());
    if (!b.Ok()) return false;
    membrane->SetShaderEffect(1);
    membrane->SetTillingMode(D3DTADDRESS_CLAMP, 0);  // the ends of the ramp do not wrap into each other
    b.Link(membrane, ramp, -1, 2);
    b.Link(render, Object(b, "Membrane Sphere", kMembraneAt, Sphere(b), membrane), -1, 1);

    // The grey sphere, lit, and its halo added over it in the transparent pass.
    auto* grey = b.Make<Kox_DX8_SurfaceChannel>(KOX_DX8_SURFACE_GUID, "Grey");
    auto* halo = b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Halo");
    auto* info = b.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info");
    auto* colour = b.Make<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID, "Halo Colour");
    auto* distance = b.Make<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID, "Halo Distance");
    if (!b.Ok()) return false;
    for (int i = 0; i < 8; ++i) grey->SetMaterialValue(i % 4 == 3 ? 1.0f : kGrey, i);
    halo->SetShaderEffect(3);
    // Light where the shell turns away from the camera, none where it faces it.
    halo->SetTransparentSurface(true);
    halo->SetSourceBlend(D3DBLEND_INVSRCALPHA);
    halo->SetDestBlend(D3DBLEND_ONE);
    halo->SetWriteDepthBuffer(false);
    colour->SetVector(kHaloColour);
    distance->SetFloat(kHaloDistance);
    b.Link(info, colour, -1, 0);
    b.Link(info, distance, -1, 0);
    b.Link(halo, info, 3, 3);
    auto* sphere = Sphere(b);
    auto* object = Object(b, "Halo Sphere", kHaloAt, sphere, grey);
    b.Link(object, halo, -1, 2);
    b.Link(halo, sphere, 0, 0);
    b.Link(render, object, -1, 1);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) { return scenemaker::Main(argc, argv, "tessark-make-shaders", nullptr, BuildScene); }
