/*
 * Exercises the texture channel from image bytes to the bound Direct3D texture. A load keeps a
 * copy of the bytes, and the texture is built from them on loading or on the next bind, which is
 * also how it returns after a device loss. Linked children feed that build: position 0 an alpha
 * source, position 1 a bump scale, position 2 a buffer with new image bytes, and time stamps
 * decide whether they are applied again. Further tests cover registration with the texture
 * manager, stored records, normal maps and thumbnails, the binding through a surface, and the leak
 * messages of the destructors.
 */
#include "TextureFixture.h"

#include <rendering/Kox_DX8_ObjectDataChannel.h>
#include <rendering/Kox_DX8_SurfaceChannel.h>
#include <values/KoxValueTypes.h>
#include <values/Kox_BufferChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_TextureManagerChannel.h>

#include <d3dx8core.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace texturetest {
namespace {

TEST_F(TextureTest, BuildChoosesFormatPoolAndSize) {
    // The profile is copied, changed and set again, so the other capabilities stay as they were.
    d3dt::CapabilityProfile dxt = d3dt::GetCapabilityProfile();
    dxt.dxtFormats = true;
    d3dt::SetCapabilityProfile(dxt);

    // The image is 8 x 4. Size -1 keeps that, and 0 mipmap levels asks for the full chain: 8 x 4,
    // 4 x 2, 2 x 1 and 1 x 1, four levels.
    std::vector<char> image = Solid(8, 4, 0x102030);
    struct {
        const char* what;
        bool forceArgb, compress, normalMap;
        int width, height, mips;
        D3DFORMAT format;
        D3DPOOL pool;
        UINT w, h, levels;
    } cases[] = {
        {"file's own", false, false, false, -1, -1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 8, 4, 4},
        {"asked size, one level", false, false, false, 16, 16, 1, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 16, 16, 1},
        {"forced ARGB", true, false, false, -1, -1, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, 8, 4, 1},
        {"compressed", false, true, false, -1, -1, 1, D3DFMT_DXT5, D3DPOOL_MANAGED, 8, 4, 1},
        {"normal map never compressed", false, true, true, -1, -1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 8, 4, 1},
    };
    for (const auto& c : cases) {
        // A new texture for each row, so no setting carries over. The options are set before the
        // load because the load already builds with them.
        auto t = NewTexture();
        t->SetForceARGB(c.forceArgb);
        t->SetUseTextureCompression(c.compress);
        t->SetIsNormalMap(c.normalMap);
        t->SetDesiredWidth(c.width);
        t->SetDesiredHeight(c.height);
        t->SetMipMapLevels(c.mips);
        ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size())) << c.what;
        const D3DSURFACE_DESC d = t->GetTextureDescription(0);
        EXPECT_EQ(d.Format, c.format) << c.what;
        EXPECT_EQ(d.Pool, c.pool) << c.what;
        EXPECT_EQ(d.Width, c.w) << c.what;
        EXPECT_EQ(d.Height, c.h) << c.what;
        EXPECT_EQ(t->GetTexture()->GetLevelCount(), c.levels) << c.what;
        // The kept bytes are those of the file, whatever size or format the texture was built in.
        EXPECT_EQ(t->GetBufferSize(), (int)image.size());
    }

    // Compression without device support falls back to the file's format.
    dxt.dxtFormats = false;
    d3dt::SetCapabilityProfile(dxt);
    auto t = NewTexture();
    t->SetUseTextureCompression(true);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    EXPECT_EQ(t->GetTextureDescription(0).Format, D3DFMT_X8R8G8B8);
}

TEST_F(TextureTest, WithoutBytesOrTextureNothingIsBuiltOrLocked) {
    auto t = NewTexture();
    // Both halves of the check are tried: no bytes with a size, then bytes with size 0.
    EXPECT_FALSE(t->LoadTextureFromMemoryAndCopyBuffer(nullptr, 10));
    EXPECT_FALSE(t->LoadTextureFromMemory((char*)"x", 0));
    const D3DSURFACE_DESC d = t->GetTextureDescription(0);
    // A description that cannot be given has all bits set in width and height, so callers can tell
    // it from a real size.
    EXPECT_EQ(d.Width, 0xFFFFFFFFu);
    EXPECT_EQ(d.Height, 0xFFFFFFFFu);
    EXPECT_EQ(d.Format, D3DFMT_UNKNOWN);
    D3DLOCKED_RECT r;
    EXPECT_EQ(t->LockTexture(0, r), D3DERR_INVALIDCALL);
    EXPECT_FALSE(t->GetIfValidTexture());
    // Binding without a texture is allowed and leaves the stage empty.
    t->SetTexture(0);
    EXPECT_EQ(Bound(0), nullptr);
}

TEST_F(TextureTest, InvalidDataSuspendsRebuildingUntilAGoodLoad) {
    auto t = NewTexture();
    char junk[] = "this is not an image at all";
    session_->Messages().clear();
    EXPECT_FALSE(t->LoadTextureFromMemoryAndCopyBuffer(junk, (int)sizeof junk));
    EXPECT_TRUE(t->InvalidData());
    // The counts are exact: one message for the format and one for the load, although a single
    // call caused both.
    EXPECT_EQ(session_->CountMessages("The loaded texture is of an invalid data format : DX8 Texture"), 1);
    EXPECT_EQ(session_->CountMessages("Kox_DX8_Texture::LoadTextureFromMemory Error loading texture!"), 1);
    bool userError = false;
    for (const auto& m : session_->Messages()) userError |= m.type == MESSAGE_USER_ERROR;
    EXPECT_TRUE(userError);

    session_->Messages().clear();
    // Drawing binds a texture every frame. With the invalid flag set, neither these binds nor the
    // description call tries the junk again, so the log does not fill up with the same error.
    for (int frame = 0; frame < 3; ++frame) t->SetTexture(0);
    t->GetTextureDescription(0);
    EXPECT_TRUE(session_->Messages().empty());
    EXPECT_FALSE(t->GetIfValidTexture());

    std::vector<char> image = Solid(2, 2, 0xFFFFFF);
    // A load brings new bytes, so it is tried despite the flag and clears it on success.
    EXPECT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    EXPECT_FALSE(t->InvalidData());
}

TEST_F(TextureTest, DeviceLossReleasesAndTheNextBindRebuilds) {
    auto t = NewTexture();
    std::vector<char> image = Solid(4, 4, 0x00FF00);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    // A thumbnail is made first, so the release has to cope with one being present.
    t->CreateTumbNailTexture(2, 2);
    dg_->InvalidateDeviceObjects();  // what the device channel does before a reset
    EXPECT_EQ(t->GetTexture(), nullptr);
    t->SetTexture(2);
    ASSERT_NE(t->GetTexture(), nullptr);
    EXPECT_EQ(Bound(2), t->GetTexture());
    // The colour comes back from the bytes copied at load time; the image vector is not handed in
    // again.
    EXPECT_EQ(Level(t->GetTexture(), 0)[5] & 0xFFFFFF, 0x00FF00u);

    // A lost device: no texture, no message; the next bind after the loss builds it.
    dg_->InvalidateDeviceObjects();
    d3dt::SetDeviceLoss(device_, d3dt::DeviceLoss::Lost);
    session_->Messages().clear();
    // The texture's own kept buffer is passed, so no new copy is needed. The failure must not mark
    // the data as invalid, or the bind after the loss would not rebuild.
    EXPECT_FALSE(t->LoadTextureFromMemory(t->GetTextureBuffer(), t->GetBufferSize()));
    EXPECT_TRUE(session_->Messages().empty());
    d3dt::SetDeviceLoss(device_, d3dt::DeviceLoss::None);
    t->SetTexture(0);
    EXPECT_TRUE(t->GetIfValidTexture());
}

TEST_F(TextureTest, LoadFromFileRegistersWithTheManagerOnce) {
    auto* manager = static_cast<Kox_TextureManagerChannel*>(
        Engine()->GetUniqueChannel(KOX_TEXTUREMANAGER_CHANNEL_GUID, nullptr));
    ASSERT_NE(manager, nullptr);
    const fs::path dir = session_->Root();
    auto write = [&](const char* name, const std::vector<char>& bytes) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(dir / name, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
        return (dir / name).string();
    };
    // Five bytes are too few to be taken as an image: the load fails without a message, unlike a
    // missing file or one of ten bytes.
    std::string five = write("five.ppm", {'P', '6', '\n', '1', ' '});
    std::string good = write("good.ppm", Solid(2, 2, 0x123456));
    std::string bad = write("bad.ppm", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'});

    auto t = NewTexture();
    session_->Messages().clear();
    EXPECT_FALSE(t->LoadTextureFromFile(five.data()));
    EXPECT_TRUE(session_->Messages().empty());
    std::string missing = (dir / "missing.ppm").string();
    EXPECT_FALSE(t->LoadTextureFromFile(missing.data()));
    EXPECT_TRUE(session_->HasMessage("Kox_DX8_Texture::LoadTextureFromFile Couldn't load texture file"));
    EXPECT_TRUE(session_->HasMessage(missing));
    // Neither failed load put the texture on the manager's list.
    EXPECT_EQ(manager->GetTextureCount(), 0);

    EXPECT_FALSE(t->LoadTextureFromFile(bad.data()));
    EXPECT_TRUE(session_->HasMessage("LoadTextureFromFile : failed to load :  " + bad));
    // The bad bytes have replaced the earlier ones, so a good load has to follow before the
    // texture can be built.
    EXPECT_EQ(t->GetBufferSize(), 10);  // the bytes were taken before the build failed

    ASSERT_TRUE(t->LoadTextureFromFile(good.data()));
    EXPECT_EQ(manager->GetTextureCount(), 1);
    EXPECT_EQ(manager->GetTexture(t->PublicIndex()), t.get());
    // Loading again into a registered texture must not add a second entry.
    ASSERT_TRUE(t->LoadTextureFromFile(good.data()));
    EXPECT_EQ(manager->GetTextureCount(), 1);
    t->SetIfPublicTexture(false);
    EXPECT_EQ(manager->GetTextureCount(), 0);
    t->SetIfPublicTexture(true);
    EXPECT_EQ(manager->GetTextureCount(), 1);
    // The destructor takes the texture off the list, so the manager keeps no entry for a channel
    // that is gone.
    t.reset();
    EXPECT_EQ(manager->GetTextureCount(), 0);

    // The list shrinks back as textures leave; the ones still there keep their entries.
    std::vector<std::unique_ptr<TextureProbe>> many;
    for (int i = 0; i < 5; ++i) {
        many.push_back(NewTexture());
        many.back()->SetIfPublicTexture(true);
    }
    ASSERT_EQ(manager->GetChildLinkPositionCount(0), 5);
    // Removing the last of five entries shortens the list to 4. Entry 1 then leaves a gap in the
    // middle, and the count stays 4 because entries 2 and 3 must keep their index.
    many[4].reset();
    many[1]->SetIfPublicTexture(false);
    EXPECT_EQ(manager->GetChildLinkPositionCount(0), 4);
    many[3].reset();
    many[2].reset();
    // With 3 and then 2 gone, the gap at 1 is at the end as well and goes with them, so only entry
    // 0 is left.
    EXPECT_EQ(manager->GetChildLinkPositionCount(0), 1);
    EXPECT_EQ(manager->GetTexture(many[0]->PublicIndex()), many[0].get());
    // Element 1 is still alive here but no longer public; its destruction must not disturb the
    // list.
    many.clear();
    EXPECT_EQ(manager->GetChildLinkPositionCount(0), 0);
}

TEST_F(TextureTest, SavedChannelComesBackWithItsBytesAndSettings) {
    ZorFileSaver probe(Engine());
    if (!probe.HasSaverChannel()) GTEST_SKIP() << "no chunk plug-ins";
    std::vector<char> image = Solid(4, 2, 0xABCDEF);
    std::vector<char> alpha = Solid(4, 2, 0x808080);
    auto t = NewTexture();
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    const fs::path file = fs::path(session_->Root()) / "alpha.ppm";
    std::ofstream(file, std::ios::binary).write(alpha.data(), (std::streamsize)alpha.size());
    std::string path = file.string();
    ASSERT_TRUE(t->LoadALphaFromFile(path.data()));
    // The settings are given values that a new texture would not show by chance, and the asked 16
    // x 8 differs from the image's 4 x 2.
    t->SetDesiredWidth(16);
    t->SetDesiredHeight(8);
    t->SetMipMapLevels(2);
    t->SetIsNormalMap(true);
    t->SetNormalMapType(1);
    t->SetUseTextureCompression(true);
    t->SetUseAlphaOnMipmap(true);
    // Being public is saved too; false is used because an unwanted registration of the loaded copy
    // would otherwise go unseen.
    t->SetIfPublicTexture(false);

    auto copy = NewTexture();
    std::vector<char> saved;
    ASSERT_TRUE(RoundTrip(Engine(), t.get(), copy.get(), &saved));
    ASSERT_EQ(copy->GetBufferSize(), (int)image.size());
    EXPECT_EQ(std::memcmp(copy->GetTextureBuffer(), image.data(), image.size()), 0);
    EXPECT_EQ(copy->GetDesiredWidth(), 16);
    EXPECT_EQ(copy->GetDesiredHeight(), 8);
    EXPECT_EQ(copy->GetMipMapLevels(), 2);
    EXPECT_TRUE(copy->GetIsNormalMap());
    EXPECT_EQ(copy->GetNormalMapType(), 1);
    EXPECT_TRUE(copy->GetUseTextureCompression());
    EXPECT_TRUE(copy->GetUseAlphaOnMipmap());
    EXPECT_FALSE(copy->GetIfPublicTexture());
    ASSERT_EQ(copy->AlphaSize(), (int)alpha.size());
    EXPECT_EQ(std::memcmp(copy->AlphaBytes(), alpha.data(), alpha.size()), 0);
    // Loading a channel restores bytes and settings without touching the device. The description
    // call on the next line needs the texture and so builds it, at the asked width of 16 rather
    // than the image's 4.
    EXPECT_FALSE(copy->GetIfValidTexture());     // built on first use
    EXPECT_EQ(copy->GetTextureDescription(0).Width, 16u);

    // An empty channel writes no image chunks and loads empty; a public one registers once.
    auto empty = NewTexture();
    auto loaded = NewTexture();
    ASSERT_TRUE(RoundTrip(Engine(), empty.get(), loaded.get(), &saved));
    EXPECT_FALSE(Contains(saved, "TEXS"));
    EXPECT_FALSE(Contains(saved, "TEAS"));
    // The alpha-on-mipmap setting is written even without an image, while the size records of
    // image and alpha are left out.
    EXPECT_TRUE(Contains(saved, "TEAM"));
    EXPECT_EQ(loaded->GetBufferSize(), 0);
    auto* manager = static_cast<Kox_TextureManagerChannel*>(
        Engine()->GetUniqueChannel(KOX_TEXTUREMANAGER_CHANNEL_GUID, nullptr));
    const int registered = manager->GetTextureCount();
    // The same target is loaded a second time while already registered, so the number of textures
    // must not grow.
    ASSERT_TRUE(RoundTrip(Engine(), empty.get(), loaded.get()));
    EXPECT_EQ(manager->GetTextureCount(), registered);
}

TEST_F(TextureTest, StoredSizesAreBoundedByTheirBlocks) {
    ZorFileSaver probe(Engine());
    if (!probe.HasSaverChannel()) GTEST_SKIP() << "no chunk plug-ins";
    auto base = NewTexture();
    Zor_ChannelGroup* group = Engine()->CreateNewGroup("Damaged", false, 0);
    // The number of bytes kept is the smaller of the stated size and the block's length: of 1 <<
    // 30 and 40 it is 40, of 8 and 40 it is 8. Five bytes or fewer, and a negative size, keep
    // nothing.
    struct {
        const char* what;
        int32_t size;
        std::vector<char> data;
        int kept;
    } cases[] = {
        {"size larger than its block", 1 << 30, std::vector<char>(40, 'x'), 40},
        {"block longer than its size", 8, std::vector<char>(40, 'x'), 8},
        {"five bytes or fewer", 5, std::vector<char>(5, 'x'), 0},
        {"negative size", -7, std::vector<char>(12, 'x'), 0},
    };
    for (const auto& c : cases) {
        ZorFileSaver saver(Engine());
        saver.OpenMemory();
        // Writes just the base class part, so the records below are the test's own and can
        // contradict each other. Image and alpha get the same pair, as both are bounded alike.
        ASSERT_TRUE(base->Zor_Channel::SaveChannel(saver));
        saver.SaveInt32("TEXS", c.size);
        saver.SaveChunk("TEXT", c.data.data(), (unsigned long)c.data.size());
        saver.SaveInt32("TEAS", c.size);
        saver.SaveChunk("TEAT", c.data.data(), (unsigned long)c.data.size());
        // Copied before CloseMemory, so the bytes outlive the saver's buffer.
        std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
        saver.CloseMemory();
        ZorChunkReader reader(Engine());
        reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
        auto t = NewTexture();
        // A wrong size does not fail the load; the channel comes in with whatever part of its data
        // is usable.
        ASSERT_TRUE(t->LoadChannel(reader, group)) << c.what;
        EXPECT_EQ(t->GetBufferSize(), c.kept) << c.what;
        EXPECT_EQ(t->AlphaSize(), c.kept) << c.what;
    }
}

TEST_F(TextureTest, BufferChildReplacesOrEmptiesTheImage) {
    auto* buffer = New<Kox_BufferChannel>(KOX_BUFFER_CHANNEL_GUID);
    ASSERT_NE(buffer, nullptr);
    auto t = NewTexture();
    // Position 2 is the place for a buffer that supplies the image.
    ASSERT_EQ(t->SetChild(buffer, 0, 2), 2);
    std::vector<char> red = Solid(2, 2, 0xFF0000);
    ASSERT_TRUE(buffer->SetBuffer(red.data(), (int)red.size()));
    // The stamp is what announces new content. The next bind compares it, takes the bytes over and
    // rebuilds; with an unchanged stamp the bind leaves the texture alone.
    buffer->SetTimeStamp();
    t->SetTexture(0);
    ASSERT_TRUE(t->GetIfValidTexture());
    EXPECT_EQ(t->GetBufferSize(), (int)red.size());
    EXPECT_EQ(Level(t->GetTexture(), 0)[0] & 0xFFFFFF, 0xFF0000u);
    // Kept without a reference, to compare the address and see whether a rebuild took place.
    IDirect3DTexture8* built = t->GetTexture();
    t->SetTexture(0);  // same stamp: no rebuild
    EXPECT_EQ(t->GetTexture(), built);

    // An empty buffer with a new stamp removes the kept bytes but not the built texture, which
    // goes on being bound. After Release there is nothing left to build from.
    ASSERT_TRUE(buffer->SetBuffer(nullptr, 0));
    buffer->SetTimeStamp();
    t->SetTexture(1);
    EXPECT_EQ(t->GetBufferSize(), 0);
    EXPECT_EQ(t->GetTexture(), built);  // stays until released
    EXPECT_EQ(Bound(1), built);
    t->Release();
    t->SetTexture(1);
    EXPECT_FALSE(t->GetIfValidTexture());
}

TEST_F(TextureTest, AlphaFromImageBytesPerLevel) {
    // Two columns: white and (1, 1, 0).
    std::vector<char> alpha = Ppm(2, 1, {0xFFFFFF, 0x010100});
    std::vector<char> image = Solid(2, 1, 0x336699);
    for (bool onMipmap : {false, true}) {
        auto t = NewTexture();
        t->SetUseAlphaOnMipmap(onMipmap);
        // The 2 x 1 alpha image is stretched to 4 x 2, so columns 0 and 1 take the white half and
        // columns 2 and 3 the near-black one.
        t->SetDesiredWidth(4);
        t->SetDesiredHeight(2);
        // Alpha is written into an existing texture, so without one the call can only fail.
        EXPECT_FALSE(t->AddAlphaFromInternalBuffer(alpha.data(), (int)alpha.size()));  // no texture yet
        ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
        // Stored alpha: the build asks for A8R8G8B8 and applies it.
        const fs::path file = fs::path(session_->Root()) / "alpha.ppm";
        std::ofstream(file, std::ios::binary).write(alpha.data(), (std::streamsize)alpha.size());
        std::string path = file.string();
        // The texture was already built without alpha; taking in an alpha file has to change its
        // format as well, as the next lines show.
        ASSERT_TRUE(t->LoadALphaFromFile(path.data()));
        EXPECT_TRUE(t->GetIfUseBufferAlpha());
        ASSERT_EQ(t->GetTextureDescription(0).Format, D3DFMT_A8R8G8B8);
        std::vector<uint32_t> top = Level(t->GetTexture(), 0);
        EXPECT_EQ(top[0], 0xFF336699u);
        // The colour stays 336699 in both columns; just the alpha byte differs.
        EXPECT_EQ(top[3], 0x00336699u);
        // Level 1 is 2 x 1; without the mipmap flag it keeps the loader's opaque alpha.
        std::vector<uint32_t> second = Level(t->GetTexture(), 1);
        EXPECT_EQ(second[0] >> 24, 0xFFu) << onMipmap;
        EXPECT_EQ(second[1] >> 24, onMipmap ? 0u : 0xFFu) << onMipmap;

        // Drops the alpha bytes and gives an opaque texture at once: the level is read below
        // without a bind in between.
        t->ClearUseBufferAlpha();
        EXPECT_FALSE(t->GetIfUseBufferAlpha());
        EXPECT_EQ(t->AlphaBytes(), nullptr);
        EXPECT_EQ(Level(t->GetTexture(), 0)[3] >> 24, 0xFFu);
        // Loading after a clear works again and is likewise visible without a bind.
        ASSERT_TRUE(t->LoadALphaFromFile(path.data()));
        EXPECT_EQ(Level(t->GetTexture(), 0)[3] >> 24, 0u);
    }
}

TEST_F(TextureTest, LinkedAlphaTextureIsAppliedWhenItChanges) {
    auto t = NewTexture();
    auto a = NewTexture();
    std::vector<char> image = Solid(2, 2, 0x0000FF);
    std::vector<char> grey = Solid(4, 4, 0x303030);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    ASSERT_TRUE(a->LoadTextureFromMemoryAndCopyBuffer(grey.data(), (int)grey.size()));
    // Position 0 takes the texture whose grey values become the alpha of this one.
    ASSERT_EQ(t->SetChild(a.get(), 0, 0), 0);
    t->SetTexture(0);
    ASSERT_EQ(t->GetTextureDescription(0).Format, D3DFMT_A8R8G8B8);
    // Grey 0x30 becomes the alpha byte and the blue stays, which makes 0x300000FF. The source is 4
    // x 4 and the target 2 x 2, so the sizes need not match.
    EXPECT_EQ(Level(t->GetTexture(), 0)[0], 0x300000FFu);
    IDirect3DTexture8* applied = t->GetTexture();
    // The source has not changed since, so the second bind leaves the texture as it is.
    t->SetTexture(0);
    EXPECT_EQ(t->GetTexture(), applied);

    std::vector<char> white = Solid(4, 4, 0xFFFFFF);
    ASSERT_TRUE(a->LoadTextureFromMemoryAndCopyBuffer(white.data(), (int)white.size()));  // new stamp
    t->SetTexture(0);
    EXPECT_EQ(Level(t->GetTexture(), 0)[0], 0xFF0000FFu);

    // A rebuild applies it again.
    dg_->InvalidateDeviceObjects();
    t->SetTexture(0);
    EXPECT_EQ(Level(t->GetTexture(), 0)[3], 0xFF0000FFu);

    // A source that cannot be copied is reported with the channel's name.
    auto emptySource = NewTexture();
    t->RemoveChild(0);
    ASSERT_EQ(t->SetChild(emptySource.get(), 0, 0), 0);
    session_->Messages().clear();
    t->SetTexture(0);
    EXPECT_TRUE(session_->HasMessage("Error applying alpha to texture :  DX8 Texture"));
    t->RemoveChild(0);
}

// Compression would take the alpha away again: a texture with a linked alpha is not compressed.
TEST_F(TextureTest, LinkedAlphaTextureIsAppliedUnderCompression) {
    auto t = NewTexture();
    auto a = NewTexture();
    t->SetUseTextureCompression(true);
    std::vector<char> image = Solid(4, 4, 0x0000FF);
    std::vector<char> grey = Solid(4, 4, 0x303030);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    ASSERT_TRUE(a->LoadTextureFromMemoryAndCopyBuffer(grey.data(), (int)grey.size()));
    ASSERT_EQ(t->SetChild(a.get(), 0, 0), 0);
    session_->Messages().clear();
    for (int rebuild = 0; rebuild < 2; ++rebuild) {
        // In the second round the texture is gone, so the build itself has to choose the
        // uncompressed format.
        if (rebuild) dg_->InvalidateDeviceObjects();
        t->SetTexture(0);
        ASSERT_EQ(t->GetTextureDescription(0).Format, D3DFMT_A8R8G8B8) << rebuild;
        EXPECT_EQ(Level(t->GetTexture(), 0)[5], 0x300000FFu) << rebuild;
    }
    EXPECT_FALSE(session_->HasMessage("Error applying alpha to texture :  DX8 Texture"));
    t->RemoveChild(0);
}

TEST_F(TextureTest, NormalAndBumpMaps) {
    // Type 1, flat image: every normal points straight out.
    auto n = NewTexture();
    n->SetIsNormalMap(true);
    n->SetNormalMapType(1);
    std::vector<char> flat = Solid(4, 4, 0x808080);
    ASSERT_TRUE(n->LoadTextureFromMemoryAndCopyBuffer(flat.data(), (int)flat.size()));
    // Creates the normal map from the loaded image; the map is a texture beside the image's own
    // and is reached through Bump.
    n->RestoreTexture();
    ASSERT_NE(n->Bump(), nullptr);
    // 4 x 4 gives the levels 4 x 4, 2 x 2 and 1 x 1.
    EXPECT_EQ(n->Bump()->GetLevelCount(), 3u);
    // A component n is stored as (n + 1) * 127.5 cut to an integer: 0 gives 127 (0x7F) and 1 gives
    // 255, so (0, 0, 1) becomes 7F7FFF with opaque alpha.
    for (UINT level = 0; level < 3; ++level)
        for (uint32_t p : Level(n->Bump(), level)) EXPECT_EQ(p, 0xFF7F7FFFu);

    // A horizontal ramp: normals lean against the slope, wrapping at the edges.
    auto ramp = NewTexture();
    ramp->SetIsNormalMap(true);
    ramp->SetNormalMapType(1);
    // One row high, so the upper and lower neighbours wrap to the pixel itself and the normal has
    // no y part. Green is therefore 127.
    std::vector<char> steps = Ppm(4, 1, {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF});
    ASSERT_TRUE(ramp->LoadTextureFromMemoryAndCopyBuffer(steps.data(), (int)steps.size()));
    ramp->RestoreTexture();
    ASSERT_NE(ramp->Bump(), nullptr);
    std::vector<uint32_t> px = Level(ramp->Bump(), 0);
    // x = 1: dx = 3 * (0xAA - 0) / 255 / 6 = 1/3; n = (-1/3, 0, 1) / sqrt(10/9).
    const float s = std::sqrt(1.0f / 9 + 1.0f);
    // Here s is about 1.054, so red is (-0.316 + 1) * 127.5 = 87 and blue is (0.949 + 1) * 127.5 =
    // 248. The cast to int cuts the fraction off, as the map does.
    const uint32_t r = (uint32_t)(int)((-1.0f / 3 / s + 1) * 127.5f), b = (uint32_t)(int)((1 / s + 1) * 127.5f);
    EXPECT_EQ(px[1], 0xFF000000u | (r << 16) | (127u << 8) | b);
    // The slope is 3 * (0x55 - 0xFF) / 255 / 6 = -1/3, so the normal leans to positive x and red
    // comes to 167. Without wrapping the left neighbour would not be brighter.
    EXPECT_GT((px[0] >> 16) & 0xFF, 127u);  // x = 0 wraps: its left neighbour is the white x = 3

    // Type 0 bump map, 1 x 1: every neighbour is the pixel itself.
    auto bump = NewTexture();
    // The type is left unset and is 0 here, which makes a bump map of two signed offsets per pixel
    // instead of full normals.
    bump->SetIsNormalMap(true);
    std::vector<char> one = Solid(1, 1, 0x112233);
    ASSERT_TRUE(bump->LoadTextureFromMemoryAndCopyBuffer(one.data(), (int)one.size()));
    bump->RestoreTexture();
    ASSERT_NE(bump->Bump(), nullptr);
    D3DSURFACE_DESC bd;
    bump->Bump()->GetLevelDesc(0, &bd);
    EXPECT_EQ(bd.Format, D3DFMT_V8U8);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bump->Bump()->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // No difference to any neighbour means both offsets are 0, which in this signed format is the
    // neutral value.
    EXPECT_EQ(((unsigned char*)lr.pBits)[0], 0);
    EXPECT_EQ(((unsigned char*)lr.pBits)[1], 0);
    bump->Bump()->UnlockRect(0);

    // Binding in normal-map mode binds the map and sets the bump matrices of stages 0 and 1.
    auto* scale = New<Kox_FloatChannel>(KOX_FLOAT_CHANNEL_GUID);
    ASSERT_NE(scale, nullptr);
    scale->SetFloat(0.25f);
    // Position 1 holds the factor for the bump matrices.
    ASSERT_EQ(bump->SetChild(scale, 0, 1), 1);
    bump->SetTexture(3);
    EXPECT_EQ(Bound(3), bump->Bump());
    DWORD quarter;
    const float q = 0.25f;
    // Texture stage states are DWORDs, and Direct3D reads these as the bits of a float. The bits
    // are copied, since a conversion of 0.25 would give 0.
    std::memcpy(&quarter, &q, 4);
    // The map is bound on stage 3, yet the matrices go to stages 0 and 1. The factor stands on the
    // diagonal, 00 and 11.
    for (DWORD stage : {0u, 1u}) {
        EXPECT_EQ(dg_->GetCachedTextureStageState(stage, D3DTSS_BUMPENVMAT00), quarter);
        EXPECT_EQ(dg_->GetCachedTextureStageState(stage, D3DTSS_BUMPENVMAT11), quarter);
    }

    // Without bump formats the map fails with a message and nothing is bound.
    d3dt::CapabilityProfile p = d3dt::GetCapabilityProfile();
    p.bumpFormats = false;
    d3dt::SetCapabilityProfile(p);
    session_->Messages().clear();
    // The map from before must be gone after the failure, so no old map is left for a bind to use.
    bump->RestoreTexture();
    EXPECT_EQ(bump->Bump(), nullptr);
    EXPECT_TRUE(session_->HasMessage("Kox_DX8_Texture::CreateNormalMap error creating bumpmap texture"));
    bump->RemoveChild(1);
}

TEST_F(TextureTest, ThumbnailIsCachedBySize) {
    auto t = NewTexture();
    std::vector<char> image = Solid(8, 8, 0x00FFFF);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    Kox_DX8_Texture* small = t->CreateTumbNailTexture(4, 2);
    ASSERT_NE(small, nullptr);
    // The same size returns the same channel, not a new one. The test does not delete it, as it
    // belongs to t.
    EXPECT_EQ(t->CreateTumbNailTexture(4, 2), small);
    const D3DSURFACE_DESC d = small->GetTextureDescription(0);
    EXPECT_EQ(d.Width, 4u);
    EXPECT_EQ(d.Height, 2u);
    EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(d.Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(small->GetTexture()->GetLevelCount(), 1u);
    // Index 7 is the last pixel of 4 x 2. The source has no alpha, so the thumbnail is opaque.
    EXPECT_EQ(Level(small->GetTexture(), 0)[7], 0xFF00FFFFu);
    Kox_DX8_Texture* other = t->CreateTumbNailTexture(2, 2);
    ASSERT_NE(other, nullptr);
    // Another size must not be answered with the 4 x 2 thumbnail from before.
    EXPECT_EQ(other->GetDesiredWidth(), 2);
}

}  // namespace
}  // namespace texturetest

namespace texturetest {
namespace {

// Stands in for a surface's mesh and notes the texture bound on stage 0 when it draws.
class BoundTextureMesh : public Kox_DX8_ObjectDataChannel {
public:
    // Gives the object data type as both its own and its base type, so the mesh passes as a plain
    // object data channel.
    ChannelType GetChannelType() override {
        ChannelType t;
        t.type = t.baseType = KOX_DX8_OBJECTDATA_GUID;
        return t;
    }
    void CallChannel() override {
        d3dt::StateSnapshot s;
        // The texture is read from the device during the draw, because the surface may change the
        // binding once the mesh is done. If no snapshot can be had, seen stays null and the test
        // fails.
        if (d3dt::GetStateSnapshot(device, &s)) seen = s.texture[0];
    }
    IDirect3DDevice8* device = nullptr;
    // Used for comparison only and not dereferenced.
    IDirect3DBaseTexture8* seen = nullptr;
};

TEST_F(TextureTest, SurfaceBindsItsTexturesWhileTheMeshDraws) {
    Zor_Channel* surface = session_->Create(KOX_DX8_SURFACE_GUID);
    ASSERT_NE(surface, nullptr);
    auto mesh = Make<BoundTextureMesh>(Engine());
    mesh->device = device_;
    auto t = NewTexture();
    std::vector<char> image = Solid(2, 2, 0x808080);
    ASSERT_TRUE(t->LoadTextureFromMemoryAndCopyBuffer(image.data(), (int)image.size()));
    // With the texture gone, the surface's bind must rebuild it before the mesh draws; a bind
    // after the draw would leave null in seen.
    dg_->InvalidateDeviceObjects();  // the bind builds it
    ASSERT_EQ(surface->SetChild(mesh.get(), 0, 0), 0);
    ASSERT_GE(surface->SetChild(t.get(), -1, 2), 0);
    static_cast<Kox_DX8_SurfaceChannel*>(surface)->DrawSurface();
    ASSERT_NE(t->GetTexture(), nullptr);
    // This also fails if the texture was built but bound too late or on another stage.
    EXPECT_EQ(mesh->seen, t->GetTexture());
    // The surface came from the session as a raw pointer, so the test deletes it; mesh and t are
    // still alive at that point and outlive it.
    delete surface;
}

// The destructors tell of Direct3D objects still held by someone else when they let theirs go:
// the runtime's only report of such a leak.
TEST_F(TextureTest, DestructorsReportDeviceObjectsStillHeld) {
    const std::vector<char> image = Solid(2, 2, 0x102030);
    const struct {
        const char* what;
        GUID type;
        const char* message;
    } cases[] = {
        {"texture", KOX_DX8_TEXTURE_GUID, "Warning texture is not released memory bug:  DX8 Texture"},
        {"render texture", KOX_DX8_RENDERTEXTURE_GUID, "Error releasing Kox_DX8_RenderTexture texture texture mem leak!"},
        {"object data", KOX_DX8_OBJECTDATA_GUID, "Error vertex buffer not released :  DX8 3D ObjectData"},
    };
    for (const auto& c : cases) {
        // Each type is destroyed twice: first with no other holder, when the message must not
        // come, then with one reference kept by the test, when it must.
        for (bool held : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.what << (held ? ", held" : ""));
            Zor_Channel* channel = session_->Create(c.type);
            ASSERT_NE(channel, nullptr);
            // Vertex buffers and textures share IUnknown, which is enough for counting references.
            IUnknown* object = nullptr;
            if (auto* data = kox::ChannelCast<Kox_DX8_ObjectDataChannel>(channel)) {
                data->SetVertexCount(3);
                for (int i = 0; i < 3; ++i) data->SetVertexPosition(D3DXVECTOR3((float)i, 0, 0), i);
                // Puts the three vertices into a vertex buffer and sets it on stream 0, from where
                // the test can fetch it.
                ASSERT_TRUE(data->SetDataToStream(0));
                IDirect3DVertexBuffer8* buffer = nullptr;
                UINT stride = 0;
                // GetStreamSource adds a reference, and that one is the test's own.
                ASSERT_EQ(device_->GetStreamSource(0, &buffer, &stride), D3D_OK);
                // The device holds a reference to the buffer while it is set. It is taken off, or
                // the destructor would find the buffer still held even in the case without a
                // holder.
                device_->SetStreamSource(0, nullptr, 0);
                object = buffer;
            } else {
                auto* t = kox::ChannelCast<Kox_DX8_Texture>(channel);
                ASSERT_NE(t, nullptr);
                ASSERT_TRUE(t->LoadTextureFromMemory(const_cast<char*>(image.data()), (int)image.size()));
                object = t->GetTexture();
                // GetTexture adds no reference, so one is taken here to match the vertex buffer
                // case.
                object->AddRef();
            }
            // Without a holder the reference is given back before the delete, so the channel's own
            // is the last one.
            if (!held) object->Release();
            // Cleared just before the delete, so any message found comes from the destructor.
            session_->Messages().clear();
            delete channel;
            EXPECT_EQ(session_->HasMessage(c.message), held);
            if (held) {
                // A count of 0 shows that the test's reference was the last: the destructor
                // reported the holder and still let its own reference go.
                EXPECT_EQ(object->Release(), 0u);
            }
        }
    }
}

}  // namespace
}  // namespace texturetest
