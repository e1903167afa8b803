// Direct3D 8's own answers on the calls the device provides: state, draws, creation and the
// adapter, each written from the documented or recorded behaviour.
#include "fixture.h"

#include <vector>

using namespace d3d8tests;
namespace t = tessark::d3d8test;

namespace {

// Matches D3DFVF_XYZRHW: positions already in screen space, 16 bytes each. The size is also passed
// as the stride, so a field added here needs a matching FVF.
struct ScreenVertex {
    float x, y, z, rhw;
};
// The triangle covers the upper left corner of the target, including pixel (4, 4), which the draw
// test reads back to see whether anything was drawn.
const ScreenVertex kTriangle[3] = {{0, 0, 0.5f, 1}, {64, 0, 0.5f, 1}, {0, 64, 0.5f, 1}};

}  // namespace

TEST_F(DeviceTest, LightsWorldMatricesInfoAndEmptyStateBlocks) {
    ASSERT_EQ(device_->LightEnable(3, TRUE), D3D_OK);
    BOOL enabled = 0;
    ASSERT_EQ(device_->GetLightEnable(3, &enabled), D3D_OK);
    // An enabled light is reported as 128 and not as TRUE, so callers must test for non-zero
    // instead of comparing with TRUE.
    EXPECT_EQ(enabled, 128);
    device_->LightEnable(3, FALSE);
    device_->GetLightEnable(3, &enabled);
    EXPECT_EQ(enabled, FALSE);

    // World matrices 1 to 255 start at the identity, each in a slot of its own.
    D3DMATRIX m = {}, got;
    // Elements run from 1 to 16, so _12 is 2 here and 0 in an identity. _11 is 1 in both, which
    // makes _12 the element that shows a leak between slots.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = float(i + 1);
    ASSERT_EQ(device_->SetTransform(D3DTS_WORLDMATRIX(7), &m), D3D_OK);
    // The neighbours 6 and 8 would catch an index that is off by one, and 1 and 255 are the ends
    // of the range.
    for (UINT n : {1u, 6u, 8u, 255u}) {
        ASSERT_EQ(device_->GetTransform(D3DTS_WORLDMATRIX(n), &got), D3D_OK);
        EXPECT_EQ(got._11, 1.f) << n;
        EXPECT_EQ(got._12, 0.f) << n;
    }
    device_->GetTransform(D3DTS_WORLDMATRIX(7), &got);
    EXPECT_EQ(std::memcmp(&got, &m, sizeof m), 0);
    // D3DTS_WORLD is world matrix 0, so it must not have picked up the matrix set for index 7
    // either.
    device_->GetTransform(D3DTS_WORLD, &got);
    EXPECT_EQ(got._12, 0.f);

    char info[64];
    EXPECT_EQ(device_->GetInfo(1, info, sizeof info), E_FAIL);
    // Token 0 names no recorded block, yet applying it is accepted and not an error.
    EXPECT_EQ(device_->ApplyStateBlock(0), D3D_OK);
}

TEST_F(DeviceTest, DrawsOfNothingSucceed) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // The buffer is never filled. That does no harm, because each draw that uses it either lacks a
    // binding or asks for zero primitives.
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof kTriangle, 0, D3DFVF_XYZRHW, D3DPOOL_MANAGED, &vb), D3D_OK);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    const uint16_t indices[3] = {0, 1, 2};
    device_->SetVertexShader(D3DFVF_XYZRHW);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    // The third argument from the end is the primitive count. Zero primitives is a successful draw
    // of nothing, even with valid vertices behind it.
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, kTriangle, sizeof(ScreenVertex)), D3D_OK);
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 0, indices, D3DFMT_INDEX16,
                                              kTriangle, sizeof(ScreenVertex)),
              D3D_OK);
    // Indexed draws without an index or a vertex buffer draw nothing.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    // Now indices are bound but stream 0 is not; the next step turns this round, with a stream and
    // no indices. Either gap alone must make the draw a successful no-op.
    device_->SetIndices(ib, 0);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    device_->SetStreamSource(0, vb, sizeof(ScreenVertex));
    device_->SetIndices(nullptr, 0);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3D_OK);
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0), D3D_OK);
    // Both bindings are present here, so the primitive count of 0 is the only reason nothing
    // appears.
    device_->SetIndices(ib, 0);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 0), D3D_OK);
    device_->SetIndices(nullptr, 0);
    // No shader and no FVF: accepted, but nothing can be drawn with it.
    EXPECT_EQ(device_->SetVertexShader(0), D3D_OK);
    // Without a shader the missing piece is an error and not an empty draw, although the stream is
    // bound and one triangle is asked for.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    device_->EndScene();
    // The clear colour is still there, so none of the accepted calls above drew the triangle.
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
    // A bound buffer is also held by the device, so the stream is unbound before the test gives up
    // its own reference.
    device_->SetStreamSource(0, nullptr, 0);
    vb->Release();
    ib->Release();
}

// A draw from user memory unsets stream 0 and the indices on the device, also while a state
// block records; the block records nothing of it.
TEST_F(DeviceTest, UserMemoryDrawsUnsetTheStreamsWhileRecording) {
    IDirect3DVertexBuffer8* a = nullptr;
    IDirect3DVertexBuffer8* b = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &a), D3D_OK);
    ASSERT_EQ(device_->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &b), D3D_OK);
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    const uint16_t indices[3] = {0, 1, 2};
    device_->SetStreamSource(0, a, 16);
    device_->SetIndices(ib, 0);
    device_->SetVertexShader(D3DFVF_XYZRHW);
    // The bindings are made before recording starts, so the block holds none of them, and any
    // change it shows later could only come from the draw.
    ASSERT_EQ(device_->BeginStateBlock(), D3D_OK);
    device_->BeginScene();
    EXPECT_EQ(device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, indices, D3DFMT_INDEX16,
                                              kTriangle, sizeof(ScreenVertex)),
              D3D_OK);
    device_->EndScene();
    DWORD block = 0;
    ASSERT_EQ(device_->EndStateBlock(&block), D3D_OK);
    // The out variables start with non-null values, so a null answer proves that the device wrote
    // it.
    IDirect3DVertexBuffer8* stream = a;
    UINT stride = 1;
    device_->GetStreamSource(0, &stream, &stride);
    EXPECT_EQ(stream, nullptr);
    IDirect3DIndexBuffer8* bound = ib;
    UINT base = 1;
    device_->GetIndices(&bound, &base);
    EXPECT_EQ(bound, nullptr);
    // A different buffer is bound before the block is applied. Had the block recorded the unset
    // stream, applying it would replace b with null.
    device_->SetStreamSource(0, b, 16);
    ASSERT_EQ(device_->ApplyStateBlock(block), D3D_OK);
    device_->GetStreamSource(0, &stream, &stride);
    EXPECT_EQ(stream, b);
    // GetStreamSource adds a reference to the buffer it returns; without this release b would stay
    // alive after the test.
    if (stream) stream->Release();
    device_->SetStreamSource(0, nullptr, 0);
    device_->DeleteStateBlock(block);
    a->Release();
    b->Release();
    ib->Release();
}

TEST_F(DeviceTest, ProgramTokensNeedTheWholeBuffer) {
    // Three tokens, so the declaration is 12 bytes long. The two programs hold five tokens each,
    // 20 bytes, with a single mov between the version and the end token.
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD function[] = {D3DVS_VERSION(1, 1), D3DSIO_MOV, 0x800F0000u | (DWORD(D3DSPR_RASTOUT) << 28),
                              0x80E40000u | (DWORD(D3DSPR_INPUT) << 28), D3DVS_END()};
    const DWORD pixel[] = {D3DPS_VERSION(1, 1), D3DSIO_MOV, 0x800F0000u,
                           0x80E40000u | (DWORD(D3DSPR_INPUT) << 28), D3DPS_END()};
    DWORD h = 0, ps = 0;
    ASSERT_EQ(device_->CreateVertexShader(decl, function, &h, 0), D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(pixel, &ps), D3D_OK);
    // Room for 32 bytes, enough for the largest size claimed below: 20 bytes plus 8.
    std::vector<DWORD> buffer(8);
    for (int which = 0; which < 3; ++which) {
        DWORD size = 0;
        // All three getters share one contract, so the lambda picks one by index and the same
        // checks run over each.
        auto get = [&](void* data, DWORD* s) {
            return which == 0   ? device_->GetVertexShaderDeclaration(h, data, s)
                   : which == 1 ? device_->GetVertexShaderFunction(h, data, s)
                                : device_->GetPixelShaderFunction(ps, data, s);
        };
        // A null data pointer only asks for the size in bytes.
        ASSERT_EQ(get(nullptr, &size), D3D_OK);
        const DWORD whole = size;
        EXPECT_EQ(whole, which == 0 ? sizeof decl : which == 1 ? sizeof function : sizeof pixel);
        // One token short is refused as a whole: there is no partial copy, and the size passed in
        // stays as it was. For the declaration that means 8 stays 8.
        size = whole - 4;
        EXPECT_EQ(get(buffer.data(), &size), D3DERR_INVALIDCALL);
        EXPECT_EQ(size, whole - 4);
        // A larger buffer is accepted and the size is cut back to what was written, so 20 becomes
        // 12 for the declaration.
        size = whole + 8;
        EXPECT_EQ(get(buffer.data(), &size), D3D_OK);
        EXPECT_EQ(size, whole);
    }
    device_->DeleteVertexShader(h);
    device_->DeletePixelShader(ps);
}

TEST_F(DeviceTest, CreationAnswers) {
    // An unknown format leaves the out pointer as it was.
    IDirect3DTexture8* tex = reinterpret_cast<IDirect3DTexture8*>(8);
    // The pointer value 8 is a marker that is only compared, never dereferenced. Had the call
    // stored null or an object, the comparison after it would fail.
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex, reinterpret_cast<IDirect3DTexture8*>(8));
    IDirect3DCubeTexture8* cube = reinterpret_cast<IDirect3DCubeTexture8*>(8);
    EXPECT_EQ(device_->CreateCubeTexture(4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &cube), D3DERR_INVALIDCALL);
    EXPECT_EQ(cube, reinterpret_cast<IDirect3DCubeTexture8*>(8));
    IDirect3DIndexBuffer8* ib = reinterpret_cast<IDirect3DIndexBuffer8*>(8);
    EXPECT_EQ(device_->CreateIndexBuffer(8, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &ib), D3DERR_INVALIDCALL);
    EXPECT_EQ(ib, reinterpret_cast<IDirect3DIndexBuffer8*>(8));
    // One marker serves three surface calls, so the single check after them covers each: a write
    // by one of them would still be visible at the end.
    IDirect3DSurface8* s = reinterpret_cast<IDirect3DSurface8*>(8);
    EXPECT_EQ(device_->CreateImageSurface(4, 4, D3DFMT_UNKNOWN, &s), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateRenderTarget(4, 4, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, FALSE, &s),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateDepthStencilSurface(4, 4, D3DFMT_UNKNOWN, D3DMULTISAMPLE_NONE, &s),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(s, reinterpret_cast<IDirect3DSurface8*>(8));

    // Dynamic render targets are refused; D24X8 is a depth format.
    tex = nullptr;
    // Both usages are accepted flags by themselves; it is the combination that is refused.
    EXPECT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC, D3DFMT_X8R8G8B8,
                                     D3DPOOL_DEFAULT, &tex),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D24X8),
              D3D_OK);
    // A successful creation replaces the marker in s with a real surface, and only from here on
    // may it be released.
    ASSERT_EQ(device_->CreateDepthStencilSurface(8, 8, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, &s), D3D_OK);
    s->Release();
    // The unknown format stands in the adapter's place here, and the texture format asked about is
    // an ordinary one, so the refusal comes from the former.
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
}

TEST_F(DeviceTest, MultisampleTypesTheAdapterLacksAreNotAvailable) {
    t::CapabilityProfile profile;
    // The profile offers two samples only, so four samples is a known type that this adapter
    // lacks. The answer is therefore D3DERR_NOTAVAILABLE and not D3DERR_INVALIDCALL.
    profile.multiSampleTypes = {D3DMULTISAMPLE_2_SAMPLES};
    t::SetCapabilityProfile(profile);
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, FALSE, &s),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device_->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_4_SAMPLES, &s),
              D3DERR_NOTAVAILABLE);
    // The same call with the type the profile lists succeeds, which ties the refusals above to the
    // sample count.
    ASSERT_EQ(device_->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_2_SAMPLES, FALSE, &s), D3D_OK);
    s->Release();
    D3DPRESENT_PARAMETERS p = Params();
    // Device creation applies the same check to the back buffer and leaves the out pointer null.
    p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    IDirect3DDevice8* other = nullptr;
    EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(DeviceTest, RenderTargetsOfAnotherDeviceAreRefused) {
    D3DPRESENT_PARAMETERS p = Params();
    IDirect3DDevice8* other = nullptr;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &other),
              D3D_OK);
    IDirect3DSurface8* foreign = nullptr;
    // Size and format equal those of the test's own surface, so only the owning device can be the
    // reason for the refusal.
    ASSERT_EQ(other->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &foreign), D3D_OK);
    IDirect3DSurface8* foreignDepth = nullptr;
    ASSERT_EQ(other->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &foreignDepth), D3D_OK);
    IDirect3DSurface8* own = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, FALSE, &own), D3D_OK);
    EXPECT_EQ(device_->SetRenderTarget(foreign, nullptr), D3DERR_INVALIDCALL);
    // One foreign surface is enough to refuse the whole call. The next call repeats it without the
    // depth surface and succeeds, so the target was not at fault.
    EXPECT_EQ(device_->SetRenderTarget(own, foreignDepth), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->SetRenderTarget(own, nullptr), D3D_OK);
    // The device still has this surface bound as its target; the test gives up only its own
    // reference.
    own->Release();
    foreign->Release();
    foreignDepth->Release();
    // Surfaces hold their device, so this count reaches 0 only because both foreign surfaces were
    // released first.
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(DeviceTest, CursorStaysHiddenUntilItHasAnImage) {
    // ShowCursor answers the visibility before the call. The second call still gets FALSE, since
    // the request alone shows nothing.
    EXPECT_EQ(device_->ShowCursor(TRUE), FALSE);
    EXPECT_EQ(device_->ShowCursor(TRUE), FALSE);  // asked for, but no image yet
    IDirect3DSurface8* image = nullptr;
    ASSERT_EQ(device_->CreateImageSurface(32, 32, D3DFMT_A8R8G8B8, &image), D3D_OK);
    ASSERT_EQ(device_->SetCursorProperties(0, 0, image), D3D_OK);
    // The TRUE answer shows that the earlier request was remembered and took effect once an image
    // was set, with no further ShowCursor(TRUE).
    EXPECT_EQ(device_->ShowCursor(FALSE), TRUE);
    EXPECT_EQ(device_->ShowCursor(TRUE), FALSE);
    image->Release();
}

TEST_F(DeviceTest, FullScreenDeviceSetsTheAdapterMode) {
    // Kept to check at the end that releasing the full-screen device gives the desktop its mode
    // back.
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    device_->Release();
    // The released device must not be used through the fixture's pointer any more, so it is
    // cleared.
    device_ = nullptr;
    D3DPRESENT_PARAMETERS p = Params(640, 480);
    p.Windowed = FALSE;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    // The 16-bit depth format goes with the 16-bit back buffer chosen above.
    p.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice8* full = nullptr;
    // Full screen takes the presentation intervals the caps report.
    for (UINT interval : {UINT(D3DPRESENT_INTERVAL_TWO), UINT(D3DPRESENT_INTERVAL_FOUR), 0x12u}) {
        p.FullScreen_PresentationInterval = interval;
        EXPECT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &full),
                  D3DERR_INVALIDCALL)
            << interval;
    }
    // Only the interval differs from the refused attempts, so the remaining parameters are shown
    // to be valid.
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, Window(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &full),
              D3D_OK);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Height, 480u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    // The last release both destroys the device and restores the adapter mode, so the mode is read
    // again only after it.
    EXPECT_EQ(full->Release(), 0u);
    ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, desktop.Width);
    EXPECT_EQ(mode.Format, desktop.Format);
}

namespace {

// A 4 x 4 texture's level 0 as ARGB values, or its texel (x, y).
uint32_t Texel(IDirect3DTexture8* tex, int x, int y) {
    // A failed read leaves an expectation failure and may leave no pixels; answering 0 then avoids
    // indexing an empty vector.
    tessark::platform::Frame f;
    EXPECT_TRUE(t::ReadTextureLevel(tex, 0, &f));
    return f.pixels.empty() ? 0 : f.pixels[size_t(y) * f.width + x];
}

void Fill(IDirect3DTexture8* tex, uint32_t argb, DWORD flags = 0, const RECT* rect = nullptr) {
    D3DLOCKED_RECT lr;
    // Fill returns here when the lock fails, but the calling test goes on, since a fatal assertion
    // leaves only the function it stands in.
    ASSERT_EQ(tex->LockRect(0, &lr, rect, flags), D3D_OK);
    // Without a rectangle the size is taken as 4 x 4, so larger textures need one. With a
    // rectangle pBits already points at its corner, so the loops start at 0 either way. Rows
    // advance by Pitch, which may exceed the row's own bytes.
    const int w = rect ? rect->right - rect->left : 4, h = rect ? rect->bottom - rect->top : 4;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &argb, 4);
    tex->UnlockRect(0);
}

}  // namespace

// UpdateTexture goes from system memory to the device's memory, between textures of one format
// whose sizes meet, and copies what the source marked dirty: all of it when new, what a lock or
// AddDirtyRect touched since, nothing that NO_DIRTY_UPDATE or READONLY locks touched.
TEST_F(DeviceTest, UpdateTextureCopiesTheDirtyParts) {
    IDirect3DTexture8 *system = nullptr, *video = nullptr, *managed = nullptr, *other = nullptr,
                      *larger = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &other), D3D_OK);
    ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &larger), D3D_OK);
    // These three calls each break the pool rule in one place: a managed source, a managed
    // destination and a source in device memory.
    EXPECT_EQ(device_->UpdateTexture(managed, video), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->UpdateTexture(system, managed), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->UpdateTexture(video, video), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->UpdateTexture(other, video), D3DERR_INVALIDCALL);  // formats differ
    EXPECT_EQ(device_->UpdateTexture(larger, video), D3D_OK);             // its level 1 is 4 x 4

    // This write goes through an ordinary lock and the texture is new as well, so the first update
    // copies all of it.
    Fill(system, 0xFF112233);
    ASSERT_EQ(device_->UpdateTexture(system, video), D3D_OK);
    EXPECT_EQ(Texel(video, 3, 3), 0xFF112233u);
    // The system texture now holds the new colour everywhere, but nothing is marked dirty, so the
    // update succeeds and copies nothing.
    Fill(system, 0xFF445566, D3DLOCK_NO_DIRTY_UPDATE);
    ASSERT_EQ(device_->UpdateTexture(system, video), D3D_OK);
    EXPECT_EQ(Texel(video, 0, 0), 0xFF112233u);  // clean since the last update
    // Right and bottom are exclusive: the rectangle covers texels 2 and 3 in both directions. The
    // colour written without marking arrives at (3, 3), while (0, 0) keeps the old one.
    RECT corner = {2, 2, 4, 4};
    ASSERT_EQ(system->AddDirtyRect(&corner), D3D_OK);
    ASSERT_EQ(device_->UpdateTexture(system, video), D3D_OK);
    EXPECT_EQ(Texel(video, 0, 0), 0xFF112233u);
    EXPECT_EQ(Texel(video, 3, 3), 0xFF445566u);
    D3DLOCKED_RECT lr;
    // A read-only lock of the whole level. If it marked the level dirty, texel (1, 0) would turn
    // to 0xFF445566 in the update below.
    ASSERT_EQ(system->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    system->UnlockRect(0);
    // One column wide and four rows high, so the next update may change x = 0 and nothing else.
    RECT left = {0, 0, 1, 4};
    Fill(system, 0xFF778899, 0, &left);
    ASSERT_EQ(device_->UpdateTexture(system, video), D3D_OK);
    EXPECT_EQ(Texel(video, 0, 2), 0xFF778899u);
    EXPECT_EQ(Texel(video, 1, 0), 0xFF112233u);  // never dirty since the first update
    EXPECT_EQ(Texel(video, 3, 3), 0xFF445566u);
    for (IDirect3DTexture8* tex : {system, video, managed, other, larger}) tex->Release();
}

TEST_F(DeviceTest, TextureStorageLocksAndPriorities) {
    // Levels lie one after the other.
    IDirect3DTexture8* tex = nullptr;
    // Three levels of 8 x 4, 4 x 2 and 2 x 1. All are locked at the same time so that their
    // addresses can be compared.
    ASSERT_EQ(device_->CreateTexture(8, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
    D3DLOCKED_RECT l0, l1, l2;
    ASSERT_EQ(tex->LockRect(0, &l0, nullptr, 0), D3D_OK);
    ASSERT_EQ(tex->LockRect(1, &l1, nullptr, 0), D3D_OK);
    ASSERT_EQ(tex->LockRect(2, &l2, nullptr, 0), D3D_OK);
    // A level starts its own pitch times its own rows after the one before: four rows for level 0,
    // two for level 1. With unpadded rows of 32 and 16 bytes that is 128 and then 32 bytes.
    EXPECT_EQ(static_cast<uint8_t*>(l1.pBits), static_cast<uint8_t*>(l0.pBits) + l0.Pitch * 4);
    EXPECT_EQ(static_cast<uint8_t*>(l2.pBits), static_cast<uint8_t*>(l1.pBits) + l1.Pitch * 2);
    for (UINT i = 0; i < 3; ++i) tex->UnlockRect(i);
    // Managed resources keep a priority, others do not.
    EXPECT_EQ(tex->SetPriority(7), 0u);
    EXPECT_EQ(tex->GetPriority(), 7u);
    tex->Release();
    IDirect3DTexture8* system = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system), D3D_OK);
    // The call is accepted without an error, but the value is dropped, as the following read
    // shows.
    EXPECT_EQ(system->SetPriority(7), 0u);
    EXPECT_EQ(system->GetPriority(), 0u);
    system->Release();
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(16, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    EXPECT_EQ(vb->SetPriority(3), 0u);
    EXPECT_EQ(vb->GetPriority(), 3u);
    vb->Release();

    // DEFAULT-pool textures lock only when DYNAMIC.
    IDirect3DTexture8* video = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video), D3D_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(video->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    video->Release();
    ASSERT_EQ(device_->CreateTexture(4, 4, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &video), D3D_OK);
    EXPECT_EQ(video->LockRect(0, &lr, nullptr, 0), D3D_OK);
    video->UnlockRect(0);
    video->Release();

    // Under POW2 with NONPOW2CONDITIONAL other sizes come without mip levels.
    IDirect3DTexture8* odd = nullptr;
    // A level count of 0 asks for the full chain and is refused just like an explicit 2. It is not
    // cut down to the one level that would be allowed.
    EXPECT_EQ(device_->CreateTexture(12, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &odd), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreateTexture(12, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &odd), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateTexture(12, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &odd), D3D_OK);
    odd->Release();
}

namespace {

// What the application can hold: made, or fetched from the device or a texture. Device memory
// the application still holds keeps Reset from succeeding.
struct HeldObject {
    const char* name;
    // Returns one reference that the caller must release, or null on failure. A plain function
    // pointer is enough because the templates take the pool at compile time and the lambdas in the
    // table capture nothing.
    IUnknown* (*make)(IDirect3DDevice8*);
    // True for D3DPOOL_DEFAULT resources, for render targets and depth surfaces, and for the
    // surfaces fetched from the device; false for managed and system memory.
    bool blocksReset;
};

// The result of the creation call is not checked here: the pointer starts as null and the tests
// assert that it is not.
template <D3DPOOL Pool>
IUnknown* MakeTexture(IDirect3DDevice8* d) {
    IDirect3DTexture8* t = nullptr;
    d->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, Pool, &t);
    return t;
}
template <D3DPOOL Pool>
IUnknown* MakeCube(IDirect3DDevice8* d) {
    IDirect3DCubeTexture8* t = nullptr;
    d->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, Pool, &t);
    return t;
}
template <D3DPOOL Pool>
IUnknown* MakeVertexBuffer(IDirect3DDevice8* d) {
    IDirect3DVertexBuffer8* b = nullptr;
    d->CreateVertexBuffer(64, 0, 0, Pool, &b);
    return b;
}
template <D3DPOOL Pool>
IUnknown* MakeIndexBuffer(IDirect3DDevice8* d) {
    IDirect3DIndexBuffer8* b = nullptr;
    d->CreateIndexBuffer(64, 0, D3DFMT_INDEX16, Pool, &b);
    return b;
}
// A level or face outlives the application's hold on its texture.
template <DWORD Usage, D3DPOOL Pool>
IUnknown* MakeLevel(IDirect3DDevice8* d) {
    IDirect3DTexture8* t = nullptr;
    IDirect3DSurface8* s = nullptr;
    // Unlike the makers above, this one uses the texture right away, so a failed creation has to
    // leave before the pointer is dereferenced.
    if (d->CreateTexture(8, 8, 1, Usage, D3DFMT_X8R8G8B8, Pool, &t) != D3D_OK) return nullptr;
    t->GetSurfaceLevel(0, &s);
    // Only the surface is handed out. It keeps its texture alive, so releasing the surface later
    // lets go of both.
    t->Release();
    return s;
}
IUnknown* MakeFace(IDirect3DDevice8* d) {
    IDirect3DCubeTexture8* t = nullptr;
    IDirect3DSurface8* s = nullptr;
    if (d->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK) return nullptr;
    t->GetCubeMapSurface(D3DCUBEMAP_FACE_NEGATIVE_Z, 0, &s);
    t->Release();
    return s;
}

// Both tests below walk this table. A new kind of object needs only a row here, and its flag must
// say whether holding it makes Reset fail.
const HeldObject kHeldObjects[] = {
    {"managed texture", MakeTexture<D3DPOOL_MANAGED>, false},
    {"system-memory texture", MakeTexture<D3DPOOL_SYSTEMMEM>, false},
    {"device texture", MakeTexture<D3DPOOL_DEFAULT>, true},
    {"managed cube", MakeCube<D3DPOOL_MANAGED>, false},
    {"device cube", MakeCube<D3DPOOL_DEFAULT>, true},
    {"managed vertex buffer", MakeVertexBuffer<D3DPOOL_MANAGED>, false},
    {"device vertex buffer", MakeVertexBuffer<D3DPOOL_DEFAULT>, true},
    {"system-memory index buffer", MakeIndexBuffer<D3DPOOL_SYSTEMMEM>, false},
    {"device index buffer", MakeIndexBuffer<D3DPOOL_DEFAULT>, true},
    {"image surface",
     [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateImageSurface(8, 8, D3DFMT_A8R8G8B8, &s);
         return s;
     },
     false},
    {"render target",
     [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &s);
         return s;
     },
     true},
    {"depth stencil surface",
     [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &s);
         return s;
     },
     true},
    {"back buffer",
     [](IDirect3DDevice8* d) -> IUnknown* {
         // This surface and the two that follow exist already and are only fetched. The getter
         // adds a reference, so the caller releases them exactly like created objects.
         IDirect3DSurface8* s = nullptr;
         d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s);
         return s;
     },
     true},
    {"current target",
     [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->GetRenderTarget(&s);
         return s;
     },
     true},
    {"automatic depth surface",
     [](IDirect3DDevice8* d) -> IUnknown* {
         IDirect3DSurface8* s = nullptr;
         d->GetDepthStencilSurface(&s);
         return s;
     },
     true},
    {"managed texture level", MakeLevel<0, D3DPOOL_MANAGED>, false},
    {"render-target texture level", MakeLevel<D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT>, true},
    {"cube face", MakeFace, false},
};

}  // namespace

// Whatever the application holds holds the device once; the last release of each gives 0 and
// leaves the device's count as it was.
TEST_F(DeviceTest, EveryHeldObjectHoldsTheDevice) {
    // Release answers the count that remains, so adding a reference and releasing it again reads
    // the count without changing it.
    auto deviceRefs = [&] {
        device_->AddRef();
        return device_->Release();
    };
    // Taken before the table is walked, because the fixture and the device may hold references of
    // their own; only differences from this value count.
    const ULONG base = deviceRefs();
    for (const HeldObject& c : kHeldObjects) {
        IUnknown* object = c.make(device_);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(deviceRefs(), base + 1) << c.name;
        // The answer 2 means the application's count stood at 1 before, also for swap surfaces
        // that the device keeps for itself.
        EXPECT_EQ(object->AddRef(), 2u) << c.name;
        // The second reference to the object must not add a second one to the device: the hold is
        // per object, not per reference.
        EXPECT_EQ(deviceRefs(), base + 1) << c.name;
        object->Release();
        // Reaching 0 says the application let go, not that the object is gone: the back buffer
        // answers 0 as well and is fetched again by a later row.
        EXPECT_EQ(object->Release(), 0u) << c.name;
        EXPECT_EQ(deviceRefs(), base) << c.name;
    }
}

// Reset fails while the application holds device memory or a swap surface, and succeeds once
// it lets go; other pools survive it.
TEST_F(DeviceTest, ResetWaitsForHeldDeviceMemory) {
    D3DPRESENT_PARAMETERS p = Params();
    for (const HeldObject& c : kHeldObjects) {
        IUnknown* object = c.make(device_);
        ASSERT_NE(object, nullptr) << c.name;
        // The object is still held here. For rows that do not block, the reset really takes place,
        // and the release after it shows that the object came through with its count intact.
        EXPECT_EQ(device_->Reset(&p), c.blocksReset ? D3DERR_DEVICELOST : D3D_OK) << c.name;
        EXPECT_EQ(object->Release(), 0u) << c.name;
        // A refused Reset leaves the device usable: with the object gone, the same parameters are
        // accepted. This also gives the next row a working device.
        EXPECT_EQ(device_->Reset(&p), D3D_OK) << c.name;
    }
}

// Reset makes the back buffer and the new automatic depth surface current again when the
// application released the target or depth surface it had bound.
TEST_F(DeviceTest, ResetUnbindsReleasedTargetsAndDepthSurfaces) {
    struct Case {
        const char* name;
        // Without levelTarget the back buffer is bound; without ownDepth no depth surface is bound
        // at all. The first case therefore also checks that Reset binds the automatic one where
        // there was none.
        bool levelTarget, ownDepth;
    } cases[] = {{"level target", true, false}, {"level and depth", true, true}, {"depth only", false, true}};
    // Smaller than the 64 x 64 surfaces bound below, so a width of 32 after the reset can only
    // belong to the new depth surface.
    D3DPRESENT_PARAMETERS p = Params(32, 16);
    for (const Case& c : cases) {
        IDirect3DTexture8* texture = nullptr;
        IDirect3DSurface8* target = nullptr;
        if (c.levelTarget) {
            ASSERT_EQ(device_->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                             &texture),
                      D3D_OK);
            texture->GetSurfaceLevel(0, &target);
            // The texture is given up at once; from here on the level surface keeps it alive.
            texture->Release();
        } else {
            ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &target), D3D_OK);
        }
        IDirect3DSurface8* depth = nullptr;
        if (c.ownDepth) {
            ASSERT_EQ(device_->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, &depth), D3D_OK);
        }
        ASSERT_EQ(device_->SetRenderTarget(target, depth), D3D_OK) << c.name;
        // After this only the device's binding holds the level or the depth surface. Such a hold
        // must not count as the application's, or the Reset below would fail.
        target->Release();
        if (depth) {
            EXPECT_EQ(depth->Release(), 0u);
        }
        ASSERT_EQ(device_->Reset(&p), D3D_OK) << c.name;
        IDirect3DSurface8* current = nullptr;
        ASSERT_EQ(device_->GetRenderTarget(&current), D3D_OK);
        IDirect3DSurface8* back = nullptr;
        device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        // Both getters hand out pointers to the same surface, so comparing addresses is enough;
        // each added a reference that is released below.
        EXPECT_EQ(current, back) << c.name;
        current->Release();
        back->Release();
        // The variable is used again for the depth surface, which is why the target had to be
        // released before this call.
        ASSERT_EQ(device_->GetDepthStencilSurface(&current), D3D_OK) << c.name;
        D3DSURFACE_DESC desc;
        current->GetDesc(&desc);
        EXPECT_EQ(desc.Width, 32u) << c.name;
        EXPECT_EQ(desc.Format, D3DFMT_D24S8) << c.name;
        current->Release();
    }
    // Reset checks full-screen presentation intervals as creation does.
    p = Params(640, 480);
    p.Windowed = FALSE;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_TWO;
    EXPECT_EQ(device_->Reset(&p), D3DERR_INVALIDCALL);
    // Going back to the fixture's usual parameters succeeds, so the refused full-screen reset did
    // not leave the device lost.
    p = Params();
    EXPECT_EQ(device_->Reset(&p), D3D_OK);
}

// UpdateTexture matches the destination's top level to the source level of its size and needs
// as many levels from there down as the destination has.
TEST_F(DeviceTest, UpdateTextureLevelsAndSizes) {
    // Sizes are edge lengths of square textures, and a level count of 0 asks for the whole chain.
    // In the second row the source has edges 8, 4, 2, 1 and the destination 4, 2, 1, so source
    // levels 1 to 3 are used.
    struct Case {
        UINT sourceSize, sourceLevels, destSize, destLevels;
        HRESULT expected;
    } cases[] = {
        {8, 4, 8, 4, D3D_OK},
        {8, 4, 4, 3, D3D_OK},               // from the source's level 1
        {8, 4, 4, 0, D3D_OK},               // a whole chain of 3 below 4 x 4
        {8, 2, 4, 2, D3DERR_INVALIDCALL},   // level 1 has nothing below it
        {8, 1, 8, 2, D3DERR_INVALIDCALL},
        {4, 3, 8, 1, D3DERR_INVALIDCALL},   // no source level is that large
        {8, 4, 6, 1, D3DERR_INVALIDCALL},   // nor of that size
    };
    for (const Case& c : cases) {
        IDirect3DTexture8 *source = nullptr, *dest = nullptr;
        ASSERT_EQ(device_->CreateTexture(c.sourceSize, c.sourceSize, c.sourceLevels, 0, D3DFMT_A8R8G8B8,
                                         D3DPOOL_SYSTEMMEM, &source),
                  D3D_OK);
        // The 6 x 6 destination has a single level because the device creates sizes that are not
        // powers of two only without mip levels.
        ASSERT_EQ(device_->CreateTexture(c.destSize, c.destSize, c.destLevels, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                         D3DPOOL_DEFAULT, &dest),
                  D3D_OK);
        // Only the update may fail in a row; both creations are asserted, so a refusal comes from
        // how the levels match.
        EXPECT_EQ(device_->UpdateTexture(source, dest), c.expected)
            << c.sourceSize << "/" << c.sourceLevels << " -> " << c.destSize << "/" << c.destLevels;
        source->Release();
        dest->Release();
    }
}

// Only managed resources keep a priority; SetPriority answers the one kept before.
TEST_F(DeviceTest, PrioritiesOnlyForManagedResources) {
    for (D3DPOOL pool : {D3DPOOL_MANAGED, D3DPOOL_DEFAULT, D3DPOOL_SYSTEMMEM}) {
        // The value a resource answers after being given 5: managed ones keep it, the others stay
        // at 0.
        const DWORD kept = pool == D3DPOOL_MANAGED ? 5 : 0;
        IDirect3DTexture8* tex = nullptr;
        IDirect3DVertexBuffer8* vb = nullptr;
        IDirect3DIndexBuffer8* ib = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, pool, &tex), D3D_OK);
        ASSERT_EQ(device_->CreateVertexBuffer(16, 0, 0, pool, &vb), D3D_OK);
        ASSERT_EQ(device_->CreateIndexBuffer(16, 0, D3DFMT_INDEX16, pool, &ib), D3D_OK);
        // The casts bring three interface types to their common base, so one loop can check them
        // all.
        for (IDirect3DResource8* r : {static_cast<IDirect3DResource8*>(tex), static_cast<IDirect3DResource8*>(vb),
                                      static_cast<IDirect3DResource8*>(ib)}) {
            EXPECT_EQ(r->SetPriority(5), 0u) << pool;
            EXPECT_EQ(r->GetPriority(), kept) << pool;
            // For a managed resource this answers 5, the value set first and not the new 9; for
            // the other pools it answers 0 again.
            EXPECT_EQ(r->SetPriority(9), kept) << pool;
            // Releases the only reference to each resource, so nothing from one pool is left when
            // the next one is tried.
            r->Release();
        }
    }
}
