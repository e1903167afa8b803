// The software device's test interface: capability profiles, failure injection, device loss, a
// call trace, state snapshots, read-back of resources and frames, and a strict mode that reports
// lifetime mistakes. Everything here is process-wide unless it takes a device.
#pragma once

#include <d3d8.h>
#include <platform_hooks.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessark::d3d8test {

// What the adapter reports and accepts. Changes apply to devices and checks made afterwards.
struct CapabilityProfile {
    bool hardwareTransform = true;  // D3DDEVCAPS_HWTRANSFORMANDLIGHT; without it
                                    // D3DCREATE_HARDWARE/MIXED_VERTEXPROCESSING fail
    DWORD vertexShaderVersion = D3DVS_VERSION(1, 1);  // 0: no vertex programs
    DWORD pixelShaderVersion = D3DPS_VERSION(1, 1);   // 0: no pixel programs
    bool dxtFormats = false;                           // DXT1-5 textures reported and accepted
    bool bumpFormats = true;                           // V8U8, Q8W8V8U8
    bool stencilFormats = true;                        // D24S8 depth-stencil
    bool cubeTextures = true;  // D3DPTEXTURECAPS_CUBEMAP (with MIPCUBEMAP and CUBEMAP_POW2)
    std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;  // supported besides NONE
    DWORD maxVertexIndex = 0x00FFFFFF;
    DWORD maxPrimitiveCount = 0x000FFFFF;
    DWORD maxTextureWidth = 2048;
    DWORD maxTextureHeight = 2048;
    DWORD maxActiveLights = 8;
    UINT availableTextureMem = 64u << 20;
};

PLATFORM_API void SetCapabilityProfile(const CapabilityProfile& profile);
PLATFORM_API CapabilityProfile GetCapabilityProfile();
// Default profile, no injected failures, trace off and empty, strict mode off, no reports.
PLATFORM_API void ResetTestState();

// ---- failure injection: the matching call fails with `result` after `skip` successful calls,
// `count` times (count < 0: always). Lock covers vertex/index buffer Lock and every LockRect;
// AssembleShader is D3DXAssembleShader.
enum class Call {
    CreateDevice,
    Reset,
    Present,
    CreateTexture,
    CreateCubeTexture,
    CreateVolumeTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateImageSurface,
    CreateRenderTarget,
    CreateDepthStencilSurface,
    CreateVertexShader,
    CreatePixelShader,
    Lock,
    SetRenderTarget,
    GetSurfaceLevel,
    CreateStateBlock,
    AssembleShader,
};
PLATFORM_API void InjectFailure(Call call, HRESULT result, int skip = 0, int count = 1);
PLATFORM_API void ClearInjectedFailures();

// ---- device loss. Lost: TestCooperativeLevel, Present and Reset answer D3DERR_DEVICELOST.
// NotReset: TestCooperativeLevel answers D3DERR_DEVICENOTRESET, Present D3DERR_DEVICELOST, and a
// successful Reset ends the loss. While lost or not reset, draws and clears do nothing.
enum class DeviceLoss { None, Lost, NotReset };
PLATFORM_API void SetDeviceLoss(IDirect3DDevice8* device, DeviceLoss state);
PLATFORM_API DeviceLoss GetDeviceLoss(IDirect3DDevice8* device);

// ---- call trace: one line per device or resource call, e.g. "SetRenderState(137, 0)".
PLATFORM_API void EnableCallTrace(bool enable);
PLATFORM_API std::vector<std::string> TakeCallTrace();

// ---- state snapshot of a device.
struct StateSnapshot {
    DWORD renderState[256] = {};
    DWORD stageState[8][32] = {};
    D3DMATRIX world, view, projection;
    D3DMATRIX textureTransform[8];
    D3DVIEWPORT8 viewport = {};
    D3DMATERIAL8 material = {};
    DWORD vertexShader = 0;
    DWORD pixelShader = 0;
    IDirect3DBaseTexture8* texture[8] = {};  // not referenced by the snapshot
    IDirect3DVertexBuffer8* stream0 = nullptr;
    UINT stream0Stride = 0;
    IDirect3DIndexBuffer8* indices = nullptr;
    UINT baseVertexIndex = 0;
    struct Light {
        DWORD index;
        D3DLIGHT8 light;
        bool enabled;
    };
    std::vector<Light> lights;  // every light ever set, by index
    bool inScene = false;
    // Program constant registers as set (a program's own def constants are not merged in).
    float vertexShaderConstants[96][4] = {};
    float pixelShaderConstants[8][4] = {};
};
PLATFORM_API bool GetStateSnapshot(IDirect3DDevice8* device, StateSnapshot* out);

// ---- read-back. Colour surfaces come back as 0xAARRGGBB (formats without alpha read 0xFF).
PLATFORM_API bool ReadSurface(IDirect3DSurface8* surface, platform::Frame* out);
PLATFORM_API bool ReadTextureLevel(IDirect3DTexture8* texture, UINT level, platform::Frame* out);
PLATFORM_API bool ReadBackBuffer(IDirect3DDevice8* device, platform::Frame* out);
PLATFORM_API bool ReadVertexBuffer(IDirect3DVertexBuffer8* buffer, std::vector<uint8_t>* out);
PLATFORM_API bool ReadIndexBuffer(IDirect3DIndexBuffer8* buffer, std::vector<uint8_t>* out);
// The back buffer as a PNG file.
PLATFORM_API bool WriteBackBufferPng(IDirect3DDevice8* device, const std::string& path);

// ---- strict mode: DEFAULT-pool resources alive at Reset and objects still alive when the
// device's last reference goes are reported here (one line each).
PLATFORM_API void SetStrictMode(bool strict);
PLATFORM_API std::vector<std::string> TakeStrictReports();
// Device objects (resources, surfaces, devices) alive in the process.
PLATFORM_API int LiveObjectCount();

// Rasteriser threads of a device (benchmarks; the image is the same for any count).
PLATFORM_API void SetThreadCount(IDirect3DDevice8* device, int threads);

}  // namespace tessark::d3d8test
