// Pictures the demo-making programs build their textures from.
#pragma once

#include "SceneMaker.h"

#include <cstdint>
#include <functional>
#include <string>

namespace scenemaker {

// A 32-bit top-down TGA; `pixel`(x, y) gives 0xAARRGGBB.
inline std::string Tga(int width, int height, const std::function<uint32_t(int, int)>& pixel) {
    std::string b(18, '\0');
    b[2] = 2;  // uncompressed true colour
    b[12] = (char)(width & 0xFF);
    b[13] = (char)(width >> 8);
    b[14] = (char)(height & 0xFF);
    b[15] = (char)(height >> 8);
    b[16] = 32;
    b[17] = 0x28;  // top-left origin, 8 alpha bits
    b.reserve(b.size() + (size_t)width * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixel(x, y);
            b += (char)(p & 0xFF);
            b += (char)((p >> 8) & 0xFF);
            b += (char)((p >> 16) & 0xFF);
            b += (char)(p >> 24);
        }
    return b;
}

// A texture channel of `type` (the texture or one derived from it) holding `bytes`: it keeps them
// and builds its texture when first drawn, so no device is needed here.
template <class T>
T* Picture(SceneBuilder& b, const GUID& type, const char* name, const std::string& bytes) {
    auto* t = b.Make<T>(type, name);
    if (t) t->LoadTextureFromMemoryAndCopyBuffer(const_cast<char*>(bytes.data()), (int)bytes.size());
    if (t && t->GetBufferSize() != (int)bytes.size()) b.Fail();
    return t;
}

}  // namespace scenemaker
