// The software device: state, resources, and the fixed-function vertex stage.
#pragma once

#include <map>
#include <memory>

#include "src/internal.h"
#include "vertex/vertex_program.h"
#include "vertex/vertex_stage.h"
#include "raster/pixel_program.h"
#include "src/raster_glue.h"
#include "src/window_glue.h"

namespace tessark::d3d8 {

// The states a state block holds (flag) and their values. Textures and buffers it holds are
// referenced.
struct StateBlock {
    // Each flag array runs beside a value array with the same index: rs[7] says whether rsValue[7]
    // counts. The flag is needed because zero is a usable value, so rsValue alone cannot tell a
    // state set to 0 from one the block leaves alone.
    bool rs[256] = {};
    DWORD rsValue[256] = {};
    bool ts[8][32] = {};
    DWORD tsValue[8][32] = {};
    bool texture[8] = {};
    // A null pointer with its flag set differs from no flag: the first holds an empty stage, the
    // second leaves the stage out of the block.
    IDirect3DBaseTexture8* textureValue[8] = {};
    bool stream[16] = {};
    IDirect3DVertexBuffer8* streamValue[16] = {};
    UINT strideValue[16] = {};
    // One flag covers both the index buffer and its base vertex, because SetIndices gives the two
    // in one call; neither is held without the other.
    bool indices = false;
    IDirect3DIndexBuffer8* indexValue = nullptr;
    UINT baseValue = 0;
    // No flag array here: a missing key means the transform is not held. There are 256 world
    // matrices of 64 bytes, so a plain array for them would add 16384 bytes to each block, used or
    // not.
    std::map<DWORD, D3DMATRIX> transforms;
    bool viewport = false;
    D3DVIEWPORT8 viewportValue = {};
    bool material = false;
    D3DMATERIAL8 materialValue = {};
    struct Light {
        // Two flags, because SetLight and LightEnable are separate calls: set goes with light,
        // enable goes with enabled. A block may thus hold the switch of a light without its
        // properties, or the other way round.
        bool set = false, enable = false;
        D3DLIGHT8 light = {};
        bool enabled = false;
    };
    std::map<DWORD, Light> lights;
    bool clip[32] = {};
    float clipValue[32][4] = {};
    // Handle 0 is meaningful, since a device with pixelShader_ at 0 draws without a pixel program,
    // so these flags and not the handles tell whether a shader is held.
    bool vs = false, ps = false;
    DWORD vsValue = 0, psValue = 0;
    bool vsConst[96] = {};
    float vsConstValue[96][4] = {};
    bool psConst[8] = {};
    float psConstValue[8][4] = {};
    // The pointers above are raw, so an implicit copy of the struct would duplicate them without a
    // reference for the copy, and both destructors would then run on the same objects. Keep blocks
    // behind a unique_ptr, as stateBlocks_ and recording_ do.
    ~StateBlock();
    void Hold(IDirect3DBaseTexture8** slot, IDirect3DBaseTexture8* t);
    void Hold(IDirect3DVertexBuffer8** slot, IDirect3DVertexBuffer8* b);
    void Hold(IDirect3DIndexBuffer8** slot, IDirect3DIndexBuffer8* b);
};

// State lives in the members below. A draw checks its arguments, copies what the pixel side needs
// into pixel_, runs vertex_ over state_ and the bound streams, and passes the output to raster_.
// Since pixel_ is rebuilt for each draw that gets that far, a change of state needs no extra
// notice to the rasteriser.
class Device final : public IDirect3DDevice8 {
public:
    Device(Direct3D* d3d, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags);
    ~Device();
    // Creates the back and depth buffers; false with *hr on failure.
    bool Initialize(const D3DPRESENT_PARAMETERS* parameters, HRESULT* hr);

    // Children keep the device's memory alive after the application's last Release.
    void AddChild(DeviceChild* child);
    void RemoveChild(DeviceChild* child);
    // Sets the DEFAULT-pool memory a child holds; the device keeps the sum of them.
    void CountVideoBytes(DeviceChild* child, size_t bytes);
    bool Released() const { return dead_; }
    // An object of this device gains or loses its last public reference.
    void ChildTakesReference();
    void ChildDropsReference();
    void Unbind(DeviceChild* child);

    // ---- IUnknown
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IDirect3DDevice8
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD) override { return D3D_OK; }
    HRESULT GetDirect3D(IDirect3D8** d3d8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface8* bitmap) override;
    void SetCursorPosition(int, int, DWORD) override {}
    BOOL ShowCursor(BOOL show) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain8**) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface8** backBufferSurface) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* rasterStatus) override;
    void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture8** texture) override;
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                IDirect3DVolumeTexture8**) override;
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                              IDirect3DCubeTexture8**) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer8** indexBuffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                               IDirect3DSurface8** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample,
                                      IDirect3DSurface8** surface) override;
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override;
    HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects, UINT rectCount,
                      IDirect3DSurface8* destinationSurface, const POINT* destPoints) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* dest) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget,
                            IDirect3DSurface8* newZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(DWORD* token) override;
    HRESULT ApplyStateBlock(DWORD token) override;
    HRESULT CaptureStateBlock(DWORD token) override;
    HRESULT DeleteStateBlock(DWORD token) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD value) override;
    HRESULT ValidateDevice(DWORD* numPasses) override;
    HRESULT GetInfo(DWORD, void*, DWORD) override { return E_FAIL; }
    // Palettes are refused in all four calls. The two getters write nothing, so a caller has to
    // look at the result before using its variables.
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3DERR_INVALIDCALL; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3DERR_INVALIDCALL; }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                          UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                            const void* vertexStreamZeroData,
                            UINT vertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                   UINT numVertexIndices, UINT primitiveCount,
                                   const void* indexData, D3DFORMAT indexDataFormat,
                                   const void* vertexStreamZeroData,
                                   UINT vertexStreamZeroStride) override;
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer8*, DWORD) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                               DWORD usage) override;
    // The handle is either a vertex format or a program, told apart by bit 0. For example 0x152
    // (position, normal, diffuse, one texture coordinate set) is even and goes through DecodeFvf
    // in Draw, while an odd handle is looked up with FindVertexProgram.
    HRESULT SetVertexShader(DWORD handle) override;
    HRESULT GetVertexShader(DWORD* handle) override;
    HRESULT DeleteVertexShader(DWORD handle) override;
    HRESULT SetVertexShaderConstant(DWORD registerIndex, const void* constantData,
                                    DWORD constantCount) override;
    HRESULT GetVertexShaderConstant(DWORD registerIndex, void* constantData,
                                    DWORD constantCount) override;
    HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size) override;
    HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* size) override;
    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                            UINT* stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) override;
    HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) override;
    HRESULT SetPixelShader(DWORD handle) override;
    HRESULT GetPixelShader(DWORD* handle) override;
    HRESULT DeletePixelShader(DWORD handle) override;
    HRESULT SetPixelShaderConstant(DWORD registerIndex, const void* constantData,
                                   DWORD constantCount) override;
    HRESULT GetPixelShaderConstant(DWORD registerIndex, void* constantData,
                                   DWORD constantCount) override;
    HRESULT GetPixelShaderFunction(DWORD handle, void* data, DWORD* size) override;
    HRESULT DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT DeletePatch(UINT) override { return D3DERR_INVALIDCALL; }

    // ---- test interface
    d3d8test::DeviceLoss loss = d3d8test::DeviceLoss::None;
    void Snapshot(d3d8test::StateSnapshot* out) const;
    Surface* BackBuffer() const { return backBuffer_; }
    // Called from Draw after the vertex stage and before rasterising, with the finished vertices
    // and indices. It is not reached when the draw is refused, the device is lost, no render
    // target is set or no primitive is left. While it is set, Draw does not narrow down which
    // coordinates and point sizes are read.
    d3d8test::DrawHook drawHook = nullptr;
    void* drawHookUser = nullptr;
    void SetThreads(int threads);

private:
    void SetDefaultStates();
    void ReleaseBindings();
    bool CreateSwapSurfaces(D3DPRESENT_PARAMETERS* parameters, HRESULT* hr);
    void DropSwapSurfaces();
    HRESULT ValidatePresentParameters(D3DPRESENT_PARAMETERS* parameters) const;
    // In Direct3D 8 a level count of 0 asks for the whole chain, 9 levels for 256 by 64, and the
    // pointer lets the check hand back a count. Being const, it cannot add to videoBytesInUse_
    // itself.
    HRESULT CheckTexture(UINT width, UINT height, UINT* levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool, size_t* bytes) const;
    // Draw asks this only after its checks, so a bad draw still returns an error on a lost device,
    // and a good one returns success with nothing drawn.
    bool Lost() const { return loss != d3d8test::DeviceLoss::None; }

    // Drawing (draw.cpp): checks a draw, runs the vertex stage and rasterises its output.
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, DrawCall* call, UINT first,
                 bool user);
    // A program's streams besides stream 0, from `first` on; false when one is missing or short.
    bool ProgramStreams(const VertexProgram& program, DrawCall* call, UINT first, bool user) const;
    const VertexProgram* FindVertexProgram(DWORD handle) const;
    void BuildPixelState();
    void DropUserDrawBindings(bool indices);

    D3DMATRIX* TransformSlot(D3DTRANSFORMSTATETYPE state);

    // State blocks (stateblock.cpp). While recording, recordable calls go to recording_ only.
    std::map<DWORD, std::unique_ptr<StateBlock>> stateBlocks_;
    std::unique_ptr<StateBlock> recording_;
    DWORD nextStateBlock_ = 1;
    bool applying_ = false;
    void Capture(StateBlock* block);

    // Starts at 1 for the creator, the reference CreateDevice hands out or releases. With
    // childRefs_ counted inside it, refs_ at 3 and childRefs_ at 2 leave one reference held on the
    // device itself.
    std::atomic<ULONG> refs_{1};
    std::atomic<ULONG> childRefs_{0};  // of refs_: one per object the application holds
    std::atomic<int> children_{0};
    bool tearingDown_ = false;
    bool dead_ = false;
    std::vector<uint32_t> frame_;
    std::vector<sw::Rasterizer::Rect> clearRects_;
    // World matrix 0 is D3DTS_WORLD, state number 256, and is not among these; the array covers
    // numbers 257 to 511.
    D3DMATRIX worldMatrices_[255];  // D3DTS_WORLDMATRIX(1) to (255)
    std::vector<DeviceChild*> live_;
    DWORD checkedFvf_ = 0;  // the last vertex format a buffer was made with, and its size
    UINT checkedFvfSize_ = 0;
    size_t videoBytesInUse_ = 0;  // videoBytes of every live child
    Direct3D* d3d_;
    D3DDEVTYPE type_;
    HWND focusWindow_;
    DWORD behaviorFlags_;
    D3DPRESENT_PARAMETERS present_ = {};
    D3DCAPS8 caps_ = {};

    Surface* backBuffer_ = nullptr;
    Surface* autoDepth_ = nullptr;
    Surface* renderTarget_ = nullptr;  // referenced
    Surface* depthStencil_ = nullptr;  // referenced

    // Render and stage states, transforms, viewport, material, lights and vertex program
    // constants: what the vertex stage reads.
    PipelineState state_;
    VertexStage vertex_;
    float clipPlanes_[32][4] = {};
    D3DCLIPSTATUS8 clipStatus_ = {};
    IDirect3DBaseTexture8* textures_[8] = {};
    // DropUserDrawBindings clears entry 0 through UnholdChild, so whatever fills a slot has to
    // hold the buffer in the matching way. Pointer and stride belong together: DrawPrimitive
    // refuses a stride of 0 even with a buffer bound.
    VertexBuffer* stream_[16] = {};
    UINT streamStride_[16] = {};
    IndexBuffer* indices_ = nullptr;
    UINT baseVertexIndex_ = 0;
    DWORD vertexShader_ = 0;
    DWORD pixelShader_ = 0;
    std::map<DWORD, std::unique_ptr<VertexProgram>> vertexPrograms_;
    // Draw takes a handle for a program only when bit 0 is set, so the handles given out for
    // vertex programs have to be odd.
    DWORD nextVertexProgram_ = 1;
    // BuildPixelState copies these first and lays a program's own definitions over the copy, so
    // this array keeps the application's values for the next program.
    float psConstants_[8][4] = {};
    std::map<DWORD, std::unique_ptr<sw::PixelProgram>> pixelPrograms_;
    // Counting from 1 keeps 0 free: BuildPixelState reads a pixelShader_ of 0 as no program.
    DWORD nextPixelProgram_ = 1;
    bool inScene_ = false;
    bool cursorShown_ = false, cursorImage_ = false;
    bool windowExisted_ = false;  // the presentation window was a window of the platform
    D3DGAMMARAMP gamma_ = {};

    // Holds plain pointers to textures and the pixel program, and surface descriptions, all taken
    // at draw time; after a binding changes they are stale until BuildPixelState runs again.
    sw::PixelState pixel_;
    // May be null: Draw then leaves packVertices false and passes the null on to the vertex stage
    // and RasterDraw.
    sw::Rasterizer* raster_ = nullptr;
    // Grows to the largest such draw and is not shrunk by Draw. The draw call's stream 0 points
    // into it, so it must not be resized between gathering and the end of rasterising.
    std::vector<uint8_t> gathered_;  // vertices of a multi-stream fixed-function draw
    friend class Surface;
};

}  // namespace tessark::d3d8
