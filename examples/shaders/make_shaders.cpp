// Makes the shader demo's start group with the engine's own group writer: a membrane sphere whose
// colour runs from red at its rim to blue where it faces the camera, and a grey sphere with a
// yellow halo, built from the installation's plug-ins by type and saved as a group file.
#include "ShaderScene.h"

#include <ChannelType.h>
#include <EngineControl.h>
#include <EngineInterface.h>
#include <Zor_Channel.h>
#include <Zor_ChannelGroup.h>
#include <platform_hooks.h>
#include <rendering/Kox_DX8_CameraChannel.h>
#include <rendering/Kox_DX8_DepthSortRender.h>
#include <rendering/Kox_DX8_LightInstanceChannel.h>
#include <rendering/Kox_DX8_ObjectChannel.h>
#include <rendering/Kox_DX8_Primitive.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <rendering/Kox_DX8_Texture.h>
#include <shadereffect/Kox_DX8_PixelShaderSurface.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_VectorChannel.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

using namespace shaderscene;

int BoxToStderr(void*, HWND, const char* text, const char* caption, UINT) {
    std::fprintf(stderr, "tessark-make-shaders: %s: %s\n", caption ? caption : "", text ? text : "");
    return IDNO;
}

D3DXMATRIX Translation(const D3DXVECTOR3& at) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, at.x, at.y, at.z);
    return m;
}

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

class SceneBuilder {
public:
    SceneBuilder(EngineInterface* engine, Zor_ChannelGroup* group) : engine_(engine), group_(group) {}

    template <class T>
    T* Make(const GUID& type, const char* name) {
        Zor_Channel* c = engine_->InitChannelFromType(type, nullptr, false);
        if (!c) {
            ok_ = false;
            return nullptr;
        }
        c->SetChannelName(name);
        group_->AddChannel(c);
        return static_cast<T*>(c);
    }
    void Link(Zor_Channel* parent, Zor_Channel* child, int target, int position) {
        if (!parent || !child || parent->SetChild(child, target, position) < 0) ok_ = false;
    }
    Kox_MatrixChannel* Matrix(const char* name, const D3DXMATRIX& m) {
        auto* c = Make<Kox_MatrixChannel>(KOX_MATRIX_CHANNEL_GUID, name);
        if (c) c->SetMatrix(m);
        return c;
    }
    // An object at `at` showing a sphere through `surface`.
    Kox_DX8_ObjectChannel* Object(const char* name, const D3DXVECTOR3& at, Kox_DX8_Primitive* sphere,
                                  Kox_DX8_SurfaceChannel* surface) {
        auto* object = Make<Kox_DX8_ObjectChannel>(KOX_DX8_OBJECT_GUID, name);
        Link(object, Matrix("Place", Translation(at)), 0, 0);
        Link(object, surface, -1, 2);
        Link(surface, sphere, 0, 0);
        return object;
    }
    Kox_DX8_Primitive* Sphere() {
        auto* sphere = Make<Kox_DX8_Primitive>(KOX_DX8_PRIMITIVE_GUID, "Sphere");
        if (sphere) sphere->SetPrimitiveType(PrimitiveSphere);
        return sphere;
    }
    bool Ok() const { return ok_; }

private:
    EngineInterface* engine_;
    Zor_ChannelGroup* group_;
    bool ok_ = true;
};

bool BuildScene(EngineInterface* engine, Zor_ChannelGroup* group) {
    SceneBuilder b(engine, group);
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
    auto* ramp = b.Make<Kox_DX8_Texture>(KOX_DX8_TEXTURE_GUID, "Ramp");
    if (!b.Ok()) return false;
    std::string bytes = RampBmp();
    // Without a device only the bytes are kept, which is what the group file stores.
    ramp->LoadTextureFromMemoryAndCopyBuffer(bytes.data(), (int)bytes.size());
    if (ramp->GetBufferSize() != (int)bytes.size()) return false;
    membrane->SetShaderEffect(1);
    membrane->SetTillingMode(D3DTADDRESS_CLAMP, 0);  // the ends of the ramp do not wrap into each other
    b.Link(membrane, ramp, -1, 2);
    b.Link(render, b.Object("Membrane Sphere", kMembraneAt, b.Sphere(), membrane), -1, 1);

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
    auto* sphere = b.Sphere();
    auto* object = b.Object("Halo Sphere", kHaloAt, sphere, grey);
    b.Link(object, halo, -1, 2);
    b.Link(halo, sphere, 0, 0);
    b.Link(render, object, -1, 1);
    return b.Ok();
}

}  // namespace

int main(int argc, char** argv) {
    std::string installDir, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--install-dir") installDir = argv[i + 1];
        else if (a == "--out") out = argv[i + 1];
    }
    if (installDir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: tessark-make-shaders --install-dir DIR --out FILE.cgr\n");
        return 2;
    }
    tessark::platform::UseMemoryRegistry();
    tessark::platform::SetMessageBoxHandler(&BoxToStderr, nullptr);
    EngineControl* control = GetEngineControlInstance();
    control->SetInstallDir(installDir.c_str());
    control->SetTessarkRegKey("Software\\Tessark\\ShaderDemo");
    char className[] = "tessark-make-shaders";
    if (!control->InitEngine(nullptr, className, nullptr)) {
        delete control;
        std::fprintf(stderr, "tessark-make-shaders: the engine could not be started on %s\n", installDir.c_str());
        return 1;
    }
    int status = 0;
    {
        Zor_ChannelGroup group(control->GetEngineInterface());
        if (!BuildScene(control->GetEngineInterface(), &group)) {
            std::fprintf(stderr, "tessark-make-shaders: a channel type of the scene is not installed\n");
            status = 1;
        } else if (!group.SaveChannelGroup(out.c_str())) {
            std::fprintf(stderr, "tessark-make-shaders: could not write %s\n", out.c_str());
            status = 1;
        }
    }
    delete control;
    return status;
}
