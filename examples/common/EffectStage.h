// The stage the single-effect demos share: a depth-sort render seen from a camera on -z through
// the device channel's own perspective (the player's 4:3 frame), objects that show a mesh through a shader surface, and the shader-info
// parameters those surfaces read.
#pragma once

#include "SceneMaker.h"

#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/Kox_ProjectionParameterChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_VectorChannel.h>

namespace scenemaker {

// The render the group starts with; its camera stands at (0, 0, eyeZ) looking along +z.
inline Kox_DX8_DepthSortRender* Stage(SceneBuilder& b, Zor_ChannelGroup* group, float eyeZ) {
    auto* render = b.Make<Kox_DX8_DepthSortRender>(KOX_DX8_DEPTHSORTRENDER_GUID, "Render");
    auto* camera = b.Make<Kox_DX8_CameraChannel>(KOX_DX8_CAMERA_GUID, "Camera");
    // The device channel's perspective, as the main demo's camera has it; a far plane close to
    // the scene keeps the depth buffer's precision.
    auto* lens = b.Make<Kox_ProjectionParameterChannel>(KOX_PROJECTIONPARAMETER_CHANNEL_GUID, "Lens");
    if (!render || !camera || !lens) return nullptr;
    group->SetStartChannel(render->GetChannelIDIndexNr());
    lens->SetFarPlane(50.0f);
    D3DXMATRIX eye;
    D3DXMatrixTranslation(&eye, 0.0f, 0.0f, eyeZ);
    b.Link(camera, b.Matrix("Eye", eye), 0, 0);
    b.Link(camera, lens, 0, 10);
    b.Link(render, camera, 0, 0);
    return render;
}

// An object under `render`, placed by `place`, showing `mesh` through a shader surface that
// draws effect `number`.
inline Kox_DX8_PixelShaderSurface* ShaderObject(SceneBuilder& b, Zor_Channel* render, const char* name,
                                                const D3DXMATRIX& place, Zor_Channel* mesh, int number) {
    auto* object = b.Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, name);
    auto* surface = b.Make<Kox_DX8_PixelShaderSurface>(KOX_DX8_PIXELSHADERSURFACE_GUID, "Shader Surface");
    if (!object || !surface) return nullptr;
    b.Link(object, b.Matrix("Place", place), 0, 0);
    b.Link(object, surface, -1, 2);
    b.Link(surface, mesh, 0, 0);
    surface->SetShaderEffect(number);
    b.Link(render, object, -1, 1);
    return surface;
}

inline D3DXMATRIX Translation(const D3DXVECTOR3& at) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, at.x, at.y, at.z);
    return m;
}

// The surface's "Shader Info" container, holding Value k and Value Vector k in the order given.
struct ShaderInfo {
    SceneBuilder& b;
    Zor_Channel* info;

    ShaderInfo(SceneBuilder& builder, Zor_Channel* surface)
        : b(builder), info(builder.Make<Zor_Channel>(KOX_SHADERINFO_CHANNEL_GUID, "Shader Info")) {
        b.Link(surface, info, 3, 3);
    }
    ShaderInfo& Value(const char* name, float v) {
        auto* c = b.Make<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID, name);
        if (c) c->SetFloat(v);
        b.Link(info, c, -1, 0);
        return *this;
    }
    ShaderInfo& Vector(const char* name, const D3DXVECTOR3& v) {
        auto* c = b.Make<Kox_VectorChannel>(KOX_VECTOR_CHANNEL_GUID, name);
        if (c) c->SetVector(v);
        b.Link(info, c, -1, 0);
        return *this;
    }
};

}  // namespace scenemaker
