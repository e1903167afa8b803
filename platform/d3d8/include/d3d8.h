// The Direct3D 8 interfaces of the software device.
// Objects are reference counted: AddRef/Release return the count left; the last Release frees.
#pragma once

#include <windows.h>

#include "d3d8caps.h"
#include "d3d8types.h"
#include "unknwn.h"

// Callers compile this number into their own call to Direct3DCreate8, which answers NULL for any
// other value. Changing it therefore leaves modules that were not rebuilt without an interface.
#define D3D_SDK_VERSION 220

#define D3DADAPTER_DEFAULT 0
#define D3DENUM_NO_WHQL_LEVEL 0x00000002L
#define D3DSGR_NO_CALIBRATION 0x00000000L
#define D3DSGR_CALIBRATE 0x00000001L
#define D3DCURSOR_IMMEDIATE_UPDATE 0x00000001L
// This is a flag for SetPrivateData. With it the data argument is itself an interface pointer
// whose reference is held along with the entry, and the size must be that of one pointer.
#define D3DSPD_IUNKNOWN 0x00000001L
#define D3DCURRENT_DISPLAY_MODE 0x00EFFFFFL

// Behaviour flags of CreateDevice
#define D3DCREATE_FPU_PRESERVE 0x00000002L
#define D3DCREATE_MULTITHREADED 0x00000004L
#define D3DCREATE_PUREDEVICE 0x00000010L
// The behaviour flags are separate bits that combine with OR. A device takes exactly one of the
// software, hardware and mixed vertex processing bits, so hardware plus D3DCREATE_PUREDEVICE is
// 0x40 | 0x10 = 0x50.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

// ---------------------------------------------------------------- results
#define _FACD3D 0x876
// The severity bit 1 makes FAILED() true for every code built here. For 2156, which is 0x86C,
// facility 0x876 gives 0x88760000 and the whole result is 0x8876086C.
#define MAKE_D3DHRESULT(code) MAKE_HRESULT(1, _FACD3D, code)

#define D3D_OK S_OK
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// D3DERR_DEVICELOST means the device can't be reset yet, while D3DERR_DEVICENOTRESET means Reset
// may now be tried. A recovery loop that treats the two alike would call Reset too early.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
// The code 380 gives 0x8876017C, far below the 2072 to 2157 run of the other errors, so a range
// test over that run misses it.
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)

// ---------------------------------------------------------------- interface ids
inline constexpr GUID IID_IDirect3D8 = {0x1dd9e8da, 0x1c77, 0x4d40,
                                        {0xb0, 0xcf, 0x98, 0xfe, 0xfd, 0xff, 0x95, 0x12}};
// Being inline constexpr, these ids can sit in a header that many sources include and still have
// one definition each, with no separate GUID library to link. QueryInterface matches ids by value,
// so a single changed byte breaks callers compiled with the old one.
inline constexpr GUID IID_IDirect3DDevice8 = {0x7385e5df, 0x8fe8, 0x41d5,
                                              {0x86, 0xb6, 0xd7, 0xb4, 0x85, 0x47, 0xb6, 0xcf}};
inline constexpr GUID IID_IDirect3DResource8 = {0x1b36bb7b, 0x09b7, 0x410a,
                                                {0xb4, 0x45, 0x7d, 0x14, 0x30, 0xd7, 0xb3, 0x3f}};
inline constexpr GUID IID_IDirect3DBaseTexture8 = {0xb4211cfa, 0x51b9, 0x4a9f,
                                                   {0xab, 0x78, 0xdb, 0x99, 0xb2, 0xbb, 0x67, 0x8e}};
inline constexpr GUID IID_IDirect3DTexture8 = {0xe4cdd575, 0x2866, 0x4f01,
                                               {0xb1, 0x2e, 0x7e, 0xec, 0xe1, 0xec, 0x93, 0x58}};
inline constexpr GUID IID_IDirect3DCubeTexture8 = {0x3ee5b968, 0x2aca, 0x4c34,
                                                   {0x8b, 0xb5, 0x7e, 0x0c, 0x3d, 0x19, 0xb7, 0x50}};
inline constexpr GUID IID_IDirect3DVolumeTexture8 = {0x4b8aaafa, 0x140f, 0x42ba,
                                                     {0x91, 0x31, 0x59, 0x7e, 0xaf, 0xaa, 0x2e, 0xad}};
inline constexpr GUID IID_IDirect3DVertexBuffer8 = {0x8aeeeac7, 0x05f9, 0x44d4,
                                                    {0xb5, 0x91, 0x00, 0x0b, 0x0d, 0xf1, 0xcb, 0x95}};
inline constexpr GUID IID_IDirect3DIndexBuffer8 = {0x0e689c9a, 0x053d, 0x44a0,
                                                   {0x9d, 0x92, 0xdb, 0x0e, 0x3d, 0x75, 0x0f, 0x86}};
inline constexpr GUID IID_IDirect3DSurface8 = {0xb96eebca, 0xb326, 0x4ea5,
                                               {0x88, 0x2f, 0x2f, 0xf5, 0xba, 0xe0, 0x21, 0xdd}};
inline constexpr GUID IID_IDirect3DVolume8 = {0xbd7349f5, 0x14f1, 0x42e4,
                                              {0x9c, 0x79, 0x97, 0x23, 0x80, 0xdb, 0x40, 0xc0}};
inline constexpr GUID IID_IDirect3DSwapChain8 = {0x928c088b, 0x76b9, 0x4c6b,
                                                 {0xa5, 0x36, 0xa5, 0x90, 0x85, 0x38, 0x76, 0xcd}};

// The interfaces name each other in both directions, as when CreateDevice hands out a device
// defined further down. Pointers to incomplete types are enough for that, so these declarations
// remove any need to order the definitions.
struct IDirect3D8;
struct IDirect3DDevice8;
struct IDirect3DResource8;
struct IDirect3DBaseTexture8;
struct IDirect3DTexture8;
struct IDirect3DCubeTexture8;
struct IDirect3DVolumeTexture8;
struct IDirect3DVertexBuffer8;
struct IDirect3DIndexBuffer8;
struct IDirect3DSurface8;
struct IDirect3DVolume8;
struct IDirect3DSwapChain8;

// The LP names are plain pointers. Copying one doesn't call AddRef, and letting one go out of
// scope doesn't call Release.
typedef IDirect3D8* LPDIRECT3D8;
typedef IDirect3DDevice8* LPDIRECT3DDEVICE8;
typedef IDirect3DResource8* LPDIRECT3DRESOURCE8;
typedef IDirect3DBaseTexture8* LPDIRECT3DBASETEXTURE8;
typedef IDirect3DTexture8* LPDIRECT3DTEXTURE8;
typedef IDirect3DCubeTexture8* LPDIRECT3DCUBETEXTURE8;
typedef IDirect3DVolumeTexture8* LPDIRECT3DVOLUMETEXTURE8;
typedef IDirect3DVertexBuffer8* LPDIRECT3DVERTEXBUFFER8;
typedef IDirect3DIndexBuffer8* LPDIRECT3DINDEXBUFFER8;
typedef IDirect3DSurface8* LPDIRECT3DSURFACE8;
typedef IDirect3DVolume8* LPDIRECT3DVOLUME8;
typedef IDirect3DSwapChain8* LPDIRECT3DSWAPCHAIN8;

// ---------------------------------------------------------------- IDirect3D8
struct IDirect3D8 : IUnknown {
    // Callers reach a method by its position in the virtual table, which follows declaration order
    // after the IUnknown methods. Inserting, removing or reordering a method in any of these
    // interfaces shifts the later slots, so implementation and callers must be rebuilt together.
    virtual HRESULT RegisterSoftwareDevice(void* initializeFunction) = 0;
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags,
                                         D3DADAPTER_IDENTIFIER8* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // The mode argument is an index below GetAdapterModeCount for the same adapter: a count of 3
    // allows 0, 1 and 2.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE checkType, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType,
                                               D3DFORMAT surfaceFormat, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE multiSampleType) = 0;
    // Two formats can each pass CheckDeviceFormat and still not work as a pair, so this is asked
    // for the combination of colour target and depth buffer before both are bound.
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType,
                                           D3DFORMAT adapterFormat, D3DFORMAT renderTargetFormat,
                                           D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS8* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(UINT adapter) = 0;
    // The presentation parameters are not const because the call may write back the values it
    // settled on, such as the back buffer count. Use a fresh or restored copy when the original
    // request matters. On success the caller owns one reference to the returned device.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviorFlags, D3DPRESENT_PARAMETERS* presentationParameters,
                                 IDirect3DDevice8** returnedDeviceInterface) = 0;

protected:
    // The protected destructor stops outside code from compiling a delete through an interface
    // pointer, which leaves Release as the way to give an object up. The other interfaces repeat
    // the pattern for the same reason.
    ~IDirect3D8() = default;
};

// ---------------------------------------------------------------- IDirect3DDevice8
struct IDirect3DDevice8 : IUnknown {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual UINT GetAvailableTextureMem() = 0;
    virtual HRESULT ResourceManagerDiscardBytes(DWORD bytes) = 0;
    // Getters that return an interface through a pointer to pointer add a reference for the
    // caller. This holds for GetBackBuffer, GetRenderTarget, GetTexture, GetStreamSource and
    // GetIndices too, and a missing Release keeps the object alive.
    virtual HRESULT GetDirect3D(IDirect3D8** d3d8) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual HRESULT SetCursorProperties(UINT xHotSpot, UINT yHotSpot,
                                        IDirect3DSurface8* cursorBitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    // The return value is the cursor's previous visibility, not a success code, so FALSE on the
    // first show is no error.
    virtual BOOL ShowCursor(BOOL show) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* presentationParameters,
                                              IDirect3DSwapChain8** swapChain) = 0;
    // Resources in D3DPOOL_DEFAULT, additional swap chains and extra render targets have to be
    // released before this call and created again after it. Managed resources survive. Render
    // states, transforms and bindings return to their defaults and must be set again.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* presentationParameters) = 0;
    // A null source or destination rectangle stands for the whole area, and a null window means
    // the one given in the presentation parameters. The rectangles apply to the copy swap effect;
    // other effects need them null.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** backBufferSurface) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS* rasterStatus) = 0;
    virtual void SetGammaRamp(DWORD flags, const D3DGAMMARAMP* ramp) = 0;
    virtual void GetGammaRamp(D3DGAMMARAMP* ramp) = 0;
    // A levels value of 0 asks for the full mip chain down to 1x1. A 256x64 texture then gets 9
    // levels, since the larger side halves 256, 128, 64 and so on to 1 while the smaller side
    // stays at 1 once it gets there.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels,
                                        DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DVolumeTexture8** volumeTexture) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DCubeTexture8** cubeTexture) = 0;
    // The length is in bytes, not vertices: 100 vertices of 32 bytes need 3200. An fvf of 0 marks
    // a buffer whose layout comes from a shader declaration instead.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer) = 0;
    // This length is in bytes as well, so 300 indices take 600 bytes as D3DFMT_INDEX16 and 1200 as
    // D3DFMT_INDEX32.
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, BOOL lockable,
                                       IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample,
                                              IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                       IDirect3DSurface8** surface) = 0;
    // The destination is given as points without sizes, so a copy can't stretch. Null source
    // rectangles copy the whole surface, and null points keep each rectangle at its source
    // position.
    virtual HRESULT CopyRects(IDirect3DSurface8* sourceSurface, const RECT* sourceRects,
                              UINT rectCount, IDirect3DSurface8* destinationSurface,
                              const POINT* destPoints) = 0;
    // The source lies in system memory and the destination in the default pool. What gets copied
    // follows the source's dirty regions, which locks and the AddDirty calls extend.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture8* sourceTexture,
                                  IDirect3DBaseTexture8* destinationTexture) = 0;
    virtual HRESULT GetFrontBuffer(IDirect3DSurface8* destSurface) = 0;
    // The two arguments treat null differently: a null render target keeps the current colour
    // surface, but a null depth surface unbinds the depth buffer. Setting a target also resets the
    // viewport to cover it, so a custom viewport must be set afterwards.
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget,
                                    IDirect3DSurface8* newZStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** renderTarget) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface8** zStencilSurface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, not the whole target. The flags
    // choose which of colour, depth and stencil are touched; the values for the others are
    // ignored.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    // The given matrix is multiplied on the left of the current one, so with row vectors it acts
    // on a vertex before the existing transform does.
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
    // Setting a light doesn't switch it on; LightEnable does that separately. Indices may have
    // gaps and may exceed the number of lights that can be active at once.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;
    // The plane is four floats, and points with a*x + b*y + c*z + d >= 0 are kept. With {0, 1, 0,
    // -2} a point at y = 3 gives 1 and stays, while y = 1 gives -1 and is cut.
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    // Every state travels as a DWORD, and float states pass their bit pattern. A fog end of 1.0f
    // must arrive as 0x3F800000; a numeric cast would pass 1, which reads back as a tiny fraction.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    // Between this call and EndStateBlock, state setters are recorded into the block instead of
    // changing the device. The token is a plain number without a reference count, so it lives
    // until DeleteStateBlock.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* token) = 0;
    virtual HRESULT ApplyStateBlock(DWORD token) = 0;
    // Capturing refreshes the values of the states the block already holds; it doesn't add states
    // to it.
    virtual HRESULT CaptureStateBlock(DWORD token) = 0;
    virtual HRESULT DeleteStateBlock(DWORD token) = 0;
    virtual HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, DWORD* token) = 0;
    virtual HRESULT SetClipStatus(const D3DCLIPSTATUS8* clipStatus) = 0;
    virtual HRESULT GetClipStatus(D3DCLIPSTATUS8* clipStatus) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                         DWORD value) = 0;
    virtual HRESULT ValidateDevice(DWORD* numPasses) = 0;
    virtual HRESULT GetInfo(DWORD devInfoId, void* devInfoStruct, DWORD devInfoStructSize) = 0;
    virtual HRESULT SetPaletteEntries(UINT paletteNumber, const PALETTEENTRY* entries) = 0;
    virtual HRESULT GetPaletteEntries(UINT paletteNumber, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT paletteNumber) = 0;
    virtual HRESULT GetCurrentTexturePalette(UINT* paletteNumber) = 0;
    // The count is of primitives, and the vertices read depend on the type. Four triangles use 12
    // vertices as a list but 6 as a strip or fan.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE primitiveType, UINT startVertex,
                                  UINT primitiveCount) = 0;
    // The start index counts indices, not bytes. The base set by SetIndices is added to each index
    // fetched, so index 5 with base 100 reads vertex 105. The minimum index and vertex count
    // describe the range used before that base is added.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex,
                                         UINT numVertices, UINT startIndex,
                                         UINT primitiveCount) = 0;
    // The data is read straight from caller memory, which may be reused once the call returns.
    // Stream 0 is left unbound afterwards, so a following DrawPrimitive needs SetStreamSource
    // again.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT primitiveCount,
                                    const void* vertexStreamZeroData,
                                    UINT vertexStreamZeroStride) = 0;
    // Besides stream 0, this also clears the bound index buffer, so both must be set again before
    // the next buffered indexed draw.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitiveType, UINT minVertexIndex,
                                           UINT numVertexIndices, UINT primitiveCount,
                                           const void* indexData, D3DFORMAT indexDataFormat,
                                           const void* vertexStreamZeroData,
                                           UINT vertexStreamZeroStride) = 0;
    virtual HRESULT ProcessVertices(UINT srcStartIndex, UINT destIndex, UINT vertexCount,
                                    IDirect3DVertexBuffer8* destBuffer, DWORD flags) = 0;
    // A null function creates a shader that has only a declaration and runs the fixed-function
    // pipeline. The returned handle has bit 0 set, which is how SetVertexShader tells it from an
    // FVF code such as 0x112.
    virtual HRESULT CreateVertexShader(const DWORD* declaration, const DWORD* function,
                                       DWORD* handle, DWORD usage) = 0;
    // A handle is either an FVF code (no bit 0 set) or a handle from CreateVertexShader.
    virtual HRESULT SetVertexShader(DWORD handle) = 0;
    virtual HRESULT GetVertexShader(DWORD* handle) = 0;
    virtual HRESULT DeleteVertexShader(DWORD handle) = 0;
    // Index and count are in registers of four floats each. Register 4 with count 4 fills c4 to c7
    // and reads 16 floats, or 64 bytes, from the caller.
    virtual HRESULT SetVertexShaderConstant(DWORD registerIndex, const void* constantData,
                                            DWORD constantCount) = 0;
    virtual HRESULT GetVertexShaderConstant(DWORD registerIndex, void* constantData,
                                            DWORD constantCount) = 0;
    // The size is both input and output. A first call with null data returns the bytes needed, and
    // a second one fills a buffer of that size.
    virtual HRESULT GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT GetVertexShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                    UINT stride) = 0;
    virtual HRESULT GetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8** streamData,
                                    UINT* stride) = 0;
    // The base vertex index is stored with the binding instead of being passed to the draw, so
    // drawing another mesh from the same buffers means calling this again.
    virtual HRESULT SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) = 0;
    virtual HRESULT GetIndices(IDirect3DIndexBuffer8** indexData, UINT* baseVertexIndex) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* function, DWORD* handle) = 0;
    // Handle 0 unbinds the pixel program and returns blending to the texture stage states.
    virtual HRESULT SetPixelShader(DWORD handle) = 0;
    virtual HRESULT GetPixelShader(DWORD* handle) = 0;
    virtual HRESULT DeletePixelShader(DWORD handle) = 0;
    virtual HRESULT SetPixelShaderConstant(DWORD registerIndex, const void* constantData,
                                           DWORD constantCount) = 0;
    virtual HRESULT GetPixelShaderConstant(DWORD registerIndex, void* constantData,
                                           DWORD constantCount) = 0;
    virtual HRESULT GetPixelShaderFunction(DWORD handle, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT DrawRectPatch(UINT handle, const float* numSegs,
                                  const D3DRECTPATCH_INFO* rectPatchInfo) = 0;
    virtual HRESULT DrawTriPatch(UINT handle, const float* numSegs,
                                 const D3DTRIPATCH_INFO* triPatchInfo) = 0;
    virtual HRESULT DeletePatch(UINT handle) = 0;

protected:
    ~IDirect3DDevice8() = default;
};

// ---------------------------------------------------------------- swap chains
struct IDirect3DSwapChain8 : IUnknown {
    // This shows the chain's own back buffers, independently of the device's Present.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(UINT backBuffer, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface8** backBufferSurface) = 0;

protected:
    ~IDirect3DSwapChain8() = default;
};

// ---------------------------------------------------------------- resources
struct IDirect3DResource8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                   DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
    // The return value is the previous priority, not a result code, so it must not be tested with
    // FAILED().
    virtual DWORD SetPriority(DWORD priorityNew) = 0;
    virtual DWORD GetPriority() = 0;
    virtual void PreLoad() = 0;
    // The type tells which derived interface stands behind a base pointer, as after GetTexture,
    // and so which cast is valid.
    virtual D3DRESOURCETYPE GetType() = 0;

protected:
    ~IDirect3DResource8() = default;
};

// Sharing this base lets SetTexture and UpdateTexture take 2D, cube and volume textures through
// one parameter type.
struct IDirect3DBaseTexture8 : IDirect3DResource8 {
    virtual DWORD SetLOD(DWORD lodNew) = 0;
    virtual DWORD GetLOD() = 0;
    virtual DWORD GetLevelCount() = 0;

protected:
    ~IDirect3DBaseTexture8() = default;
};

struct IDirect3DTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surfaceLevel) = 0;
    // Rows are Pitch bytes apart, which may exceed width times pixel size, so row y starts at
    // pBits + y * Pitch. With a rectangle given, pBits points at its top left corner. Each locked
    // level needs its own UnlockRect.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // The rectangle is in level 0 coordinates, and null marks the whole texture.
    virtual HRESULT AddDirtyRect(const RECT* dirtyRect) = 0;

protected:
    ~IDirect3DTexture8() = default;
};

struct IDirect3DCubeTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES faceType, UINT level,
                                      IDirect3DSurface8** cubeMapSurface) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES faceType, UINT level, D3DLOCKED_RECT* lockedRect,
                             const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES faceType, UINT level) = 0;
    virtual HRESULT AddDirtyRect(D3DCUBEMAP_FACES faceType, const RECT* dirtyRect) = 0;

protected:
    ~IDirect3DCubeTexture8() = default;
};

struct IDirect3DVolumeTexture8 : IDirect3DBaseTexture8 {
    virtual HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT GetVolumeLevel(UINT level, IDirect3DVolume8** volumeLevel) = 0;
    // A locked box has two strides: the texel at (x, y, z) lies at pBits + z * SlicePitch + y *
    // RowPitch + x * texel size.
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* lockedVolume, const D3DBOX* box,
                            DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
    virtual HRESULT AddDirtyBox(const D3DBOX* dirtyBox) = 0;

protected:
    ~IDirect3DVolumeTexture8() = default;
};

struct IDirect3DVertexBuffer8 : IDirect3DResource8 {
    // sizeToLock 0 with offset 0 locks the whole buffer.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DVertexBuffer8() = default;
};

struct IDirect3DIndexBuffer8 : IDirect3DResource8 {
    // The offset and size are in bytes, so skipping ten 16-bit indices means an offset of 20.
    virtual HRESULT Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;

protected:
    ~IDirect3DIndexBuffer8() = default;
};

// Surfaces and volumes are not resources: they belong to a container (a texture, the device).
struct IDirect3DSurface8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                   DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
    // The id chooses which interface of the owner to ask for, so a texture level answers for its
    // texture's id and fails for one its owner doesn't support. A successful call adds a reference
    // that the caller must release.
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;

protected:
    ~IDirect3DSurface8() = default;
};

struct IDirect3DVolume8 : IUnknown {
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT SetPrivateData(REFGUID refguid, const void* data, DWORD sizeOfData,
                                   DWORD flags) = 0;
    virtual HRESULT GetPrivateData(REFGUID refguid, void* data, DWORD* sizeOfData) = 0;
    virtual HRESULT FreePrivateData(REFGUID refguid) = 0;
    virtual HRESULT GetContainer(REFIID riid, void** container) = 0;
    virtual HRESULT GetDesc(D3DVOLUME_DESC* desc) = 0;
    virtual HRESULT LockBox(D3DLOCKED_BOX* lockedVolume, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox() = 0;

protected:
    ~IDirect3DVolume8() = default;
};

// Returns NULL unless sdkVersion is D3D_SDK_VERSION.
PLATFORM_API IDirect3D8* Direct3DCreate8(UINT sdkVersion);
