// The device API: state defaults, lifetimes, locks, Reset, failure injection, device loss.
#include "fixture.h"

#include <d3dx8.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace d3d8tests;
namespace t = tessark::d3d8test;

namespace {

// One render state and the raw DWORD expected for it. Float states are given by their bit pattern:
// 0x3F800000 is 1.0f and 0x42800000 is 64.0f.
struct StateDefault {
    DWORD state;
    DWORD value;
};

// Documented defaults of a device with an automatic depth buffer.
const StateDefault kRenderDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_LASTPIXEL, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_FOGENABLE, FALSE}, {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE}, {D3DRS_FOGSTART, 0x00000000},
    {D3DRS_FOGEND, 0x3F800000}, {D3DRS_FOGDENSITY, 0x3F800000},
    {D3DRS_STENCILENABLE, FALSE}, {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILMASK, 0xFFFFFFFF},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF}, {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
    {D3DRS_WRAP0, 0}, {D3DRS_WRAP7, 0}, {D3DRS_CLIPPING, TRUE}, {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0}, {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE}, {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL}, {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_SOFTWAREVERTEXPROCESSING, TRUE}, {D3DRS_POINTSIZE, 0x3F800000},
    {D3DRS_POINTSCALE_A, 0x3F800000}, {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF}, {D3DRS_PATCHSEGMENTS, 0x3F800000},
    {D3DRS_POINTSIZE_MAX, 0x42800000}, {D3DRS_COLORWRITEENABLE, 0xF},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD}, {D3DRS_POSITIONORDER, D3DORDER_CUBIC},
    {D3DRS_NORMALORDER, D3DORDER_LINEAR},
};

}  // namespace

// The defaults have to be checked first, because the sweeps in the second half overwrite the
// states with arbitrary values. Nothing is drawn afterwards.
TEST_F(DeviceTest, RenderAndStageStatesStartAtTheirDefaultsAndReadBack) {
    for (const StateDefault& d : kRenderDefaults) {
        // A marker value, so that a getter which reports success without writing is noticed.
        DWORD v = 0xDEADBEEF;
        ASSERT_EQ(device_->GetRenderState((D3DRENDERSTATETYPE)d.state, &v), D3D_OK) << d.state;
        EXPECT_EQ(v, d.value) << "render state " << d.state;
    }
    // Stage 0 alone starts enabled, modulating colour and selecting the first alpha argument. Each
    // stage reads the coordinate set of its own number, so stage 3 expects 3.
    for (DWORD stage = 0; stage < 8; ++stage) {
        DWORD v;
        device_->GetTextureStageState(stage, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, stage == 0 ? (DWORD)D3DTOP_MODULATE : (DWORD)D3DTOP_DISABLE);
        device_->GetTextureStageState(stage, D3DTSS_ALPHAOP, &v);
        EXPECT_EQ(v, stage == 0 ? (DWORD)D3DTOP_SELECTARG1 : (DWORD)D3DTOP_DISABLE);
        device_->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &v);
        EXPECT_EQ(v, stage);
        device_->GetTextureStageState(stage, D3DTSS_ADDRESSU, &v);
        EXPECT_EQ(v, (DWORD)D3DTADDRESS_WRAP);
        device_->GetTextureStageState(stage, D3DTSS_MAXANISOTROPY, &v);
        EXPECT_EQ(v, 1u);
        device_->GetTextureStageState(stage, D3DTSS_RESULTARG, &v);
        EXPECT_EQ(v, (DWORD)D3DTA_CURRENT);
    }
    // Every defined state stores any value; undefined ones are refused.
    int defined = 0;
    // The value s * 7 + 1 differs for each state, so two states sharing storage could not go
    // unnoticed if one were read for the other. State 7 (D3DRS_ZENABLE) stores 50, which is no
    // valid depth mode: the setter does not judge values, just state numbers.
    for (DWORD s = 0; s < 256; ++s) {
        HRESULT hr = device_->SetRenderState((D3DRENDERSTATETYPE)s, s * 7 + 1);
        if (hr != D3D_OK) continue;
        ++defined;
        DWORD v;
        ASSERT_EQ(device_->GetRenderState((D3DRENDERSTATETYPE)s, &v), D3D_OK);
        EXPECT_EQ(v, s * 7 + 1);
        EXPECT_TRUE(s >= 7 && s <= 173) << s;
    }
    // Pins the number of accepted states; accepting one more or one fewer fails here even if it
    // lies within the range checked above.
    EXPECT_EQ(defined, 76);
    // Number 12 is a gap among the stage states, and stage 8 is one past the last of the eight
    // stages.
    EXPECT_EQ(device_->SetTextureStageState(0, (D3DTEXTURESTAGESTATETYPE)12, 1),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetTextureStageState(8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL);
    // Here t is a loop counter that hides the namespace alias. Stage 7 is used to show that the
    // last stage stores values as freely as the render states do: state 1 reads back 101.
    for (DWORD t = 1; t <= 28; ++t) {
        if (t == 12) continue;
        ASSERT_EQ(device_->SetTextureStageState(7, (D3DTEXTURESTAGESTATETYPE)t, t + 100), D3D_OK);
        DWORD v;
        device_->GetTextureStageState(7, (D3DTEXTURESTAGESTATETYPE)t, &v);
        EXPECT_EQ(v, t + 100);
    }
}

TEST_F(DeviceTest, TransformsViewportMaterialAndLights) {
    D3DMATRIX m = {};
    // Numbers the elements row by row, so m[1][2] is 6. As all sixteen differ, a transposed or
    // shifted copy fails the memcmp.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = (float)i;
    ASSERT_EQ(device_->SetTransform(D3DTS_TEXTURE3, &m), D3D_OK);
    D3DMATRIX r;
    device_->GetTransform(D3DTS_TEXTURE3, &r);
    EXPECT_EQ(std::memcmp(&r, &m, sizeof(m)), 0);
    // The world matrix was not set, so it must still be the identity after the texture matrix
    // changed.
    device_->GetTransform(D3DTS_WORLD, &r);
    EXPECT_EQ(r._11, 1.f);
    EXPECT_EQ(r._12, 0.f);
    // 4 lies between the projection transform (3) and the first texture transform (16) and names
    // no transform.
    EXPECT_EQ(device_->SetTransform((D3DTRANSFORMSTATETYPE)4, &m), D3DERR_INVALIDCALL);

    D3DVIEWPORT8 vp;
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 64u);
    EXPECT_EQ(vp.MaxZ, 1.f);
    // The left edge at 10 plus a width of 60 ends at 70, beyond the 64 pixels of the target.
    D3DVIEWPORT8 tooWide = {10, 0, 60, 64, 0.f, 1.f};
    EXPECT_EQ(device_->SetViewport(&tooWide), D3DERR_INVALIDCALL);
    // Ends at 40 across and 24 down, inside the target, with a depth range in order within 0 to 1.
    D3DVIEWPORT8 ok = {8, 8, 32, 16, 0.25f, 0.5f};
    EXPECT_EQ(device_->SetViewport(&ok), D3D_OK);

    D3DLIGHT8 light;
    // Light indices are not limited to a small table. An index that was neither set nor enabled
    // has no light to return.
    EXPECT_EQ(device_->GetLight(5000, &light), D3DERR_INVALIDCALL);
    // Enabling a light never set gives the default white directional light.
    ASSERT_EQ(device_->LightEnable(5000, TRUE), D3D_OK);
    ASSERT_EQ(device_->GetLight(5000, &light), D3D_OK);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r, 1.f);
    EXPECT_EQ(light.Direction.z, 1.f);
    BOOL enabled = FALSE;
    device_->GetLightEnable(5000, &enabled);
    EXPECT_TRUE(enabled);
    D3DLIGHT8 bad = {};
    bad.Type = D3DLIGHT_DIRECTIONAL;  // zero direction
    EXPECT_EQ(device_->SetLight(1, &bad), D3DERR_INVALIDCALL);
    bad.Type = D3DLIGHT_SPOT;
    // The direction is now nonzero, so the reason for the previous refusal is gone and the cone
    // angles are what is tested.
    bad.Direction = {0, 0, 1};
    bad.Theta = 1.f;
    bad.Phi = 0.5f;  // inner cone wider than the outer one
    EXPECT_EQ(device_->SetLight(1, &bad), D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, ReferenceCountsAndChildSurfacesKeepTheirTexture) {
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(64, 32, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    // Zero levels asked for the full chain: 64x32, 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1. The height
    // stays at 1 once it gets there, which makes level 6 the last.
    EXPECT_EQ(tex->GetLevelCount(), 7u);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(tex->GetLevelDesc(6, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(tex->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->AddRef(), 2u);
    EXPECT_EQ(tex->Release(), 1u);

    IDirect3DSurface8* level1 = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level1), D3D_OK);
    level1->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // The application's last texture reference goes; the surface keeps the texture alive.
    EXPECT_EQ(tex->Release(), 1u);
    IDirect3DTexture8* container = nullptr;
    ASSERT_EQ(level1->GetContainer(IID_IDirect3DTexture8, reinterpret_cast<void**>(&container)),
              D3D_OK);
    EXPECT_EQ(container, tex);
    // GetContainer handed out a counted pointer; keeping it would make the surface's final release
    // return 1.
    container->Release();
    D3DLOCKED_RECT lr;
    // Writing through the surface shows that the storage itself is still there, not merely the
    // interface.
    ASSERT_EQ(level1->LockRect(&lr, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678;
    level1->UnlockRect();
    // This was the last reference to the texture and its levels together, so tex and level1 must
    // not be used after it.
    EXPECT_EQ(level1->Release(), 0u);

    // Bindings keep what they bind alive without a public reference.
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    device_->SetStreamSource(0, vb, 12);
    // The public count reaches 0 while stream 0 still binds the buffer, so the object lives on and
    // can be fetched again below.
    EXPECT_EQ(vb->Release(), 0u);
    IDirect3DVertexBuffer8* back = nullptr;
    UINT stride = 0;
    device_->GetStreamSource(0, &back, &stride);
    EXPECT_EQ(back, vb);
    EXPECT_EQ(stride, 12u);
    // GetStreamSource raised the public count from 0 to 1, and this gives that reference back. The
    // binding still keeps the buffer.
    EXPECT_EQ(back->Release(), 0u);
    // Clearing the stream drops the last hold on the buffer, so neither vb nor back may be
    // followed afterwards.
    device_->SetStreamSource(0, nullptr, 0);
    // Unbinding keeps the stride.
    device_->GetStreamSource(0, &back, &stride);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(stride, 12u);
}

// Every object the application holds holds the device; the swap surfaces start with no public
// reference; a texture's levels count with it; bindings leave the public counts alone.
TEST_F(DeviceTest, ReferenceCountsFollowDirect3D8) {
    // Reads the device's count without changing it: Release returns what remains once the added
    // reference is gone.
    auto deviceRefs = [&] {
        device_->AddRef();
        return device_->Release();
    };
    const ULONG base = deviceRefs();
    EXPECT_EQ(base, 1u);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    // Texture, vertex buffer and index buffer each hold the device once, so the count is 1 + 3 =
    // 4.
    EXPECT_EQ(deviceRefs(), base + 3);
    EXPECT_EQ(tex->AddRef(), 2u);  // a second reference does not hold the device twice
    EXPECT_EQ(deviceRefs(), base + 3);
    tex->Release();

    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(1, &level), D3D_OK);
    // The texture pointer counts one, the surface from GetSurfaceLevel one and this AddRef one.
    EXPECT_EQ(level->AddRef(), 3u);  // the texture's count
    EXPECT_EQ(tex->Release(), 2u);
    // One reference is left, and it belongs to the texture and its level alike. That is why tex
    // can still be bound below although its own reference has been released.
    EXPECT_EQ(level->Release(), 1u);

    device_->SetTexture(0, tex);
    device_->SetStreamSource(0, vb, 16);
    device_->SetIndices(ib, 0);
    // Binding did not raise the public count: it goes from 1 to 2 here and not from 2 to 3.
    EXPECT_EQ(vb->AddRef(), 2u);
    EXPECT_EQ(vb->Release(), 1u);
    // Released while bound: gone for the application (and the device count), alive for drawing.
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
    EXPECT_EQ(deviceRefs(), base);
    // The bindings are the last holds on the three released objects, so clearing them lets the
    // objects go.
    device_->SetTexture(0, nullptr);
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);

    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The back buffer goes from no public reference to one, and with that it starts holding the
    // device. Releasing it returns to 0 and lets the device go again.
    EXPECT_EQ(deviceRefs(), base + 1);
    EXPECT_EQ(back->Release(), 0u);
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(device_->GetDepthStencilSurface(&depth), D3D_OK);
    // The depth surface counts for itself: one from GetDepthStencilSurface and one from this call.
    // Both must be returned before the device count is back at its base.
    EXPECT_EQ(depth->AddRef(), 2u);
    depth->Release();
    EXPECT_EQ(depth->Release(), 0u);
    EXPECT_EQ(deviceRefs(), base);
}

// Resource interfaces the device did not make: every call answers, none is ours.
template <class Interface, D3DRESOURCETYPE kType>
class ForeignResource : public Interface {
public:
    // Clears the out pointer as COM expects of a failed query, and knows no interface at all, not
    // even its own.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counting is all these two do. Nothing is deleted at zero, because the tests create these
    // objects as local variables.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetDevice(IDirect3DDevice8**) override { return D3DERR_INVALIDCALL; }
    HRESULT SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD SetPriority(DWORD) override { return 0; }
    DWORD GetPriority() override { return 0; }
    void PreLoad() override {}
    // Reports the genuine resource type, so a device that went by GetType alone would take the
    // object for one of its own.
    D3DRESOURCETYPE GetType() override { return kType; }
    // Starts at the creator's single reference. Tests read it at the end: any value but 1 means
    // the device kept or dropped a reference on an object it refused.
    ULONG refs = 1;
};

// Looks like a one-level texture from the outside but refuses to describe, hand out or lock that
// level, so a device that accepted it would get no texels from it.
class ForeignTexture final : public ForeignResource<IDirect3DTexture8, D3DRTYPE_TEXTURE> {
public:
    DWORD SetLOD(DWORD) override { return 0; }
    DWORD GetLOD() override { return 0; }
    DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override { return D3DERR_INVALIDCALL; }
    HRESULT GetSurfaceLevel(UINT, IDirect3DSurface8**) override { return D3DERR_INVALIDCALL; }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT UnlockRect(UINT) override { return D3DERR_INVALIDCALL; }
    HRESULT AddDirtyRect(const RECT*) override { return D3DERR_INVALIDCALL; }
};

// Stands in for both vertex and index buffers. Desc is a parameter because the GetDesc methods of
// the two interfaces fill different structures.
template <class Interface, class Desc, D3DRESOURCETYPE kType>
class ForeignBuffer final : public ForeignResource<Interface, kType> {
public:
    HRESULT Lock(UINT, UINT, BYTE**, DWORD) override { return D3DERR_INVALIDCALL; }
    HRESULT Unlock() override { return D3DERR_INVALIDCALL; }
    HRESULT GetDesc(Desc*) override { return D3DERR_INVALIDCALL; }
};

TEST_F(DeviceTest, StagesBindEveryKindOfOurTexturesAndRefuseOthers) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    IDirect3DCubeTexture8* cube = nullptr;
    ASSERT_EQ(device_->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
    ForeignTexture foreign;
    // The rows run in order and build on each other. A refused texture leaves the stage as the row
    // before left it: after the cube it stays the cube, after null it stays empty. Binding the
    // same texture twice in a row is covered too. The last row must end in null so that the
    // releases below end the objects.
    const struct {
        IDirect3DBaseTexture8* texture;
        HRESULT result;
        IDirect3DBaseTexture8* bound;  // what the stage holds after the call
    } cases[] = {
        {texture, D3D_OK, texture}, {cube, D3D_OK, cube},     {&foreign, D3DERR_INVALIDCALL, cube},
        {nullptr, D3D_OK, nullptr}, {&foreign, D3DERR_INVALIDCALL, nullptr}, {texture, D3D_OK, texture},
        {texture, D3D_OK, texture}, {cube, D3D_OK, cube},     {nullptr, D3D_OK, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_->SetTexture(3, c.texture), c.result);
        IDirect3DBaseTexture8* bound = nullptr;
        ASSERT_EQ(device_->GetTexture(3, &bound), D3D_OK);
        EXPECT_EQ(bound, c.bound);
        // GetTexture returned a counted pointer; without this release the final counts would not
        // be 0.
        if (bound) bound->Release();
    }
    // The device's holds leave the application's counts as they were.
    EXPECT_EQ(foreign.refs, 1u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(cube->Release(), 0u);
}

TEST_F(DeviceTest, StreamsAndIndicesBindOurBuffersAndRefuseOthers) {
    IDirect3DVertexBuffer8* vb[2] = {};
    IDirect3DIndexBuffer8* ib[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(device_->CreateVertexBuffer(96, 0, D3DFVF_XYZ, D3DPOOL_DEFAULT, &vb[i]), D3D_OK);
        ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib[i]), D3D_OK);
    }
    ForeignBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC, D3DRTYPE_VERTEXBUFFER> foreignVertices;
    ForeignBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC, D3DRTYPE_INDEXBUFFER> foreignIndices;
    // Each step binds a pair; the device keeps what it held before a refused call.
    const struct {
        IDirect3DVertexBuffer8* vertices;
        IDirect3DIndexBuffer8* indices;
        HRESULT result;
        IDirect3DVertexBuffer8* boundVertices;
        IDirect3DIndexBuffer8* boundIndices;
    } cases[] = {
        {vb[0], ib[0], D3D_OK, vb[0], ib[0]},
        {&foreignVertices, &foreignIndices, D3DERR_INVALIDCALL, vb[0], ib[0]},
        {vb[1], ib[1], D3D_OK, vb[1], ib[1]},
        {vb[1], ib[1], D3D_OK, vb[1], ib[1]},
        {nullptr, nullptr, D3D_OK, nullptr, nullptr},
        {&foreignVertices, &foreignIndices, D3DERR_INVALIDCALL, nullptr, nullptr},
        {vb[0], ib[1], D3D_OK, vb[0], ib[1]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(device_->SetStreamSource(0, c.vertices, 12), c.result);
        EXPECT_EQ(device_->SetIndices(c.indices, 0), c.result);
        IDirect3DVertexBuffer8* vertices = nullptr;
        UINT stride = 0;
        ASSERT_EQ(device_->GetStreamSource(0, &vertices, &stride), D3D_OK);
        EXPECT_EQ(vertices, c.boundVertices);
        // Both getters add a reference to a non-null result. It is returned at once so that the
        // counts checked at the end are the test's own.
        if (vertices) vertices->Release();
        IDirect3DIndexBuffer8* indices = nullptr;
        UINT base = 0;
        ASSERT_EQ(device_->GetIndices(&indices, &base), D3D_OK);
        EXPECT_EQ(indices, c.boundIndices);
        if (indices) indices->Release();
    }
    // Refused in a state block's recording too.
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    EXPECT_EQ(device_->SetStreamSource(0, &foreignVertices, 12), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetIndices(&foreignIndices, 0), D3DERR_INVALIDCALL);
    DWORD block = 0;
    ASSERT_EQ(device_->EndStateBlock(&block), D3D_OK);
    EXPECT_EQ(device_->DeleteStateBlock(block), D3D_OK);
    EXPECT_EQ(foreignVertices.refs, 1u);
    EXPECT_EQ(foreignIndices.refs, 1u);
    // The device's holds end with the binding; the application's counts are as it left them.
    ASSERT_EQ(device_->SetStreamSource(0, nullptr, 0), D3D_OK);
    ASSERT_EQ(device_->SetIndices(nullptr, 0), D3D_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vb[i]->Release(), 0u);
        EXPECT_EQ(ib[i]->Release(), 0u);
    }
}

TEST_F(DeviceTest, StrictModeReportsObjectsLeakedAtDeviceRelease) {
    // Strict mode is switched on before the buffer exists, so the leak below happens entirely
    // under it.
    t::SetStrictMode(true);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    // The buffer's reference is all that keeps the device.
    EXPECT_EQ(device_->Release(), 1u);
    device_ = nullptr;
    std::vector<std::string> reports = t::TakeStrictReports();
    ASSERT_EQ(reports.size(), 1u);
    // The report names the kind and the size of the object, which is how a leak can be traced to
    // its creation.
    EXPECT_NE(reports[0].find("index buffer 64 bytes"), std::string::npos) << reports[0];
    // The leaked object stays usable; the device lasts until its last reference goes.
    BYTE* data = nullptr;
    EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    ib->Unlock();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(ib->GetDevice(&device), D3D_OK);
    // GetDevice added one reference to the one the buffer holds, so giving it back leaves 1.
    EXPECT_EQ(device->Release(), 1u);
    // Ends the buffer and, with it, the last hold on the device. Neither may be used afterwards.
    EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(DeviceTest, BufferLockRanges) {
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(100, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZ, D3DPOOL_DEFAULT, &vb),
              D3D_OK);
    // A size of 0 means up to the end of the buffer, here 100 bytes. In the wrapping row the
    // 32-bit sum of offset and size is 0x10, which would pass a plain test of offset + size
    // against 100, so the check must not rely on that sum.
    struct Case {
        UINT offset, size;
        DWORD flags;
        HRESULT expected;
    } cases[] = {
        {0, 0, 0, D3D_OK},                          // whole buffer
        {40, 60, D3DLOCK_DISCARD, D3D_OK},          // range up to the end
        {40, 0, D3DLOCK_NOOVERWRITE, D3D_OK},       // from the offset to the end
        {40, 61, 0, D3DERR_INVALIDCALL},            // past the end
        {101, 0, 0, D3DERR_INVALIDCALL},            // offset past the end
        {0xFFFFFFF0u, 0x20, 0, D3DERR_INVALIDCALL},  // wrapping range
        // Read-only locks are granted on write-only buffers and with the writing flags too.
        {0, 0, D3DLOCK_READONLY, D3D_OK},
        {0, 0, D3DLOCK_READONLY | D3DLOCK_DISCARD, D3D_OK},
        {8, 8, D3DLOCK_READONLY | D3DLOCK_NOOVERWRITE, D3D_OK},
    };
    for (const Case& c : cases) {
        // A non-null dummy, so the else branch can tell that a refused lock clears the pointer.
        BYTE* data = reinterpret_cast<BYTE*>(1);
        EXPECT_EQ(vb->Lock(c.offset, c.size, &data, c.flags), c.expected) << c.offset << "+" << c.size;
        if (c.expected == D3D_OK) {
            std::vector<uint8_t> bytes;
            // Reads the contents while the lock is held. The write and the Unlock after it must
            // still work, so reading this way must not end the lock.
            t::ReadVertexBuffer(vb, &bytes);
            // The pointer starts at the locked offset, not at the start of the buffer, so the byte
            // is looked for at c.offset. It is written before the second lock attempt, which
            // receives the same pointer variable. The row at offset 8 does this under a read-only
            // lock and still expects the byte to arrive.
            data[0] = 0xAB;
            EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // already locked
            EXPECT_EQ(vb->Unlock(), D3D_OK);
            t::ReadVertexBuffer(vb, &bytes);
            EXPECT_EQ(bytes[c.offset], 0xAB);
        } else {
            EXPECT_EQ(data, nullptr);
        }
    }
    // Each granted lock was closed in the loop, so nothing is locked here and a buffer refuses the
    // call. Texture levels differ: they accept an extra unlock.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    D3DVERTEXBUFFER_DESC desc;
    vb->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 100u);
    EXPECT_EQ(desc.FVF, (DWORD)D3DFVF_XYZ);
    vb->Release();
}

// A new buffer reads as zeros before anything is written, also where it reuses the memory of a
// buffer just released with other bytes in it, and in every pool and size (large ones too).
TEST_F(DeviceTest, FreshBuffersReadZeroEvenInReusedMemory) {
    // The odd length 1 is used for index buffers as well: the length need not be a multiple of the
    // 2-byte index size.
    const UINT lengths[] = {1, 2, 96, 1000, 5000, 1u << 20};
    const D3DPOOL pools[] = {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM};
    // The baseline for the memory checks. Each round has to come back to it exactly, or the
    // following rounds would compare against a wrong figure.
    const UINT available = device_->GetAvailableTextureMem();
    for (UINT length : lengths)
        for (D3DPOOL pool : pools)
            for (int round = 0; round < 2; ++round) {
                IDirect3DVertexBuffer8* vb = nullptr;
                IDirect3DIndexBuffer8* ib = nullptr;
                ASSERT_EQ(device_->CreateVertexBuffer(length, 0, 0, pool, &vb), D3D_OK);
                ASSERT_EQ(device_->CreateIndexBuffer(length, 0, D3DFMT_INDEX16, pool, &ib), D3D_OK);
                std::vector<uint8_t> vertices, indices;
                ASSERT_TRUE(t::ReadVertexBuffer(vb, &vertices));
                ASSERT_TRUE(t::ReadIndexBuffer(ib, &indices));
                ASSERT_EQ(vertices.size(), length);
                ASSERT_EQ(indices.size(), length);
                // The number of zero bytes must equal the whole length, so a single leftover byte
                // fails.
                EXPECT_EQ(std::count(vertices.begin(), vertices.end(), 0), (long)length)
                    << length << " bytes, pool " << pool << ", round " << round;
                EXPECT_EQ(std::count(indices.begin(), indices.end(), 0), (long)length)
                    << length << " bytes, pool " << pool << ", round " << round;
                // Both buffers draw on the same budget, but just in the default pool: at 1 << 20
                // bytes the figure drops by 2097152 there and does not move for the managed and
                // system memory pools.
                EXPECT_EQ(device_->GetAvailableTextureMem(),
                          pool == D3DPOOL_DEFAULT ? available - 2 * length : available);
                // Dirty them all over before they go, for the next round to land on.
                BYTE* data = nullptr;
                ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
                // The fills are nonzero and differ between the two buffers. Round 1 asks for the
                // same sizes right after the release, when the dirtied memory is most likely to be
                // handed out again.
                std::memset(data, 0xCD, length);
                vb->Unlock();
                ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
                std::memset(data, 0xEF, length);
                ib->Unlock();
                EXPECT_EQ(vb->Release(), 0u);
                EXPECT_EQ(ib->Release(), 0u);
                EXPECT_EQ(device_->GetAvailableTextureMem(), available);
            }
}

// A vertex buffer holds at least one vertex of its format, judged afresh whenever the format
// changes from one creation to the next; an undecodable format is refused at any length.
TEST_F(DeviceTest, VertexBufferLengthsAgainstTheirFormat) {
    // Three floats of position.
    const DWORD xyz = D3DFVF_XYZ;                                // 12 bytes
    // Position 12, normal 12 and one pair of texture coordinates 8.
    const DWORD lit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;  // 32 bytes
    const DWORD broken = D3DFVF_XYZRHW | D3DFVF_NORMAL;  // transformed, yet with a normal
    // The order of the rows matters. Length 12 passes for xyz and is refused for lit straight
    // after, and xyz passes again after a broken format, so an answer remembered from the creation
    // before would fail. Format 0 describes no vertex, hence even a single byte is enough.
    struct Case {
        UINT length;
        DWORD fvf;
        HRESULT expected;
    } cases[] = {
        {12, xyz, D3D_OK},          {11, xyz, D3DERR_INVALIDCALL}, {12, lit, D3DERR_INVALIDCALL},
        {31, lit, D3DERR_INVALIDCALL}, {32, lit, D3D_OK},          {12, xyz, D3D_OK},
        {64, broken, D3DERR_INVALIDCALL}, {12, xyz, D3D_OK},       {31, lit, D3DERR_INVALIDCALL},
        {64, broken, D3DERR_INVALIDCALL}, {1, 0, D3D_OK},          {11, xyz, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(c.length, 0, c.fvf, D3DPOOL_MANAGED, &vb), c.expected)
            << c.length << " bytes, fvf 0x" << std::hex << c.fvf;
        // The pointer must be set on success and stay null on refusal, never a mixture of the two.
        EXPECT_EQ(vb != nullptr, c.expected == D3D_OK);
        if (vb) vb->Release();
    }
}

TEST_F(DeviceTest, TextureLockRectsAndDxtStorage) {
    t::CapabilityProfile profile;
    // The compressed format is off until the profile turns it on, and the query and the creation
    // have to agree on that both before and after.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_DXT5),
              D3DERR_NOTAVAILABLE);
    IDirect3DTexture8* tex = nullptr;
    EXPECT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &tex),
              D3DERR_INVALIDCALL);
    profile.dxtFormats = true;
    t::SetCapabilityProfile(profile);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_DXT5),
              D3D_OK);
    // The full chain from 16x8 has five levels, 16x8, 8x4, 4x2, 2x1 and 1x1, so level 4 used below
    // is the last.
    ASSERT_EQ(device_->CreateTexture(16, 8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 4 * 16);  // four blocks of 16 bytes per row of blocks
    tex->UnlockRect(0);
    // Level rectangles are not checked; the pointer is the rectangle's block.
    RECT unaligned = {6, 0, 8, 4};
    ASSERT_EQ(tex->LockRect(0, &lr, &unaligned, 0), D3D_OK);
    tex->UnlockRect(0);
    RECT block = {4, 4, 8, 8};
    ASSERT_EQ(tex->LockRect(0, &lr, &block, 0), D3D_OK);
    tex->UnlockRect(0);
    D3DSURFACE_DESC desc;
    tex->GetLevelDesc(4, &desc);  // 1x1 still holds one block
    EXPECT_EQ(desc.Size, 16u);
    tex->Release();

    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &tex), D3D_OK);
    D3DLOCKED_RECT first;
    // The right edge at 9 is beyond the width of 8. The lock succeeds, but the test does not write
    // through the pointer.
    RECT outside = {4, 4, 9, 8};
    ASSERT_EQ(tex->LockRect(0, &first, &outside, 0), D3D_OK);
    tex->UnlockRect(0);
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);  // unlocking an unlocked level succeeds
    // The lock returns a pointer to the rectangle's top-left texel, column 2 of row 3, so the
    // write through pBits without an offset must land there and nowhere else.
    RECT inner = {2, 3, 4, 4};
    ASSERT_EQ(tex->LockRect(0, &lr, &inner, 0), D3D_OK);
    *static_cast<uint16_t*>(lr.pBits) = 0xF800;  // red at (2, 3)
    // A refused second lock leaves the out values alone.
    D3DLOCKED_RECT again = lr;
    EXPECT_EQ(tex->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(again.pBits, lr.pBits);
    EXPECT_EQ(again.Pitch, lr.Pitch);
    tex->UnlockRect(0);
    tessark::platform::Frame f;
    ASSERT_TRUE(t::ReadTextureLevel(tex, 0, &f));
    // Index 3 * 8 + 2 = 26 is the written texel. Its five red bits are all set and widen to 0xFF.
    // The format has no alpha, so both this texel and its untouched neighbour read as opaque.
    EXPECT_EQ(f.pixels[3 * 8 + 2], 0xFFFF0000u);
    EXPECT_EQ(f.pixels[3 * 8 + 1], 0xFF000000u);
    tex->Release();
}

TEST_F(DeviceTest, ResetRefusesWhileDefaultResourcesLive) {
    t::SetStrictMode(true);
    IDirect3DTexture8* managed = nullptr;
    IDirect3DTexture8* video = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video), D3D_OK);
    // Changed from its default, and a texture bound, so that the checks after the successful Reset
    // can see both undone.
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetTexture(0, managed);

    D3DPRESENT_PARAMETERS p = Params(32, 16);
    // The live default-pool texture blocks the Reset. The call answers that the device is lost,
    // while TestCooperativeLevel from then on says it can be reset, so the way out is to release
    // the texture and call Reset again.
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    std::vector<std::string> reports = t::TakeStrictReports();
    // One report for two live textures: the managed one does not stand in the way of a Reset.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("alive at Reset: texture 8x8"), std::string::npos);

    // A back buffer the application holds keeps the device lost too.
    video->Release();
    IDirect3DSurface8* held = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &held), D3D_OK);
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);
    held->Release();
    // Discards what the attempt with the held back buffer reported, so that the check for no
    // reports at the end covers the successful Reset alone.
    t::TakeStrictReports();

    // Released but left bound, as texture and as render target: they go with Reset, which makes
    // the back buffer the target again.
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                     &target),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    target->GetSurfaceLevel(0, &level);
    ASSERT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
    device_->SetTexture(1, target);
    level->Release();
    EXPECT_EQ(target->Release(), 0u);
    // Taken while the released target is still alive through its two bindings. The count must be
    // lower after Reset, which shows that dropping the bindings really ended it.
    const int alive = t::LiveObjectCount();
    ASSERT_EQ(device_->Reset(&p), D3D_OK);
    EXPECT_LT(t::LiveObjectCount(), alive);
    IDirect3DSurface8* current = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(&current), D3D_OK);
    D3DSURFACE_DESC targetDesc;
    current->GetDesc(&targetDesc);
    // The released target was 16 wide and the new back buffer is 32, so the width tells which of
    // the two is the target now.
    EXPECT_EQ(targetDesc.Width, 32u);
    current->Release();
    EXPECT_EQ(p.BackBufferCount, 0u);  // the caller's parameters stay as given
    EXPECT_EQ(device_->TestCooperativeLevel(), D3D_OK);
    // New swap surfaces, default states, no bindings; managed resources survive.
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    bb->Release();
    DWORD lighting = 0;
    device_->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(lighting, (DWORD)TRUE);
    // Starts non-null, so the check proves that GetTexture wrote null for the emptied stage.
    IDirect3DBaseTexture8* bound = reinterpret_cast<IDirect3DBaseTexture8*>(1);
    device_->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    managed->UnlockRect(0);
    // Reaches 0 at once, as the texture has no public reference but the test's; Reset also removed
    // its binding on stage 0.
    EXPECT_EQ(managed->Release(), 0u);
    EXPECT_TRUE(t::TakeStrictReports().empty());
}

TEST_F(DeviceTest, InjectedFailures) {
    // With the trailing 1, 1 the first call passes, the second fails and the third passes again,
    // so the failure neither hits early nor lingers.
    t::InjectFailure(t::Call::CreateTexture, D3DERR_OUTOFVIDEOMEMORY, 1, 1);
    IDirect3DTexture8* a = nullptr;
    IDirect3DTexture8* b = nullptr;
    IDirect3DTexture8* c = nullptr;
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &a), D3D_OK);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &b),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &c), D3D_OK);

    // Without the extra arguments the next call fails and the one after it goes through. The same
    // holds for the Reset and CreateDevice failures below.
    t::InjectFailure(t::Call::Lock, D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(a->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(a->LockRect(0, &lr, nullptr, 0), D3D_OK);  // not left locked by the failure
    a->UnlockRect(0);
    a->Release();
    c->Release();

    t::InjectFailure(t::Call::Reset, D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS p = Params();
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);
    // The failed Reset must not leave the device in a state from which the same parameters are
    // refused.
    EXPECT_EQ(device_->Reset(&p), D3D_OK);

    t::InjectFailure(t::Call::CreateDevice, D3DERR_NOTAVAILABLE);
    IDirect3DDevice8* second = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_REF, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &p, &second),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, nullptr);
}

// Failures injected into render-target changes, level surfaces, created state blocks and the
// assembler come back as the injected result and change nothing; the next call succeeds.
TEST_F(DeviceTest, InjectedFailuresReachTargetsLevelsStateBlocksAndTheAssembler) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    IDirect3DSurface8* back = nullptr;
    // A counted pointer to the original target, needed both for the comparison after the failure
    // and to put the target back later.
    ASSERT_EQ(device_->GetRenderTarget(&back), D3D_OK);

    t::InjectFailure(t::Call::GetSurfaceLevel, E_OUTOFMEMORY);
    // The dummy shows that a failing GetSurfaceLevel clears the caller's pointer.
    level = reinterpret_cast<IDirect3DSurface8*>(1);
    EXPECT_EQ(target->GetSurfaceLevel(0, &level), E_OUTOFMEMORY);
    EXPECT_EQ(level, nullptr);
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);

    t::InjectFailure(t::Call::SetRenderTarget, D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetRenderTarget(level, nullptr), D3DERR_INVALIDCALL);
    IDirect3DSurface8* current = nullptr;
    device_->GetRenderTarget(&current);
    EXPECT_EQ(current, back);  // the failure kept the target
    current->Release();
    EXPECT_EQ(device_->SetRenderTarget(level, nullptr), D3D_OK);
    // Puts the back buffer back before the texture is released, so the texture does not stay alive
    // as the render target.
    EXPECT_EQ(device_->SetRenderTarget(back, nullptr), D3D_OK);

    t::InjectFailure(t::Call::CreateStateBlock, E_OUTOFMEMORY);
    DWORD token = 0xDEAD;
    EXPECT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &token), E_OUTOFMEMORY);
    // A failed CreateStateBlock leaves the token as it was, unlike the calls returning interfaces,
    // which null their pointers.
    EXPECT_EQ(token, 0xDEADu);
    ASSERT_EQ(device_->CreateStateBlock(D3DSBT_ALL, &token), D3D_OK);
    EXPECT_EQ(device_->DeleteStateBlock(token), D3D_OK);

    const char text[] = "vs.1.1\nmov oPos, v0\n";
    t::InjectFailure(t::Call::AssembleShader, E_OUTOFMEMORY);
    // Both out pointers start as non-null dummies, and the failure has to clear both, the error
    // buffer included, although there is no assembly error to describe.
    LPD3DXBUFFER code = reinterpret_cast<LPD3DXBUFFER>(1), errors = code;
    // The length leaves out the string's terminating zero.
    EXPECT_EQ(D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, &code, &errors), E_OUTOFMEMORY);
    EXPECT_EQ(code, nullptr);
    EXPECT_EQ(errors, nullptr);
    ASSERT_EQ(D3DXAssembleShader(text, sizeof text - 1, 0, nullptr, &code, &errors), D3D_OK);
    code->Release();

    level->Release();
    back->Release();
    target->Release();
}

TEST_F(DeviceTest, DeviceLossAnswersAsALostDevice) {
    // There are two stages of loss. In this first one the device cannot be recovered: Reset itself
    // answers that the device is lost.
    t::SetDeviceLoss(device_, t::DeviceLoss::Lost);
    D3DPRESENT_PARAMETERS p = Params();
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Reset(&p), D3DERR_DEVICELOST);
    // Drawing while lost is quietly dropped.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0), D3D_OK);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    // In the second stage Present still fails in the same way, but TestCooperativeLevel changes
    // its answer and Reset now succeeds. A caller therefore has to poll TestCooperativeLevel to
    // learn when Reset is worthwhile.
    t::SetDeviceLoss(device_, t::DeviceLoss::NotReset);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device_->Reset(&p), D3D_OK);
    // Reset alone ends the loss; the test does not clear it by hand.
    EXPECT_EQ(t::GetDeviceLoss(device_), t::DeviceLoss::None);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceTest, CreationFollowsTheCapabilityProfile) {
    t::CapabilityProfile profile;
    profile.hardwareTransform = false;
    profile.vertexShaderVersion = 0;
    // Lists two samples as the one supported type, so the query for four must be refused.
    profile.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    t::SetCapabilityProfile(profile);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                               D3DMULTISAMPLE_2_SAMPLES),
              D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE,
                                               D3DMULTISAMPLE_4_SAMPLES),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
                                           D3DFMT_D24S8),
              D3D_OK);
    D3DPRESENT_PARAMETERS p = Params();
    IDirect3DDevice8* hw = nullptr;
    // Hardware vertex processing depends on the transform capability that the profile has just
    // taken away.
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                 &p, &hw),
              D3DERR_INVALIDCALL);
    // Full screen needs a mode of the adapter.
    p.Windowed = FALSE;
    // A width of 641 belongs to no display mode. Windowed devices are not held to the mode list,
    // which is why Windowed is switched off first.
    p.BackBufferWidth = 641;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_REF, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &p, &hw),
              D3DERR_INVALIDCALL);
    p.BackBufferWidth = 640;
    p.BackBufferHeight = 480;
    // Software vertex processing stays available without the hardware capability, and 640 x 480 is
    // a mode of the adapter, so the same call now succeeds.
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_REF, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &p, &hw),
              D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS cp;
    hw->GetCreationParameters(&cp);
    EXPECT_EQ(cp.DeviceType, D3DDEVTYPE_REF);
    EXPECT_EQ(cp.hFocusWindow, Window());
    EXPECT_EQ(hw->Release(), 0u);
}

TEST_F(DeviceTest, SceneBracketsCopyRectsAndCallTrace) {
    // Scene calls must pair up: an end without a begin, a second begin and a Present inside the
    // scene are all refused, and none of these refusals ends the open scene, as the EndScene after
    // them succeeds.
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    // The string merely supplies the 12 bytes of a single point.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_POINTLIST, 1, "0123456789ab", 12),
              D3DERR_INVALIDCALL);  // outside a scene

    IDirect3DSurface8* a = nullptr;
    IDirect3DSurface8* b = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &a), D3D_OK);
    ASSERT_EQ(device_->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &b), D3D_OK);
    D3DLOCKED_RECT lr;
    a->LockRect(&lr, nullptr, 0);
    // Numbers the texels, so texel (x, y) holds y * 8 + x and the place a copied texel came from
    // can be read off its value.
    for (int i = 0; i < 64; ++i) static_cast<uint32_t*>(lr.pBits)[i] = 0xFF000000u | (uint32_t)i;
    a->UnlockRect();
    // The right and bottom edges are exclusive: this is the 2 x 2 block at columns 1 and 2, rows 2
    // and 3. Copied to (5, 6) it ends exactly at the 8 x 8 surface's corner.
    RECT r = {1, 2, 3, 4};
    POINT at = {5, 6};
    // Tracing is on just around the two copies, so the trace must hold two entries. The refused
    // copy is recorded as well.
    t::EnableCallTrace(true);
    ASSERT_EQ(device_->CopyRects(a, &r, 1, b, &at), D3D_OK);
    // From column 7 a block two wide would end at 9, outside the surface, so the whole copy is
    // refused and not clipped.
    POINT outside = {7, 6};
    EXPECT_EQ(device_->CopyRects(a, &r, 1, b, &outside), D3DERR_INVALIDCALL);
    t::EnableCallTrace(false);
    tessark::platform::Frame f;
    t::ReadSurface(b, &f);
    // Texel (1, 2) with number 17 arrives at (5, 6), and texel (2, 3) with number 26 at (6, 7).
    // Checking two opposite corners catches a copy that mixes up rows and columns.
    EXPECT_EQ(f.pixels[6 * 8 + 5], 0xFF000000u | (2 * 8 + 1));
    EXPECT_EQ(f.pixels[7 * 8 + 6], 0xFF000000u | (3 * 8 + 2));
    // Lies outside the copied block and keeps the zero the surface started with.
    EXPECT_EQ(f.pixels[0], 0u);
    std::vector<std::string> trace = t::TakeCallTrace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0], "CopyRects(1)");
    a->Release();
    b->Release();
}

TEST_F(DeviceTest, AvailableTextureMemoryCountsLiveDefaultPoolResources) {
    // Starts from the profile in force and changes one field, so the other capabilities stay as
    // they were.
    t::CapabilityProfile profile = t::GetCapabilityProfile();
    profile.availableTextureMem = 10000;
    t::SetCapabilityProfile(profile);
    const UINT start = device_->GetAvailableTextureMem();
    // The existing device answers with the new figure straight away, undiminished, as no counted
    // resource is alive yet.
    ASSERT_EQ(start, 10000u);
    IDirect3DVertexBuffer8 *vb = nullptr, *managed = nullptr, *late = nullptr, *big = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(3000, 0, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(2000, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(5000, 0, 0, D3DPOOL_MANAGED, &managed), D3D_OK);
    // The texture takes 16 * 16 * 4 = 1024 bytes and the managed buffer counts for nothing, so
    // 10000 - 3000 - 2000 - 1024 = 3976 are left.
    EXPECT_EQ(device_->GetAvailableTextureMem(), start - 3000 - 2000 - 1024);
    // 5000 bytes do not fit into 3976. The refused creation must not be charged, which the next
    // figure confirms.
    EXPECT_EQ(device_->CreateVertexBuffer(5000, 0, 0, D3DPOOL_DEFAULT, &big), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(ib->Release(), 0u);  // not the last made: the others keep their count
    // 5976 bytes are free again, so the request for 5000 that was refused a moment ago now
    // succeeds and leaves 976.
    EXPECT_EQ(device_->GetAvailableTextureMem(), start - 3000 - 1024);
    ASSERT_EQ(device_->CreateVertexBuffer(5000, 0, 0, D3DPOOL_DEFAULT, &late), D3D_OK);
    EXPECT_EQ(device_->GetAvailableTextureMem(), start - 3000 - 1024 - 5000);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(managed->Release(), 0u);
    // Just the 3000 of the default-pool buffer come back, which gives 3976; releasing the managed
    // buffer adds nothing.
    EXPECT_EQ(device_->GetAvailableTextureMem(), start - 1024 - 5000);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(late->Release(), 0u);
    // With every default-pool object released, in an order different from their creation, the
    // figure is back where it began.
    EXPECT_EQ(device_->GetAvailableTextureMem(), start);
}
