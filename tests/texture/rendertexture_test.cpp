/*
 * Runs render textures against a test device: children linked under one draw into its texture when
 * it is called, and the device must afterwards be as it was before. Small child channels paint,
 * count or disturb camera state, so a test can tell from pixels, counters and device state what
 * happened. The engine's tree calculate count decides whether a call draws again, so tests raise
 * it before they expect a new picture. Size limits, device loss, saving and creation by type are
 * covered as well.
 */
#include "TextureFixture.h"

#include <rendering/Kox_DX8_RenderChannel.h>

namespace texturetest {
namespace {

// A child that fills whatever target is set with one colour and counts its calls.
class Painter : public Zor_Channel {
public:
    void CallChannel() override {
        ++calls;
        // A null rectangle list clears the whole viewport, so the colour turns up in whichever
        // surface is the target at that moment.
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    // Borrowed from the fixture; it has to be set before the first call, which uses it unchecked.
    IDirect3DDevice8* device = nullptr;
    D3DCOLOR colour = 0xFF204080;
    int calls = 0;
};

// A frame of its own, as a render channel linked under a render texture draws one.
class InnerRender : public Kox_DX8_RenderChannel {
public:
    // Replaces the drawing of objects with a counter; the frame around it, with its clear, still
    // comes from the base class.
    void RenderObjects() override { ++frames; }
    int frames = 0;
};

// A camera of an inner scene: its view, zoom and fog.
class InnerCamera : public Zor_Channel {
public:
    // Overwrites what the outer camera depends on and puts nothing back, so restoring is left
    // entirely to the render texture. The planes are calculated last because they follow from the
    // view and projection set before.
    void CallChannel() override {
        D3DXMATRIX view;
        D3DXMatrixTranslation(&view, 30.0f, -4.0f, 2.0f);
        dg->GetDirect3dDevice()->SetTransform(D3DTS_VIEW, &view);
        dg->SetProjectionMatrix(0.5f, 100.0f, 2.0f, 3.0f);
        dg->SetRenderState(D3DRS_FOGENABLE, TRUE);
        dg->SetRenderState(D3DRS_FOGCOLOR, 0x00FF00FF);
        dg->CalcFrustumPlanes();
    }
    Kox_DX8_DirectGraphicsChannel* dg = nullptr;
};

class RenderTextureTest : public TextureTest {
protected:
    std::unique_ptr<RenderProbe> NewRenderTexture() { return Make<RenderProbe>(Engine()); }
    // Counts the Present calls made on the device while t is called. Tracing is on just for that
    // call, and taking the trace leaves the count unaffected by later work.
    int Presents(RenderProbe* t) {
        d3dt::EnableCallTrace(true);
        t->CallChannel();
        int n = 0;
        // rfind with position 0 matches only at the start of the line, so "Present(" inside
        // another call's text does not count. The bool adds 0 or 1.
        for (const std::string& line : d3dt::TakeCallTrace()) n += line.rfind("Present(", 0) == 0;
        d3dt::EnableCallTrace(false);
        return n;
    }
};

TEST_F(RenderTextureTest, SizeIsKeptWithinTheBackBuffer) {
    // Without a back-buffer size the engine window's client area (64 x 48) is the limit.
    struct {
        int backWidth, backHeight;
        int width, height;
        UINT w, h;
    } cases[] = {
        {0, 0, -1, -1, 32, 24},       // 128 is beyond 64 x 48: half the limit
        {0, 0, 40, 40, 40, 40},       // within it
        {0, 0, 64, 200, 64, 24},      // equal is kept
        {0, 0, 8, 8, 16, 16},         // never below 16
        {800, 600, -1, -1, 128, 128},
        {800, 600, 1024, 1024, 400, 300},
        {800, 600, 2000, 2000, 400, 300},  // halved once: half the limit, not of itself
    };
    for (const auto& c : cases) {
        // A size once set stays for the following rows, so the rows without a back buffer must
        // come first in the table. The assertion after this catches a wrong order.
        if (c.backHeight) dg_->SetBackBufferSize(c.backWidth, c.backHeight);
        ASSERT_EQ(dg_->GetBackBufferHeight(), c.backHeight);
        auto t = NewRenderTexture();
        t->SetDesiredWidth(c.width);
        t->SetDesiredHeight(c.height);
        // A render texture needs no image bytes: null and 0 build an empty target, where a plain
        // texture refuses to load without bytes.
        ASSERT_TRUE(t->LoadTextureFromMemory(nullptr, 0));
        const D3DSURFACE_DESC d = t->GetTextureDescription(0);
        EXPECT_EQ(d.Width, c.w) << c.width << " in " << c.backWidth;
        EXPECT_EQ(d.Height, c.h) << c.height << " in " << c.backHeight;
        EXPECT_EQ(d.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
        // Direct3D 8 allows render targets in the default pool alone, which is why their contents
        // have to be saved around a device reset.
        EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    }
    auto t = NewRenderTexture();
    EXPECT_FALSE(t->GetIfPublicTexture());
    EXPECT_EQ(t->GetChannelType().baseType, KOX_DX8_TEXTURE_GUID);
    // The cast must accept the derived type by its base type and give back the same object.
    EXPECT_EQ(kox::ChannelCast<Kox_DX8_Texture>(t.get()), t.get());
}

TEST_F(RenderTextureTest, ChildrenDrawIntoTheTextureOncePerTreeCount) {
    auto t = NewRenderTexture();
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(16);
    auto painter = Make<Painter>(Engine());
    painter->colour = 0xFF112233;
    painter->device = device_;
    ASSERT_GE(t->SetChild(painter.get(), -1, 0), 0);

    // Neither matrix is the identity, so a restore that merely reset the transforms would be
    // noticed.
    D3DXMATRIX view, projection;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    D3DXMatrixScaling(&projection, 2, 2, 2);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT8 before = dg_->GetViewPort();
    IDirect3DSurface8* backBuffer = nullptr;
    // GetRenderTarget adds a reference to the surface it returns; both surfaces fetched in this
    // test are released after the comparison.
    ASSERT_EQ(device_->GetRenderTarget(&backBuffer), D3D_OK);

    // Both calls happen under count 5, so the second finds the picture already drawn and the
    // painter runs once.
    Engine()->SetTreeCalculateCount(5);
    t->CallChannel();
    t->CallChannel();
    EXPECT_EQ(painter->calls, 1);
    ASSERT_NE(t->GetTexture(), nullptr);
    std::vector<uint32_t> pixels = Level(t->GetTexture(), 0);
    EXPECT_EQ(pixels[0], 0xFF112233u);

    IDirect3DSurface8* now = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(&now), D3D_OK);
    EXPECT_EQ(now, backBuffer);
    now->Release();
    backBuffer->Release();
    d3dt::StateSnapshot s;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &s));
    EXPECT_EQ(std::memcmp(&s.view, &view, sizeof view), 0);
    EXPECT_EQ(std::memcmp(&s.projection, &projection, sizeof projection), 0);
    // Setting a 16 x 16 target changes the viewport too; a width of 16 here would mean it was not
    // put back.
    EXPECT_EQ(s.viewport.Width, before.Width);

    t->SetTexture(1);
    EXPECT_EQ(Bound(1), t->GetTexture());

    // Reading the picture goes through a copy.
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockTexture(7, r), D3D_OK);
    // The mask drops the alpha byte, so just the colour of the copy is compared.
    EXPECT_EQ(*(uint32_t*)r.pBits & 0xFFFFFF, 0x112233u);
    EXPECT_NE(t->GetImageCopy(), nullptr);
    t->UnlockTexture(7);
    // painter is declared after t and so destroyed before it; the link is removed while both still
    // exist.
    t->RemoveChild(0);
}

TEST_F(RenderTextureTest, RenderedPixelsSurviveADeviceLoss) {
    auto t = NewRenderTexture();
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(16);
    auto painter = Make<Painter>(Engine());
    painter->device = device_;
    painter->colour = 0xFF405060;
    ASSERT_GE(t->SetChild(painter.get(), -1, 0), 0);
    Engine()->SetTreeCalculateCount(1);
    t->CallChannel();

    // The target goes with the device objects, so its pixels must be copied out before the
    // release. The next bind builds a new target and fills it from that copy.
    dg_->InvalidateDeviceObjects();
    EXPECT_EQ(t->GetTexture(), nullptr);
    EXPECT_TRUE(t->HasSavedImage());
    t->SetTexture(0);
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(Level(t->GetTexture(), 0)[17] & 0xFFFFFF, 0x405060u);

    // When the copy cannot be made nothing new is saved; the earlier pixels stay.
    painter->colour = 0xFF000000;
    // A new count makes the painter run again. The texture is now black while the saved picture
    // still shows 0x405060, so the two can be told apart below.
    Engine()->SetTreeCalculateCount(2);
    t->CallChannel();
    d3dt::InjectFailure(d3dt::Call::CreateImageSurface, D3DERR_OUTOFVIDEOMEMORY);
    session_->Messages().clear();
    dg_->InvalidateDeviceObjects();
    EXPECT_TRUE(session_->HasMessage("CreateImageSurface failed"));
    t->SetTexture(0);
    // The colour of the first loss, not black: a failed copy leaves the earlier saved picture in
    // place.
    EXPECT_EQ(Level(t->GetTexture(), 0)[0] & 0xFFFFFF, 0x405060u);

    // A first loss without a saved picture leaves nothing to restore.
    auto fresh = NewRenderTexture();
    ASSERT_TRUE(fresh->LoadTextureFromMemory(nullptr, 0));
    d3dt::InjectFailure(d3dt::Call::CreateImageSurface, D3DERR_OUTOFVIDEOMEMORY);
    // Called on this texture alone rather than through dg_, so the injected failure meets its copy
    // and not that of t, which is still alive.
    fresh->InvalidateDeviceObjects();
    EXPECT_FALSE(fresh->HasSavedImage());
    t->RemoveChild(0);
}

TEST_F(RenderTextureTest, SavesItsAskedSizeAndNoImage) {
    ZorFileSaver probe(Engine());
    if (!probe.HasSaverChannel()) GTEST_SKIP() << "no chunk plug-ins";
    auto t = NewRenderTexture();
    t->SetDesiredWidth(20);
    t->SetDesiredHeight(18);
    ASSERT_TRUE(t->LoadTextureFromMemory(nullptr, 0));
    auto copy = NewRenderTexture();
    std::vector<char> saved;
    ASSERT_TRUE(RoundTrip(Engine(), t.get(), copy.get(), &saved));
    EXPECT_TRUE(Contains(saved, "TEXW"));
    EXPECT_FALSE(Contains(saved, "TEXS"));
    Engine()->SetTreeCalculateCount(3);
    // Loading restores the asked size, and this call builds the target from it. 20 x 18 is above
    // the minimum of 16 and within the 64 x 48 window, so no limit alters it.
    copy->CallChannel();
    const D3DSURFACE_DESC d = copy->GetTextureDescription(0);
    EXPECT_EQ(d.Width, 20u);
    EXPECT_EQ(d.Height, 18u);
}

// A render channel drawn into the texture clears it and draws its objects, but shows nothing:
// the window's frame is presented once, by its own render channel.
TEST_F(RenderTextureTest, ARenderChannelInsideDrawsIntoTheTargetAndPresentsNothing) {
    auto t = NewRenderTexture();
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(16);
    auto inner = Make<InnerRender>(Engine());
    inner->SetClearColor(0xFF123456);
    ASSERT_GE(t->SetChild(inner.get(), -1, 0), 0);
    Engine()->SetTreeCalculateCount(1);
    // The inner channel draws a whole frame, yet the trace holds no Present. The clear colour in
    // the texture shows that its frame went to the target set by t.
    EXPECT_EQ(Presents(t.get()), 0);
    EXPECT_EQ(inner->frames, 1);
    EXPECT_EQ(Level(t->GetTexture(), 0)[0] & 0xFFFFFF, 0x123456u);
    t->RemoveChild(0);
}

// A lost device met by a frame drawn in here is reset, not made anew: nothing of the texture
// holds on to it while the device channel resets it, and nothing of it is left behind.
TEST_F(RenderTextureTest, ALossMetInsideIsResetInPlace) {
    auto t = NewRenderTexture();
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(16);
    auto inner = Make<InnerRender>(Engine());
    inner->SetClearColor(0xFF405060);
    ASSERT_GE(t->SetChild(inner.get(), -1, 0), 0);
    Engine()->SetTreeCalculateCount(1);
    t->CallChannel();
    // Taken after the first frame, when the target already exists, so it is the count to come back
    // to after the reset.
    const int live = d3dt::LiveObjectCount();

    // In this state the device can be reset but not drawn with. The next frame of the inner
    // channel meets it in the middle of the render texture's drawing.
    d3dt::SetDeviceLoss(device_, d3dt::DeviceLoss::NotReset);
    Engine()->SetTreeCalculateCount(2);
    t->CallChannel();
    // The same pointer with the loss gone means the device was reset. A reference still held on
    // the target at that time would make a Direct3D 8 reset fail.
    EXPECT_EQ(dg_->GetDirect3dDevice(), device_);
    EXPECT_EQ(d3dt::GetDeviceLoss(device_), d3dt::DeviceLoss::None);
    IDirect3DSurface8* target = nullptr;
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(&target), D3D_OK);
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The frame that met the loss must also leave the back buffer as target, not a surface of the
    // released texture.
    EXPECT_EQ(target, back);
    target->Release();
    back->Release();

    Engine()->SetTreeCalculateCount(3);
    t->CallChannel();
    EXPECT_EQ(Level(t->GetTexture(), 0)[0] & 0xFFFFFF, 0x405060u);
    // The rebuilt target replaces the old one: more live objects than before would be a leak from
    // the loss.
    EXPECT_EQ(d3dt::LiveObjectCount(), live);
    t->RemoveChild(0);
}

// After the children, culling and drawing go on with the outer camera's view, frustum, zoom
// and fog.
TEST_F(RenderTextureTest, TheOuterCameraComesBackWhole) {
    // Each value set here differs from the one InnerCamera sets: the view, near 0.4 against 0.5,
    // far 4000 against 100, zoom 1 against 3, and both fog states. Whatever is not restored
    // therefore shows.
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, 0.0f, 0.0f, 5.0f);
    device_->SetTransform(D3DTS_VIEW, &view);
    dg_->SetProjectionMatrix(0.4f, 4000.0f, 2.0f, 1.0f);
    dg_->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dg_->SetRenderState(D3DRS_FOGCOLOR, 0x00102030);
    dg_->CalcFrustumPlanes();
    D3DXPLANE planes[6];
    // The planes are copied by value, since the inner camera recalculates those in the channel.
    for (int i = 0; i < 6; ++i) planes[i] = dg_->GetViewFrustumPlane(i);
    const float zoom = dg_->GetCurrentZoomFactor();

    auto t = NewRenderTexture();
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(16);
    auto camera = Make<InnerCamera>(Engine());
    camera->dg = dg_;
    ASSERT_GE(t->SetChild(camera.get(), -1, 0), 0);
    Engine()->SetTreeCalculateCount(1);
    t->CallChannel();

    for (int i = 0; i < 6; ++i) {
        const D3DXPLANE p = dg_->GetViewFrustumPlane(i);
        // Exact equality is asked for: the planes must be the very same numbers, not merely close
        // ones.
        EXPECT_TRUE(p.a == planes[i].a && p.b == planes[i].b && p.c == planes[i].c && p.d == planes[i].d) << i;
    }
    EXPECT_EQ(dg_->GetCurrentZoomFactor(), zoom);
    EXPECT_EQ(dg_->GetProjectionInformation().zoom, 1.0f);
    // The channel's cached states are read here, while the snapshot below reads the view from the
    // device itself; both have to agree with the outer camera.
    EXPECT_EQ(dg_->GetCachedRenderState(D3DRS_FOGENABLE), (DWORD)FALSE);
    EXPECT_EQ(dg_->GetCachedRenderState(D3DRS_FOGCOLOR), 0x00102030u);
    d3dt::StateSnapshot s;
    ASSERT_TRUE(d3dt::GetStateSnapshot(device_, &s));
    EXPECT_EQ(std::memcmp(&s.view, &view, sizeof view), 0);
    t->RemoveChild(0);
}

TEST_F(RenderTextureTest, CreatedByTypeFromItsPlugin) {
    Zor_Channel* c = session_->Create(KOX_DX8_RENDERTEXTURE_GUID);
    ASSERT_NE(c, nullptr);
    const ChannelType type = c->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 RenderTexture");
    EXPECT_EQ(type.channelVersion, 3);
    // t is the same object as c under another type, so the single delete of c ends both.
    Kox_DX8_Texture* t = kox::ChannelCast<Kox_DX8_Texture>(c);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->GetIfPublicTexture());
    delete c;
    // The plain texture type must still give a plain texture, although a render texture reports
    // that type as its base.
    Zor_Channel* plain = session_->Create(KOX_DX8_TEXTURE_GUID);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetChannelType().name, "DX8 Texture");
    EXPECT_NE(kox::ChannelCast<Kox_DX8_Texture>(plain), nullptr);
    delete plain;
}

}  // namespace
}  // namespace texturetest
