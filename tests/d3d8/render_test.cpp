// Small frames drawn through the whole device and read back.
#include "fixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

using namespace d3d8tests;
namespace t = tessark::d3d8test;

// The address and thread sanitizers bring their own operator new.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSARK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSARK_ASAN 1
#endif

namespace {
// Draws small scenes and compares single pixels read back with values worked out by hand, covering
// texture sampling, a render target texture, lighting and fog. One test looks at no pixels: it
// counts heap allocations over repeated frames, using this counter, which the replaced operator
// new raises. RenderTest supplies the small texture and the screen quad that tests share.
std::atomic<long> g_allocations{0};
}  // namespace

// Allocations are counted through a replaced operator new; the sanitizer keeps its own.
#ifndef TESSARK_ASAN
void* operator new(size_t size) {
    // Relaxed order is enough, as only the total is read and no other data is handed over through
    // it. The counter is atomic because any thread of the process may allocate.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null without having failed, so a request for zero bytes asks for one.
    // Null then always means out of memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so both the plain and the sized delete
// must go to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#endif

namespace {

// The field order has to match D3DFVF_XYZRHW | D3DFVF_TEX1: four position floats, then one
// coordinate pair, 24 bytes in all.
struct TexturedVertex {
    float x, y, z, rhw;
    float u, v;
};

class RenderTest : public DeviceTest {
protected:
    // Returns a 2 by 2 texture, red and green above blue and white. The caller owns the one
    // reference and must release it.
    IDirect3DTexture8* Checker() {
        IDirect3DTexture8* tex = nullptr;
        EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
        D3DLOCKED_RECT lr;
        tex->LockRect(0, &lr, nullptr, 0);
        uint32_t* row0 = static_cast<uint32_t*>(lr.pBits);
        // Pitch counts bytes and may exceed the 8 bytes of a row, so the second row is found by a
        // byte offset.
        uint32_t* row1 = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + lr.Pitch);
        row0[0] = 0xFFFF0000;
        row0[1] = 0xFF00FF00;
        row1[0] = 0xFF0000FF;
        row1[1] = 0xFFFFFFFF;
        tex->UnlockRect(0);
        return tex;
    }
    void DrawScreenQuad(float w, float h) {
        // Pixel centres lie on whole coordinates, so the quad starts half a pixel earlier to cover
        // whole pixels. At width 64, pixel 5 gets u = 5.5 / 64, about 0.09, in the left texel, and
        // pixel 60 gets 60.5 / 64, about 0.95, in the right one.
        TexturedVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                               {w - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                               {-0.5f, h - 0.5f, 0.5f, 1, 0, 1},
                               {w - 0.5f, h - 0.5f, 0.5f, 1, 1, 1}};
        device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
        // A failed assertion here returns from this helper only; the calling test goes on.
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(q[0])), D3D_OK);
    }
};

}  // namespace

// The texture, and then the vertices too, come from objects the application released after
// binding them: the device's own hold keeps them for drawing.
TEST_F(RenderTest, BoundTextureIsSampledWithTexelCentresOnPixels) {
    IDirect3DTexture8* tex = Checker();
    device_->SetTexture(0, tex);
    EXPECT_EQ(tex->Release(), 0u);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    auto expectChecker = [&] {
        EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
        EXPECT_EQ(Pixel(60, 5), 0xFF00FF00u);
        EXPECT_EQ(Pixel(5, 60), 0xFF0000FFu);
        EXPECT_EQ(Pixel(60, 60), 0xFFFFFFFFu);
    };
    device_->BeginScene();
    DrawScreenQuad(64, 64);
    device_->EndScene();
    expectChecker();

    const TexturedVertex q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                                 {63.5f, -0.5f, 0.5f, 1, 1, 0},
                                 {-0.5f, 63.5f, 0.5f, 1, 0, 1},
                                 {63.5f, 63.5f, 0.5f, 1, 1, 1}};
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof q, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, q, sizeof q);
    vb->Unlock();
    device_->SetStreamSource(0, vb, sizeof q[0]);
    EXPECT_EQ(vb->Release(), 0u);
    // Wipes the first quad, so that the second check can pass only on what the vertex buffer draw
    // produced.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.f, 0);
    device_->BeginScene();
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    device_->EndScene();
    expectChecker();
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetTexture(0, nullptr);
}

TEST_F(RenderTest, RenderTargetTextureReceivesTheDrawing) {
    IDirect3DTexture8* target = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                     D3DPOOL_DEFAULT, &target),
              D3D_OK);
    IDirect3DSurface8* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    IDirect3DSurface8* backBuffer = nullptr;
    device_->GetRenderTarget(&backBuffer);
    ASSERT_EQ(device_->SetRenderTarget(surface, nullptr), D3D_OK);
    D3DVIEWPORT8 vp;
    device_->GetViewport(&vp);
    // The viewport follows the new target: 16 wide instead of the back buffer's 64.
    EXPECT_EQ(vp.Width, 16u);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The target was set with a null depth surface, so there is no depth buffer to clear and the
    // call is refused.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233, 1.f, 0), D3D_OK);
    tessark::platform::Frame f;
    ASSERT_TRUE(t::ReadTextureLevel(target, 0, &f));
    // In a frame 16 wide, element 17 is the pixel (1, 1). The alpha of 0x80 must survive as well,
    // since the target format stores it.
    EXPECT_EQ(f.pixels[17], 0x80112233u);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);  // the back buffer is untouched
    // Back to the back buffer and its depth buffer.
    IDirect3DSurface8* depth = nullptr;
    // Null again binds no depth surface, which is why the query that follows reports
    // D3DERR_NOTFOUND.
    device_->SetRenderTarget(backBuffer, nullptr);
    EXPECT_EQ(device_->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
    // GetSurfaceLevel and GetRenderTarget each handed out a reference, so these are released along
    // with the texture itself.
    surface->Release();
    backBuffer->Release();
    target->Release();
}

TEST_F(RenderTest, SteadyStateDrawsDoNotAllocate) {
#ifdef TESSARK_ASAN
    GTEST_SKIP() << "allocations are not counted under the address sanitizer";
#endif
    IDirect3DTexture8* tex = Checker();
    device_->SetTexture(0, tex);
    device_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    } tri[3] = {{-1, -1, 0.5f, 0, 0, -1, 0, 1}, {0, 1, 0.5f, 0, 0, -1, 0.5f, 0},
                {1, -1, -0.5f, 0, 0, -1, 1, 1}};  // crosses the near plane: clipped
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    auto frame = [&]() {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
        device_->BeginScene();
        // DrawScreenQuad leaves its own vertex format set, so each frame has to select this one
        // again.
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V));
        DrawScreenQuad(64, 64);
        device_->EndScene();
    };
    // Two frames go uncounted so that buffers can grow to the size this scene needs. The five
    // after them must allocate nothing, on any thread, since the counter covers the whole process.
    frame();
    frame();
    long before = g_allocations.load();
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(g_allocations.load() - before, 0);
    device_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(RenderTest, LitAndFoggedQuadOnReadBack) {
    struct V {
        float x, y, z, nx, ny, nz;
    } quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1},
                 {1, -1, 0.5f, 0, 0, -1}};
    D3DMATERIAL8 m = {};
    m.Diffuse = {1, 1, 1, 1};
    device_->SetMaterial(&m);
    // The light travels along +z and the normals point along -z, so the diffuse factor is 1. With
    // a white material and no ambient or emissive part, the pixel is the light's colour: 0.8, 0.4
    // and 0.2 times 255 give 204, 102 and 51.
    D3DLIGHT8 l = {};
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {0.8f, 0.4f, 0.2f, 1};
    l.Direction = {0, 0, 1};
    device_->SetLight(0, &l);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    device_->EndScene();
    uint32_t lit = Pixel(32, 32);
    EXPECT_NEAR((int)((lit >> 16) & 0xFF), 204, 1);
    EXPECT_NEAR((int)((lit >> 8) & 0xFF), 102, 1);
    EXPECT_NEAR((int)(lit & 0xFF), 51, 1);

    // Linear vertex fog half way: the colour moves half way to the fog colour.
    device_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    device_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // The fog factor is (end - z) / (end - start) = (1 - 0.5) / 1 = 0.5. Red goes from 204 to 102
    // and blue from 51 to (51 + 255) / 2 = 153. Both distances are floats passed as their bits.
    device_->SetRenderState(D3DRS_FOGSTART, F2DW(0.f));
    device_->SetRenderState(D3DRS_FOGEND, F2DW(1.f));
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    device_->BeginScene();
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
    device_->EndScene();
    uint32_t fogged = Pixel(32, 32);
    EXPECT_NEAR((int)((fogged >> 16) & 0xFF), 102, 2);
    EXPECT_NEAR((int)(fogged & 0xFF), (51 + 255) / 2, 2);
}
