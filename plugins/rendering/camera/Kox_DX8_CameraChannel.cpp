/*
 * Drives a DirectX 8 camera: CallChannel refreshes the settings, sends fog states, projection and
 * view to the device, and then has the frustum planes recalculated. Settings are read and written
 * through GetChannelValue and SetChannelValue, which use the linked child at a position or,
 * without one, the fallback stored for it. The fog and zoom fields are working copies that
 * UpdateCameraInfo overwrites from there, so a lasting change has to reach the child or the
 * fallback too. A shared float channel can switch off the fog, projection and view changes of some
 * cameras.
 */
#include <rendering/Kox_DX8_CameraChannel.h>

#include <rendering/SceneCommon.h>

#include <EngineInterface.h>
#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>
#include <rendering/Kox_DX8_DirectGraphicsChannel.h>
#include <rendering/RenderingTypes.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_ProjectionParameterChannel.h>

#include <cstring>

namespace {

// 7C0A1E01-5A00-4C00-8000-000000000115
constexpr GUID kMotionGuid = {0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x15}};

// These are indexes into kLinks, and positions 1 to 9 also index the fallbacks. Reordering the
// links means changing these constants, the literal positions used below and the meaning of saved
// fallbacks.
constexpr int kPositionCamera = 0;
constexpr int kPositionZoom = 9;
constexpr int kPositionProjection = 10;

const kox::Link kLinks[] = {
    {"Camera Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID, false, 1, true, kMotionGuid},
    {"Fog On Off", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Mode: 0-Lin 1-Exp 2-Exp2", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Start Distance", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog End Distance", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Density", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Color R", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Color G", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Fog Color B", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, false, zeroGuid},
    {"Zoom Factor", "Float", KOX_FLOAT_CHANNEL_GUID, false, 1, true, zeroGuid},
    {"Projection Matrix", "Matrix", KOX_MATRIX_CHANNEL_GUID, false, 1, false, zeroGuid},
};

// Indexed by link position; entry 0 only fills the place of the camera matrix. Fog thus runs from
// 1 to 20 with density 1, and the zoom is 1.
constexpr float kDefaultFallbacks[Kox_DX8_CameraChannel::fallbackCount] = {0, 0, 0, 1, 20, 1, 0, 0, 0, 1};
constexpr float kByteToUnit = 0.003921569f;



DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Truncates instead of rounding, so 0.5 gives 127. The mask keeps the result from spilling into
// the neighbouring colour when the bytes are packed.
DWORD ColourByte(float unit) { return (DWORD)scene::Truncate(unit * 255.0f, 0) & 0xFF; }

}  // namespace

Kox_DX8_CameraChannel::Kox_DX8_CameraChannel()
    : directGraphics_(nullptr),
      cameraMatrix_(new D3DXMATRIX),
      useFog_(false),
      fogMode_(0),
      fogStart_(1.0f),
      fogEnd_(20.0f),
      fogDensity_(1.0f),
      fogColor_(0),
      zoomFactor_(1.0f),
      fallbackValues_(),
      singletonSwitch_(nullptr) {
    D3DXMatrixIdentity(cameraMatrix_);
    directGraphics_ = kox::UniqueChannel<Kox_DX8_DirectGraphicsChannel>(engine);
    if (!directGraphics_) ReportError("Couldn't initialize Direct Graphics !");
    // The fallbacks must be in place before UpdateCameraInfo below, which reads them for every
    // position without a child.
    std::memcpy(fallbackValues_, kDefaultFallbacks, sizeof fallbackValues_);
    kox::DeclareLinks<kLinks>(*this);
    SetChannelName("DX8 Camera");
    UpdateCameraInfo();
    singletonSwitch_ = kox::UniqueChannel<Kox_FloatChannel>(engine, kCameraSingletonName);
}

Kox_DX8_CameraChannel::~Kox_DX8_CameraChannel() { delete cameraMatrix_; }

void Kox_DX8_CameraChannel::CallChannel() {
    bool active = true;
    if (!directGraphics_) return;
    // The switch affects only a camera whose group has an index other than -1. Such a camera still
    // refreshes its settings and turns fog off, but leaves projection and view as they are.
    if (singletonSwitch_ && channelGroup && channelGroup->GetGroupIndex() != -1 &&
        singletonSwitch_->GetFloat() >= 1.0f)
        active = false;
    IDirect3DDevice8* device = directGraphics_->GetDirect3dDevice();
    if (!device) return;

    UpdateCameraInfo();
    const bool fog = useFog_ && active;
    directGraphics_->SetRenderState(D3DRS_FOGENABLE, fog ? 1 : 0);
    if (fog) {
        switch (fogMode_) {
            case 0: directGraphics_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR); break;
            case 1: directGraphics_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP); break;
            case 2: directGraphics_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP2); break;
            default: break;  // whatever table mode was set before stays
        }
        // All fog parameters are sent whatever the mode; linear fog uses start and end, the
        // exponential modes use density.
        directGraphics_->SetRenderState(D3DRS_FOGSTART, FloatBits(fogStart_));
        directGraphics_->SetRenderState(D3DRS_FOGEND, FloatBits(fogEnd_));
        directGraphics_->SetRenderState(D3DRS_FOGDENSITY, FloatBits(fogDensity_));
        directGraphics_->SetRenderState(D3DRS_FOGCOLOR, fogColor_);
    }

    if (active) {
        // The projection child may be a parameter channel or a finished matrix, tried in that
        // order. A child of another type leaves the device's projection unchanged.
        Zor_Channel* projection = GetChild(kPositionProjection);
        if (!projection) {
            directGraphics_->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, zoomFactor_);
        } else if (Kox_ProjectionParameterChannel* parameters =
                       kox::ChannelCast<Kox_ProjectionParameterChannel>(projection)) {
            const float nearPlane = parameters->GetNearPlane();
            const float farPlane = parameters->GetFarPlane();
            const float zoom = parameters->GetZoomFactor();
            directGraphics_->SetProjectionMatrix(nearPlane, farPlane, 2.0f, zoom);
            // Keeps GetZoomFactor in step with the zoom really used, until the next
            // UpdateCameraInfo reads position 9 again.
            zoomFactor_ = zoom;
        } else if (Kox_MatrixChannel* matrix = kox::ChannelCast<Kox_MatrixChannel>(projection)) {
            D3DXMATRIX m = matrix->GetMatrix();
            directGraphics_->SetProjectionMatrix(m);
        }
    }

    // The kept matrix holds the view once inverted; without a camera matrix child it is
    // reused as it is, so an unlinked camera keeps its last view.
    if (Kox_MatrixChannel* camera = kox::ChannelCast<Kox_MatrixChannel>(GetChild(kPositionCamera))) {
        *cameraMatrix_ = camera->GetMatrix();
        if (active) {
            // The view is the inverse of the camera's placement: an unrotated camera at z = -10
            // gives a view that moves the world by +10 in z. D3DX allows input and output to be
            // the same matrix.
            D3DXMatrixInverse(cameraMatrix_, nullptr, cameraMatrix_);
            device->SetTransform(D3DTS_VIEW, cameraMatrix_);
        }
    } else if (active) {
        device->SetTransform(D3DTS_VIEW, cameraMatrix_);
    }
    // Comes last because the planes depend on the projection and view set above.
    directGraphics_->CalcFrustumPlanes();
}

void Kox_DX8_CameraChannel::OneTimeInitialize() {
    if (Kox_FloatChannel* zoom = kox::ChannelCast<Kox_FloatChannel>(GetChild(kPositionZoom))) zoom->SetFloat(1.0f);
}

bool Kox_DX8_CameraChannel::SaveChannel(ZorFileSaver& saver) {
    if (!Zor_Channel::SaveChannel(saver)) return false;
    unsigned char block[4 * fallbackCount];
    kox_values::PutFloats(fallbackValues_, fallbackCount, block);
    return saver.SaveChunk("CASE", block, sizeof block);
}

// A file without the CASE chunk keeps the present fallbacks. The working fields are not refreshed
// here; the next CallChannel does that.
bool Kox_DX8_CameraChannel::LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) {
    if (!Zor_Channel::LoadChannel(reader, group)) return false;
    unsigned char block[4 * fallbackCount];
    if (reader.ReadBlock("CASE", block, sizeof block))
        kox_values::GetFloats(block, fallbackCount, fallbackValues_);
    return true;
}

void Kox_DX8_CameraChannel::DoDependencyInit(Zor_List* list) {
    AddChannelGuidDepend(KOX_DX8_DIRECTGRAPHICS_GUID, list);
}

// A linked child always wins: one that is not a float channel yields 0, not the fallback.
// Positions 0 and 10 hold matrices and have no fallback value.
float Kox_DX8_CameraChannel::GetChannelValue(int position) {
    Zor_Channel* child = GetChild(position);
    if (child) {
        Kox_FloatChannel* value = kox::ChannelCast<Kox_FloatChannel>(child);
        return value ? value->GetFloat() : 0.0f;
    }
    return position >= 1 && position <= 9 ? fallbackValues_[position] : 0.0f;
}

// With a child linked, the fallback stays untouched, so removing the link brings back the older
// stored value.
void Kox_DX8_CameraChannel::SetChannelValue(int position, float value) {
    Zor_Channel* child = GetChild(position);
    if (child) {
        if (Kox_FloatChannel* channel = kox::ChannelCast<Kox_FloatChannel>(child)) channel->SetFloat(value);
        return;
    }
    if (position >= 1 && position <= 9) fallbackValues_[position] = value;
}

void Kox_DX8_CameraChannel::UpdateCameraInfo() {
    useFog_ = GetChannelValue(1) >= 1.0f;
    fogMode_ = scene::Truncate(GetChannelValue(2), -1);
    fogStart_ = GetChannelValue(3);
    fogEnd_ = GetChannelValue(4);
    fogDensity_ = GetChannelValue(5);
    const DWORD red = ColourByte(GetChannelValue(6));
    const DWORD green = ColourByte(GetChannelValue(7));
    const DWORD blue = ColourByte(GetChannelValue(8));
    // Packed as Direct3D wants it, red highest: red 255, green 128 and blue 0 give 0x00FF8000.
    fogColor_ = red << 16 | green << 8 | blue;
    zoomFactor_ = GetChannelValue(9);
}

// Sets both copies, as the other setters do: the field so that the getter answers at once, and the
// stored value so that the next UpdateCameraInfo does not undo the change.
void Kox_DX8_CameraChannel::SetUseFog(bool use) {
    useFog_ = use;
    SetChannelValue(1, use ? 1.0f : 0.0f);
}

bool Kox_DX8_CameraChannel::GetUseFog() { return useFog_; }

int Kox_DX8_CameraChannel::GetFogMode() { return fogMode_; }

void Kox_DX8_CameraChannel::SetFogMode(int mode) {
    fogMode_ = mode;
    SetChannelValue(2, (float)mode);
}

float Kox_DX8_CameraChannel::GetFogStart() { return fogStart_; }

void Kox_DX8_CameraChannel::SetFogStart(float start) {
    fogStart_ = start;
    SetChannelValue(3, start);
}

float Kox_DX8_CameraChannel::GetFogEnd() { return fogEnd_; }

void Kox_DX8_CameraChannel::SetFogEnd(float end) {
    fogEnd_ = end;
    SetChannelValue(4, end);
}

float Kox_DX8_CameraChannel::GetFogDensity() { return fogDensity_; }

void Kox_DX8_CameraChannel::SetFogDensity(float density) {
    fogDensity_ = density;
    SetChannelValue(5, density);
}

DWORD Kox_DX8_CameraChannel::GetFogColor() { return fogColor_; }

// Swaps red and blue into COLORREF order, red lowest: 0x00FF8000 becomes 0x000080FF.
DWORD Kox_DX8_CameraChannel::GetRGBFogColor() {
    return ((fogColor_ >> 16) & 0xFF) | ((fogColor_ >> 8) & 0xFF) << 8 | (fogColor_ & 0xFF) << 16;
}

// Takes a COLORREF, the form GetRGBFogColor returns, not the packed order of GetFogColor. The
// channels receive each byte scaled to 0 to 1, while the field is built from the exact bytes.
void Kox_DX8_CameraChannel::SetFogColor(DWORD colorref) {
    const DWORD red = colorref & 0xFF;
    const DWORD green = (colorref >> 8) & 0xFF;
    const DWORD blue = (colorref >> 16) & 0xFF;
    SetChannelValue(6, (float)red * kByteToUnit);
    SetChannelValue(7, (float)green * kByteToUnit);
    SetChannelValue(8, (float)blue * kByteToUnit);
    fogColor_ = red << 16 | green << 8 | blue;
}

float Kox_DX8_CameraChannel::GetZoomFactor() { return zoomFactor_; }

// This zoom shapes the projection only while no projection child is linked; a parameter channel
// there supplies its own.
void Kox_DX8_CameraChannel::SetZoomFactor(float zoom) {
    zoomFactor_ = zoom;
    SetChannelValue(9, zoom);
}

KOX_PLUGIN(Kox_DX8_CameraChannel, "DX8 Camera", KOX_DX8_CAMERA_GUID, KOX_DX8_CAMERA_GUID);
