// The cube texture channel: one stored strip of six faces becomes a cube texture, which binds
// like any texture and is rebuilt after a device loss; strips that cannot be a cube are refused.
#include "DeviceTestSession.h"
#include "TextureFixture.h"

#include <rendering/Kox_DX8_CubeTexture.h>

#include <ZorChunkReader.h>
#include <Zor_ChannelGroup.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace d3dt = tessark::d3d8test;

using texturetest::Ppm;

// Face f's pixel (x, y): red tells the face, green and blue the place in it.
uint32_t StripPixel(int face, int x, int y) {
    // Face 2, pixel (1, 3) gives red 100, green 50 and blue 150, that is 0x643296. The factor 50
    // fits a byte up to coordinate 5, so edges above 6 would spill into the neighbouring colour.
    return uint32_t(face * 40 + 20) << 16 | uint32_t(x * 50) << 8 | uint32_t(y * 50);
}

// A strip row runs through all six faces before the next row starts. With edge 2 the image is 12 x
// 2, and pixel (x, y) of a face lies at index y * 12 + face * 2 + x.
std::vector<char> Strip(int edge) {
    std::vector<uint32_t> rgb;
    for (int y = 0; y < edge; ++y)
        for (int face = 0; face < 6; ++face)
            for (int x = 0; x < edge; ++x) rgb.push_back(StripPixel(face, x, y));
    return Ppm(6 * edge, edge, rgb);
}

class CubeTextureTest : public texturetest::TextureTest {
protected:
    // The channels were created through the session, so they are destroyed before the base fixture
    // does its own teardown.
    void TearDown() override {
        channels_.clear();
        TextureTest::TearDown();
    }

    // The fixture owns the channel through channels_; the caller gets a borrowed pointer that is
    // good until TearDown. The static_cast relies on the GUID that was asked for. A failed
    // creation is recorded here and returned as null.
    Kox_DX8_CubeTexture* NewCube() {
        Zor_Channel* c = session_->Create(KOX_DX8_CUBETEXTURE_GUID);
        EXPECT_NE(c, nullptr);
        if (!c) return nullptr;
        channels_.emplace_back(c);
        return static_cast<Kox_DX8_CubeTexture*>(c);
    }
    // Every pixel of every face against the strip it came from.
    void ExpectFaces(IDirect3DCubeTexture8* cube, int edge) {
        ASSERT_NE(cube, nullptr);
        for (int face = 0; face < 6; ++face) {
            D3DLOCKED_RECT r = {};
            ASSERT_EQ(cube->LockRect((D3DCUBEMAP_FACES)face, 0, &r, nullptr, D3DLOCK_READONLY), D3D_OK);
            // Mismatches are counted and checked after the unlock, so a wrong face gives one
            // failure instead of one per pixel and is never left locked.
            int wrong = 0;
            for (int y = 0; y < edge; ++y)
                for (int x = 0; x < edge; ++x) {
                    // Pitch counts bytes and the pixels are 32 bits wide, hence the division by 4.
                    // The mask drops the top byte, which the strip does not define.
                    const uint32_t p = static_cast<const uint32_t*>(r.pBits)[y * (r.Pitch / 4) + x] & 0xFFFFFFu;
                    if (p != StripPixel(face, x, y)) ++wrong;
                }
            cube->UnlockRect((D3DCUBEMAP_FACES)face, 0);
            EXPECT_EQ(wrong, 0) << "face " << face;
        }
    }

    std::vector<std::unique_ptr<Zor_Channel>> channels_;
};

TEST_F(CubeTextureTest, StripBecomesSixFacesAndBinds) {
    // Compared again at the end: neither loading nor binding a good strip may add a message.
    const size_t before = session_->Texts().size();  // the device's start-up notes
    Kox_DX8_CubeTexture* cube = NewCube();
    ASSERT_NE(cube, nullptr);
    const ChannelType type = cube->GetChannelType();
    EXPECT_STREQ(type.name, "DX8 CubeTexture");
    EXPECT_EQ(type.type, KOX_DX8_CUBETEXTURE_GUID);
    EXPECT_EQ(type.baseType, KOX_DX8_TEXTURE_GUID);
    // The cast to the plain texture type has to succeed, and on the same object, for code that
    // handles cubes as ordinary textures.
    EXPECT_EQ(kox::ChannelCast<Kox_DX8_Texture>(cube), cube);

    std::vector<char> strip = Strip(4);
    ASSERT_TRUE(cube->LoadTextureFromMemoryAndCopyBuffer(strip.data(), (int)strip.size()));
    ExpectFaces(cube->GetCubeTexture(), 4);
    const D3DSURFACE_DESC d = cube->GetTextureDescription(0);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 4u);
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
    EXPECT_TRUE(cube->GetIfValidTexture());
    EXPECT_EQ(cube->GetTexture(), nullptr);  // no 2D texture behind it

    cube->SetTexture(3);
    EXPECT_EQ(Bound(3), cube->GetCubeTexture());
    EXPECT_EQ(session_->Texts().size(), before);
}

TEST_F(CubeTextureTest, RebuiltAfterDeviceObjectsAreInvalidatedAndAfterLoading) {
    Kox_DX8_CubeTexture* cube = NewCube();
    std::vector<char> strip = Strip(2);
    ASSERT_TRUE(cube->LoadTextureFromMemoryAndCopyBuffer(strip.data(), (int)strip.size()));
    // Invalidating drops the device texture but not the strip, so the bind that follows can build
    // the faces again without a new load.
    cube->InvalidateDeviceObjects();
    EXPECT_EQ(cube->GetCubeTexture(), nullptr);
    cube->SetTexture(0);
    ExpectFaces(cube->GetCubeTexture(), 2);
    EXPECT_EQ(Bound(0), cube->GetCubeTexture());

    // The strip is stored with the channel; a loaded copy builds on its first bind.
    ZorFileSaver saver(session_->Engine());
    saver.OpenMemory();
    ASSERT_TRUE(cube->SaveChannel(saver));
    // The saved bytes are copied into a string while the saver's memory is still open, because the
    // reader needs them after CloseMemory.
    std::string bytes(saver.GetBuffer(), saver.GetBufferSize());
    saver.CloseMemory();
    Kox_DX8_CubeTexture* copy = NewCube();
    ZorChunkReader reader(session_->Engine());
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    Zor_ChannelGroup* group = session_->Engine()->CreateNewGroup("Cubes", false, 0);
    ASSERT_TRUE(copy->LoadChannel(reader, group));
    // Loading only brings back the stored strip; the device texture does not exist until
    // SetTexture asks for it.
    EXPECT_EQ(copy->GetCubeTexture(), nullptr);
    copy->SetTexture(1);
    ExpectFaces(copy->GetCubeTexture(), 2);
    EXPECT_EQ(Bound(1), copy->GetCubeTexture());
}

// An accepted strip is exactly six times as wide as it is high. The 12 x 3 case divides evenly by
// six but gives faces 2 wide and 3 high, so a check of the width alone would let it through.
TEST_F(CubeTextureTest, StripsThatCannotBeACubeAreRefusedOnce) {
    struct {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"five faces", Ppm(5, 1, std::vector<uint32_t>(5, 0x808080))},
        {"faces not square", Ppm(12, 3, std::vector<uint32_t>(36, 0x808080))},
        {"one square", Ppm(4, 4, std::vector<uint32_t>(16, 0x808080))},
        {"not an image", std::vector<char>(64, 'x')},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so the count below covers one load and two binds: the load
        // reports the refusal and the binds stay silent.
        session_->Messages().clear();
        Kox_DX8_CubeTexture* cube = NewCube();
        EXPECT_FALSE(cube->LoadTextureFromMemoryAndCopyBuffer(c.bytes.data(), (int)c.bytes.size()));
        cube->SetTexture(2);
        cube->SetTexture(2);
        EXPECT_EQ(cube->GetCubeTexture(), nullptr);
        EXPECT_EQ(Bound(2), nullptr);
        EXPECT_EQ(session_->CountMessages("Kox_DX8_CubeTexture::LoadTextureFromMemory"), 1);
        EXPECT_EQ(cube->GetBufferSize(), (int)c.bytes.size());  // kept for saving
        // With no texture to describe, the description comes back with this width instead of zero
        // or a stale size.
        EXPECT_EQ(cube->GetTextureDescription(0).Width, 0xFFFFFFFFu);
    }
}

TEST_F(CubeTextureTest, FailedCreationIsReportedAndRetriedOnTheNextBind) {
    Kox_DX8_CubeTexture* cube = NewCube();
    std::vector<char> strip = Strip(2);
    // Unlike a strip of the wrong shape, a failure of the device is not final. The load reports it
    // and answers false, and the next bind tries again from the kept strip.
    d3dt::InjectFailure(d3dt::Call::CreateCubeTexture, D3DERR_OUTOFVIDEOMEMORY, 0, 2);
    EXPECT_FALSE(cube->LoadTextureFromMemoryAndCopyBuffer(strip.data(), (int)strip.size()));
    EXPECT_TRUE(session_->HasMessage("D3DERR_OUTOFVIDEOMEMORY"));
    EXPECT_EQ(cube->GetCubeTexture(), nullptr);
    cube->SetTexture(0);
    ExpectFaces(cube->GetCubeTexture(), 2);
}

}  // namespace
