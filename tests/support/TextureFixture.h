// A device session, image files made in memory, and a way to see a texture's internals.
#pragma once

#include "ChannelTest.h"

#include <rendering/Kox_DX8_RenderTexture.h>
#include <rendering/Kox_DX8_Texture.h>

#include <ZorChunkReader.h>

#include <d3d8_test.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace texturetest {

namespace d3dt = tessark::d3d8test;

// Made in the test, not by the plug-in, so the type the plug-in would give is stated here.
inline ChannelType TypeRecord(const char* name, const GUID& type) {
    ChannelType t;
    // Zeroing first guarantees a terminator, because the copy below never writes the last byte.
    std::memset(t.name, 0, sizeof t.name);
    std::strncpy(t.name, name, sizeof t.name - 1);
    t.type = type;
    // Fixed for both probes, so RenderProbe reports a type of its own that is based on the texture
    // type.
    t.baseType = KOX_DX8_TEXTURE_GUID;
    return t;
}

// Answers GetChannelType directly, building a new record at each call, and opens protected state
// to the tests. The pointers it hands out are the texture's own: no reference is added, so callers
// must not release or free them.
class TextureProbe : public Kox_DX8_Texture {
public:
    ChannelType GetChannelType() override { return TypeRecord("DX8 Texture", KOX_DX8_TEXTURE_GUID); }
    IDirect3DTexture8* Bump() const { return bumpTexture_; }
    bool InvalidData() const { return invalidData_; }
    int PublicIndex() const { return publicIndex_; }
    int AlphaSize() const { return alphaBufferSize_; }
    const char* AlphaBytes() const { return alphaBuffer_; }
};

class RenderProbe : public Kox_DX8_RenderTexture {
public:
    ChannelType GetChannelType() override { return TypeRecord("DX8 RenderTexture", KOX_DX8_RENDERTEXTURE_GUID); }
    bool HasSavedImage() const { return hasSavedImage_; }
    IDirect3DSurface8* Target() const { return pRenderSurf_; }
};

using devicetest::Make;

// A binary PPM image; `rgb` holds width * height pixels as 0xRRGGBB.
inline std::vector<char> Ppm(int width, int height, const std::vector<uint32_t>& rgb) {
    // The header is text and the pixels are raw bytes. A 2 by 1 image takes 11 header bytes, "P6",
    // "2 1" and "255" each ending in a newline, plus 6 pixel bytes. The size is written as given,
    // so `rgb` must hold exactly width * height entries.
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<char> bytes(header.begin(), header.end());
    for (uint32_t p : rgb) {
        // Each cast keeps the low eight bits, so 0x112233 is stored as 11 22 33 and bits above the
        // 24 colour bits are dropped.
        bytes.push_back((char)(p >> 16));
        bytes.push_back((char)(p >> 8));
        bytes.push_back((char)p);
    }
    return bytes;
}
inline std::vector<char> Solid(int width, int height, uint32_t rgb) {
    return Ppm(width, height, std::vector<uint32_t>((size_t)width * height, rgb));
}

// Reads back one mip level as pixels. A failed read fails the test but still returns what the
// frame holds.
inline std::vector<uint32_t> Level(IDirect3DTexture8* texture, UINT level) {
    tessark::platform::Frame f;
    EXPECT_TRUE(d3dt::ReadTextureLevel(texture, level, &f));
    return f.pixels;
}

// Saves `channel` into memory, then loads those bytes into `into`.
inline bool RoundTrip(EngineInterface* engine, Zor_Channel* channel, Zor_Channel* into,
                      std::vector<char>* saved = nullptr) {
    Zor_ChannelGroup* group = engine->GetChannelGroup(0);
    // Loading needs a group to load into, so the engine's first one is used, or one is made when
    // there is none.
    if (!group) group = engine->CreateNewGroup("Textures", false, 0);
    ZorFileSaver saver(engine);
    ZorChunkReader reader(engine);
    saver.OpenMemory();
    // When saving fails, `into` and `saved` are left as they were.
    if (!channel->SaveChannel(saver)) return false;
    // Copied while the memory file is open, so the bytes no longer depend on the saver.
    std::vector<char> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    // Filled before loading, so a test can examine the bytes even if LoadChannel fails.
    if (saved) *saved = bytes;
    reader.SetBuffer(bytes.data(), (int)bytes.size(), true);
    return into->LoadChannel(reader, group);
}

// Searches raw bytes, so zeros within the data do not end the search. An empty tag is found in any
// data that is not empty.
inline bool Contains(const std::vector<char>& bytes, const std::string& tag) {
    return std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end()) != bytes.end();
}

class TextureTest : public devicetest::ChannelTest {
protected:
    EngineInterface* Engine() const { return session_->Engine(); }
    std::unique_ptr<TextureProbe> NewTexture() { return Make<TextureProbe>(Engine()); }

    // Takes a new snapshot at each call, so the answer is the binding at that moment. `stage`
    // indexes the snapshot's array directly and must be within it.
    IDirect3DBaseTexture8* Bound(int stage) {
        d3dt::StateSnapshot s;
        EXPECT_TRUE(d3dt::GetStateSnapshot(device_, &s));
        return s.texture[stage];
    }
};

}  // namespace texturetest
