#include "TextureFixture.h"

namespace texturetest {
namespace {

// A child that fills whatever target is set with one colour and counts its calls.
class Painter : public Zor_Channel {
public:
    void CallChannel() override {
        ++calls;
        device->Clear(0, nullptr, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    IDirect3DDevice8* device = nullptr;
    D3DCOLOR colour = 0xFF204080;
    int calls = 0;
};

class RenderTextureTest : public TextureTest {
protected:
    std::unique_ptr<RenderProbe> NewRenderTexture() { return Make<RenderProbe>(Engine()); }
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
        if (c.backHeight) dg_->SetBackBufferSize(c.backWidth, c.backHeight);
        ASSERT_EQ(dg_->GetBackBufferHeight(), c.backHeight);
        auto t = NewRenderTexture();
        t->SetDesiredWidth(c.width);
        t->SetDesiredHeight(c.height);
        ASSERT_TRUE(t->LoadTextureFromMemory(nullptr, 0));
        const D3DSURFACE_DESC d = t->GetTextureDescription(0);
        EXPECT_EQ(d.Width, c.w) << c.width << " in " << c.backWidth;
        EXPECT_EQ(d.Height, c.h) << c.height << " in " << c.backHeight;
        EXPECT_EQ(d.Usage, (DWORD)D3DUSAGE_RENDERTARGET);
        EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    }
    auto t = NewRenderTexture();
    EXPECT_FALSE(t->GetIfPublicTexture());
    EXPECT_EQ(t->GetChannelType().baseType, KOX_DX8_TEXTURE_GUID);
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

    D3DXMATRIX view, projection;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    D3DXMatrixScaling(&projection, 2, 2, 2);
    device_->SetTransform(D3DTS_VIEW, &view);
    device_->SetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT8 before = dg_->GetViewPort();
    IDirect3DSurface8* backBuffer = nullptr;
    ASSERT_EQ(device_->GetRenderTarget(&backBuffer), D3D_OK);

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
    EXPECT_EQ(s.viewport.Width, before.Width);

    t->SetTexture(1);
    EXPECT_EQ(Bound(1), t->GetTexture());

    // Reading the picture goes through a copy.
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockTexture(7, r), D3D_OK);
    EXPECT_EQ(*(uint32_t*)r.pBits & 0xFFFFFF, 0x112233u);
    EXPECT_NE(t->GetImageCopy(), nullptr);
    t->UnlockTexture(7);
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

    dg_->InvalidateDeviceObjects();
    EXPECT_EQ(t->GetTexture(), nullptr);
    EXPECT_TRUE(t->HasSavedImage());
    t->SetTexture(0);
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(Level(t->GetTexture(), 0)[17] & 0xFFFFFF, 0x405060u);

    // When the copy cannot be made nothing new is saved; the earlier pixels stay.
    painter->colour = 0xFF000000;
    Engine()->SetTreeCalculateCount(2);
    t->CallChannel();
    d3dt::InjectFailure(d3dt::Call::CreateImageSurface, D3DERR_OUTOFVIDEOMEMORY);
    session_->Messages().clear();
    dg_->InvalidateDeviceObjects();
    EXPECT_TRUE(session_->HasMessage("CreateImageSurface failed"));
    t->SetTexture(0);
    EXPECT_EQ(Level(t->GetTexture(), 0)[0] & 0xFFFFFF, 0x405060u);

    // A first loss without a saved picture leaves nothing to restore.
    auto fresh = NewRenderTexture();
    ASSERT_TRUE(fresh->LoadTextureFromMemory(nullptr, 0));
    d3dt::InjectFailure(d3dt::Call::CreateImageSurface, D3DERR_OUTOFVIDEOMEMORY);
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
    copy->CallChannel();
    const D3DSURFACE_DESC d = copy->GetTextureDescription(0);
    EXPECT_EQ(d.Width, 20u);
    EXPECT_EQ(d.Height, 18u);
}

TEST_F(RenderTextureTest, CreatedByTypeFromItsPlugin) {
    Zor_Channel* c = session_->Create(KOX_DX8_RENDERTEXTURE_GUID);
    ASSERT_NE(c, nullptr);
    const ChannelType type = c->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 RenderTexture");
    EXPECT_EQ(type.channelVersion, 3);
    Kox_DX8_Texture* t = kox::ChannelCast<Kox_DX8_Texture>(c);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->GetIfPublicTexture());
    delete c;
    Zor_Channel* plain = session_->Create(KOX_DX8_TEXTURE_GUID);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetChannelType().name, "DX8 Texture");
    EXPECT_NE(kox::ChannelCast<Kox_DX8_Texture>(plain), nullptr);
    delete plain;
}

}  // namespace
}  // namespace texturetest
